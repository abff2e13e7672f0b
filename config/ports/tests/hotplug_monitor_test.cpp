// The udev monitor against a real udev daemon (a throw-away one of the
// test's own): notices for a terminal that exists, produced with udevadm
// trigger, arrive through the socket notifier with their action, node and
// the link a rule gave the node; another subsystem's notices do not. The
// machine's own /dev and /run/udev are as they were afterwards.
#include "configports/hotplugmonitor.h"

#include "testing/udevd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vcfg::ports {
namespace {

using hotplug::Event;

bool WaitFor(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(HotplugMonitor, ReportsRealUdevNoticesOfTerminals) {
    const QString tty = testsupport::udev::SomeTerminal();
    ASSERT_FALSE(tty.isEmpty()) << "this machine has no terminal in /sys/class/tty";
    const QString node = QStringLiteral("/dev/") + tty;
    const QString link = QStringLiteral("/dev/vantor-udev-test/%1-link").arg(tty);
    struct stat before {};
    const bool nodeExisted = ::stat(QFile::encodeName(node).constData(), &before) == 0;
    const bool runUdevExisted = QFileInfo::exists(QStringLiteral("/run/udev"));

    QList<Event> seen;
    {
        testsupport::udev::ThrowawayDaemon udevd(
            QStringLiteral(R"(SUBSYSTEM=="tty", KERNEL=="%1", SYMLINK+="vantor-udev-test/%1-link")").arg(tty));
        ASSERT_TRUE(udevd.running()) << udevd.error().toStdString();
        HotplugMonitor monitor([&seen](const Event& e) { seen << e; });
        ASSERT_TRUE(monitor.listening());
        ASSERT_TRUE(udevd.trigger(QStringLiteral("add"), tty)) << udevd.error().toStdString();
        ASSERT_TRUE(udevd.trigger(QStringLiteral("change"), QStringLiteral("null"), QStringLiteral("mem")))
            << udevd.error().toStdString();
        ASSERT_TRUE(udevd.trigger(QStringLiteral("change"), tty)) << udevd.error().toStdString();
        ASSERT_TRUE(udevd.trigger(QStringLiteral("remove"), tty)) << udevd.error().toStdString();
        ASSERT_TRUE(WaitFor([&seen] { return seen.size() >= 3; }, 10000)) << seen.size() << " notice(s)";
        WaitFor([] { return false; }, 300); // anything more that was coming
    }
    ASSERT_EQ(seen.size(), 3) << "the mem/null notice is filtered out";
    EXPECT_EQ(seen[0].action, "add");
    EXPECT_EQ(seen[0].devnode, node);
    EXPECT_EQ(seen[0].devlinks, QStringList{link});
    EXPECT_EQ(seen[1].action, "change");
    EXPECT_EQ(seen[1].devnode, node);
    EXPECT_EQ(seen[2].action, "remove");
    EXPECT_EQ(seen[2].devnode, node);
    // What the configurator makes of them.
    EXPECT_TRUE(hotplug::ChangesPorts(seen[0]));
    EXPECT_TRUE(hotplug::BringsBack(seen[0], link));
    EXPECT_FALSE(hotplug::ChangesPorts(seen[1]));
    EXPECT_TRUE(hotplug::ChangesPorts(seen[2]));
    EXPECT_FALSE(hotplug::BringsBack(seen[2], link));

    // The daemon changed nothing other tests see.
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(node).constData(), &after) == 0, nodeExisted);
    if (nodeExisted) {
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/vantor-udev-test")));
    EXPECT_EQ(QFileInfo::exists(QStringLiteral("/run/udev")), runUdevExisted);
}

} // namespace
} // namespace vcfg::ports
