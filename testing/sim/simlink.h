#pragma once
// vantor-sim started as a child process for tests and benchmarks: it prints
// the pseudo-terminal it serves as its first line and runs until its
// standard input ends (when this object goes).
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace vcfg::test {

class SimProcess {
public:
    // Starts bin/vantor-sim with the given options; pty() is empty when it
    // could not be started (error() says why).
    explicit SimProcess(const QStringList& options);
    ~SimProcess();
    const QString& pty() const { return pty_; }
    // Sends a command line ("unplug", "plug") and waits for the simulator's
    // answer line; the answer, or empty when none came. After "plug" pty()
    // is the new line.
    QString command(const QByteArray& line);
    const QString& error() const { return error_; }
    // The simulator's process id (to stop and continue it as a hung device).
    qint64 pid() const { return proc_.processId(); }

private:
    QProcess proc_;
    QString pty_;
    QString error_;
};

// Folder of the programs and modules of this build (the test's own).
QString BinDir();

// This process's environment for a child that must not see the user's
// files: no VANTOR_COMn port overrides, HOME at `home`, configuration in
// home/config and state in home/state.
QProcessEnvironment IsolatedEnvironment(const QString& home);

// Runs the event loop in slices of `sliceMs` until `done` holds; false when
// `ms` passed first.
bool WaitFor(const std::function<bool()>& done, int ms, int sliceMs = 20);

// Bytes the device on `pty` sends in answer to "QZ5 0,1", asked directly on
// the pseudo-terminal and read until it falls silent; -1 when it cannot be
// asked. *seconds, when given, is the time from the question to the last
// byte.
long ReportBytes(const QString& pty, double* seconds = nullptr);

} // namespace vcfg::test
