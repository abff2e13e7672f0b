/*
 * Drives the vantor-sim child over its standard streams, one line out and one line back, and
 * measures the device it serves directly on the pseudo-terminal. The constructor waits for the
 * first line, which names the terminal, and command() follows the same pattern for later
 * exchanges, replacing pty_ when an answer names a new one. The remaining helpers prepare a
 * child's environment and wait for a condition while Qt events keep running.
 */
#include "simlink.h"

#include <QDeadlineTimer>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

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
    // Keeps error output from mixing with the answer lines on standard output.
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start();
    if (!proc_.waitForStarted(5000)) {
        error_ = QStringLiteral("vantor-sim did not start: ") + proc_.errorString();
        return;
    }
    // Output may arrive in pieces, so this waits for a whole line; it gives up when nothing comes
    // for five seconds or the process ends.
    while (!proc_.canReadLine() && proc_.waitForReadyRead(5000)) {}
    const QString first = QString::fromLocal8Bit(proc_.readLine()).trimmed();
    if (!first.startsWith(QStringLiteral("PTY "))) {
        error_ = QStringLiteral("vantor-sim said: ") + first + QString::fromLocal8Bit(proc_.readAllStandardError());
        return;
    }
    // "PTY /dev/pts/3" gives "/dev/pts/3".
    pty_ = first.mid(4);
}

QString SimProcess::command(const QByteArray& line) {
    proc_.write(line + '\n');
    proc_.waitForBytesWritten(3000);
    while (!proc_.canReadLine() && proc_.waitForReadyRead(5000)) {}
    const QString answer = QString::fromLocal8Bit(proc_.readLine()).trimmed();
    if (answer.startsWith(QStringLiteral("PTY "))) pty_ = answer.mid(4);
    return answer;
}

SimProcess::~SimProcess() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.closeWriteChannel(); // the end of its input stops it
    if (!proc_.waitForFinished(3000)) {
        proc_.terminate();
        proc_.waitForFinished(3000);
    }
}

long ReportBytes(const QString& pty, double* seconds) {
    const int fd = ::open(pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    termios t{};
    tcgetattr(fd, &t);
    // Without raw mode the terminal could echo bytes or translate line ends, and the count would
    // be wrong.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const char ask[] = "QZ5 0,1\r\n";
    // The - 1 leaves out the string's closing zero: 9 bytes go out.
    if (::write(fd, ask, sizeof ask - 1) != static_cast<ssize_t>(sizeof ask - 1)) {
        ::close(fd);
        return -1;
    }
    QElapsedTimer clock;
    clock.start();
    long total = 0;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    // The device gets 3 seconds to begin; after that, 400 ms of silence ends the answer. No answer
    // at all gives 0, not -1.
    while (::poll(&p, 1, total == 0 ? 3000 : 400) > 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        total += n;
        // Set after each read, so the closing silence is not counted.
        if (seconds) *seconds = clock.nsecsElapsed() / 1e9;
    }
    ::close(fd);
    return total;
}

QProcessEnvironment IsolatedEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing entries does not disturb the loop.
    for (const QString& k : env.keys())
        if (k.startsWith(QStringLiteral("VANTOR_COM"))) env.remove(k);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    return env;
}

bool WaitFor(const std::function<bool()>& done, int ms, int sliceMs) {
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that holds after the last slice still
    // counts, even when the time is up.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

} // namespace vcfg::test
