// The windows on udev's notices, from a real udev daemon of the test's own
// (testing/udevd.h) and udevadm trigger on a terminal that exists: the port
// dialog scans its adapters again once per burst of added or removed
// nodes, and the main window, waiting for an unplugged adapter, connects
// as soon as a notice names its path, with no tick of Timer1 at all.
#include "testenv.h"

#include "configcore/parserctl.h"
#include "configports/portlist.h"
#include "portdialog.h"
#include "simlink.h"
#include "testing/udevd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace vcfg::test {
namespace {

class Hotplug : public ConfigTest {
protected:
    void SetUp() override {
        tty = testsupport::udev::SomeTerminal();
        ASSERT_FALSE(tty.isEmpty());
        link = QStringLiteral("/dev/vantor-udev-test/%1-link").arg(tty);
        udevd = std::make_unique<testsupport::udev::ThrowawayDaemon>(
            QStringLiteral(R"(SUBSYSTEM=="tty", KERNEL=="%1", SYMLINK+="vantor-udev-test/%1-link")").arg(tty));
        ASSERT_TRUE(udevd->running()) << udevd->error().toStdString();
    }
    void TearDown() override {
        window.reset();
        udevd.reset();
        // The link this test made in the machine's /dev (the daemon's own
        // stay in its namespace).
        QDir(QStringLiteral("/dev/vantor-udev-test")).removeRecursively();
        ports::SetSource({});
        Dialog::SetWatchedDeviceFolder({});
    }
    void Trigger(const char* action) {
        ASSERT_TRUE(udevd->trigger(QLatin1String(action), tty)) << udevd->error().toStdString();
    }

    QString tty, link;
    std::unique_ptr<testsupport::udev::ThrowawayDaemon> udevd;
};

// The dialog watches a folder of the test's own for nodes: other tests make
// nodes and links in the machine's /dev at any time, which must not count.
TEST_F(Hotplug, PortDialogScansOncePerBurstOfAddedOrRemovedNodes) {
    QTemporaryDir dev;
    ASSERT_TRUE(dev.isValid());
    Dialog::SetWatchedDeviceFolder(dev.path());
    int scans = 0;
    ports::SetSource([&scans] {
        ++scans;
        return QList<ports::Found>{};
    });
    WritePort(" 1");
    Open();
    Dialog d(window.get());
    d.show();
    const int opened = scans;
    // A notice of a changed node is no new port; a node another test makes
    // in the machine's /dev is none of the dialog's business.
    Trigger("change");
    const QString elsewhere = QStringLiteral("/dev/vantor-hotplug-test-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QFile(elsewhere).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::remove(elsewhere));
    WaitFor([] { return false; }, 800);
    EXPECT_EQ(scans, opened);
    // Removed, added, added again: one burst, one scan.
    Trigger("remove");
    Trigger("add");
    Trigger("add");
    ASSERT_TRUE(WaitFor([&] { return scans > opened; }, 5000)) << "no scan after udev's notices";
    WaitFor([] { return false; }, 800);
    EXPECT_EQ(scans, opened + 1);
    // A node and its by-id link in the watched folder: one burst, one scan.
    ASSERT_TRUE(QFile(dev.filePath("ttyUSB7")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir().mkpath(dev.filePath("serial/by-id")));
    ASSERT_TRUE(QFile::link(dev.filePath("ttyUSB7"), dev.filePath("serial/by-id/usb-Test_Adapter-if00-port0")));
    ASSERT_TRUE(WaitFor([&] { return scans > opened + 1; }, 5000)) << "no scan after a node appeared";
    WaitFor([] { return false; }, 800);
    EXPECT_EQ(scans, opened + 2);
}

TEST_F(Hotplug, MainWindowConnectsAsSoonAsTheAdapterIsBack) {
    // COM1 leads to the link udev gives the terminal; it is not there yet.
    PointComAt(1, link);
    WritePort(" 1");
    Form1& w = Open(); // Timer1 stopped: only this test ticks
    ConnectAnswered(w);
    ASSERT_TRUE(w.device().LinkEstablished);
    fake->fire(qz5::ev::Disconnect); // the link lost with its node gone
    ASSERT_TRUE(w.session().awaitingReplug());
    fake->clearCalls();

    // The adapter back: its link in /dev, then udev's notice.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("/dev/vantor-udev-test")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/") + tty, link));
    Trigger("add");
    ASSERT_TRUE(WaitFor([&] { return fake->count(qz5::disp::Connect) == 1; }, 5000)) << "no Connect on the notice";
    EXPECT_FALSE(w.session().awaitingReplug());
    EXPECT_EQ(w.findChild<QLabel*>("Label3")->text(), "The adapter is back; connecting again");
}

} // namespace
} // namespace vcfg::test
