#pragma once
// vantorctl as a child process, the way every test of it runs it.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

namespace vcfg::test {

struct CtlCall {
    QString program{}; // the vantorctl to run
    QStringList args{};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QByteArray input{};         // on its standard input, which is then closed
    QStringList wrapper{};      // a command put before it (setpriv …), when given
    QString workingDirectory{}; // the test's own when empty
    int timeoutMs = 30000;
};

struct CtlRun {
    int exit = -1; // -1 after a crash or a timeout
    QString out;
    QString err; // "(timed out)" after a timeout
    bool timedOut = false;
};

CtlRun RunCtl(const CtlCall& call);

// Standard output and error for a failure message.
std::string Show(const CtlRun& r);

} // namespace vcfg::test
