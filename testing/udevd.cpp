#include "testing/udevd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace testsupport::udev {

namespace {

const char kRunUdev[] = "/run/udev";
const char kControl[] = "/run/udev/control";
const char kDaemon[] = "/lib/systemd/systemd-udevd";
constexpr int kMachineLockWaitMs = 40000; // within the tests' 60 s

// Runs inside the namespace: the machine's rules folders and /dev covered
// by empty tmpfs mounts, the test's rule in, then the daemon ($0 is the
// rule). /dev/null is the one node a daemon may want.
const char kScript[] = R"(set -e
for d in /usr/lib/udev/rules.d /etc/udev/rules.d /run/udev/rules.d /dev; do
  [ -d "$d" ] || continue
  mount -t tmpfs -o mode=755 vantor-test-udev "$d"
done
mknod -m 666 /dev/null c 1 3
printf '%s\n' "$0" > /usr/lib/udev/rules.d/99-vantor-test.rules
exec /lib/systemd/systemd-udevd
)";

} // namespace

ThrowawayDaemon::ThrowawayDaemon(const QString& rule)
    : machineLock_(QDir::temp().filePath(QStringLiteral("vantor-test-udevd.lock"))) {
    // Another run's daemon is waited for, not taken for the machine's own.
    // Held as long as the test runs: never stale by age, only when its
    // holder is gone.
    machineLock_.setStaleLockTime(0);
    if (!machineLock_.tryLock(kMachineLockWaitMs)) {
        error_ = QStringLiteral("another test run's udev daemon did not end within %1 s (%2)")
                     .arg(kMachineLockWaitMs / 1000)
                     .arg(machineLock_.fileName());
        return;
    }
    if (QFileInfo::exists(QString::fromLatin1(kControl))) {
        error_ = QStringLiteral("a udev daemon runs already (%1 exists)").arg(QString::fromLatin1(kControl));
        return;
    }
    if (!QFileInfo(QString::fromLatin1(kDaemon)).isExecutable()) {
        error_ = QStringLiteral("%1 is missing: install the package udev (scripts/install-deps)")
                     .arg(QString::fromLatin1(kDaemon));
        return;
    }
    madeRunUdev_ = !QFileInfo::exists(QString::fromLatin1(kRunUdev));
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.start(QStringLiteral("unshare"),
                  {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                   QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromLatin1(kScript), rule});
    if (!daemon_.waitForStarted(5000)) {
        error_ = QStringLiteral("unshare did not start: %1").arg(daemon_.errorString());
        return;
    }
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(QString::fromLatin1(kControl))) {
        if (daemon_.state() == QProcess::NotRunning || deadline.hasExpired()) {
            daemon_.waitForFinished(1000);
            error_ = QStringLiteral("the udev daemon did not start: %1")
                         .arg(QString::fromLocal8Bit(daemon_.readAll()).trimmed());
            return;
        }
        QThread::msleep(20);
    }
}

ThrowawayDaemon::~ThrowawayDaemon() {
    if (daemon_.state() != QProcess::NotRunning) {
        // The script ends in exec, so the signal reaches the daemon itself and not a shell waiting
        // for it.
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    // What it kept of the notices it handled (its database, its links'
    // records, the control socket) goes with it.
    if (madeRunUdev_) QDir(QString::fromLatin1(kRunUdev)).removeRecursively();
}

bool ThrowawayDaemon::trigger(const QString& action, const QString& sysname, const QString& subsystem) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("udevadm"),
            {QStringLiteral("trigger"), QStringLiteral("--action=") + action,
             QStringLiteral("--subsystem-match=") + subsystem, QStringLiteral("--sysname-match=") + sysname});
    // A start that failed or a run beyond ten seconds also falls through to the error below.
    if (p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
    error_ = QStringLiteral("udevadm trigger --action=%1 %2 failed: %3")
                 .arg(action, sysname, QString::fromLocal8Bit(p.readAll()).trimmed());
    return false;
}

QString SomeTerminal() {
    // Sorted by name, so ttyS0 comes ahead of ttyS1 and is the one returned when both exist.
    const QStringList ttys =
        QDir(QStringLiteral("/sys/class/tty")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& t : ttys)
        if (t.startsWith(QLatin1String("ttyS"))) return t;
    return ttys.isEmpty() ? QString() : ttys.first();
}

} // namespace testsupport::udev
