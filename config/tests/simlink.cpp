/*
 * Runs the vantor-sim program from the test binary's own directory and learns from its first
 * output line which terminal to open. A failed start leaves its reason in error_, and the
 * destructor ends the process.
 */
#include "simlink.h"

#include <QCoreApplication>
#include <QFile>

namespace vcfg::test {

QString BinDir() { return QCoreApplication::applicationDirPath(); }

SimProcess::SimProcess(const QStringList& options) {
    const QString program = BinDir() + QStringLiteral("/vantor-sim");
    if (!QFile::exists(program)) {
        error_ = program + QStringLiteral(" was not built");
        return;
    }
    proc_.setProgram(program);
    proc_.setArguments(options);
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start();
    if (!proc_.waitForStarted(5000)) {
        error_ = QStringLiteral("vantor-sim did not start: ") + proc_.errorString();
        return;
    }
    // readLine would also hand over half a line, so this waits for a newline; an exit or 5 s of
    // silence ends the wait.
    while (!proc_.canReadLine() && proc_.waitForReadyRead(5000)) {}
    const QString first = QString::fromLocal8Bit(proc_.readLine()).trimmed();
    if (!first.startsWith(QStringLiteral("PTY "))) {
        error_ = QStringLiteral("vantor-sim said: ") + first + QString::fromLocal8Bit(proc_.readAllStandardError());
        return;
    }
    // "PTY /dev/pts/7" gives "/dev/pts/7".
    pty_ = first.mid(4);
}

SimProcess::~SimProcess() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.closeWriteChannel(); // the end of its input stops it
    // Terminating comes only after 3 s without an exit.
    if (!proc_.waitForFinished(3000)) {
        proc_.terminate();
        proc_.waitForFinished(3000);
    }
}

} // namespace vcfg::test
