#pragma once
// A udev daemon of a test's own, for real hot-plug notices on a machine
// where none runs: systemd-udevd (Debian package udev) started in a mount
// namespace of its own, where its rules folders hold the one rule the test
// gives and /dev is an empty tmpfs. So the rules of the machine never run,
// and nothing it would do to device nodes and links (modes, groups, by-id
// links) reaches the /dev every other test sees; its notices reach every
// monitor all the same (they travel by netlink). Events come from
// `udevadm trigger` on terminals that exist. Tests using it share the ctest
// resource lock "udevd"; test runs of other build trees on the machine wait
// for each other's daemon to end (a lock file in the temporary folder), as
// /run/udev and the notices are the machine's. Root only.
#include <QLockFile>
#include <QProcess>
#include <QString>

namespace testsupport::udev {

class ThrowawayDaemon {
public:
    // Starts the daemon with rule as its only rule and waits until it
    // listens; error() says why when it did not (a daemon that runs already
    // is not borrowed: its rules would change the machine's nodes).
    explicit ThrowawayDaemon(const QString& rule);
    // Stops the daemon and removes /run/udev when this object made it.
    ~ThrowawayDaemon();
    ThrowawayDaemon(const ThrowawayDaemon&) = delete;
    ThrowawayDaemon& operator=(const ThrowawayDaemon&) = delete;

    bool running() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    // udevadm trigger --action=ACTION --subsystem-match=SUBSYSTEM
    // --sysname-match=SYSNAME; false (error() says why) when it failed.
    bool trigger(const QString& action, const QString& sysname, const QString& subsystem = QStringLiteral("tty"));

private:
    QLockFile machineLock_;
    QProcess daemon_;
    QString error_;
    bool madeRunUdev_ = false;
};

// The first serial terminal the kernel has ("ttyS0"), or the first
// terminal at all; empty when there is none.
QString SomeTerminal();

} // namespace testsupport::udev
