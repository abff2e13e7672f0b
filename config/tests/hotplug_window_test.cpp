// The windows on udev's notices, from a real udev daemon of the test's own
// (testing/udevd.h) and udevadm trigger on a terminal that exists: the port
// dialog scans its adapters again once per burst of added or removed
// nodes, and the main window, waiting for an unplugged adapter, connects
// as soon as a notice names its path, with no tick of Timer1 at all.
#include "testenv.h"

#include "parserctl.h"
#include "portdialog.h"
#include "portlist.h"
#include "simlink.h"
#include "testing/udevd.h"

#include <QDir>
#include <QFile>
#include <QLabel>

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
    }
    void Trigger(const char* action) {
        ASSERT_TRUE(udevd->trigger(QLatin1String(action), tty)) << udevd->error().toStdString();
    }

    QString tty, link;
    std::unique_ptr<testsupport::udev::ThrowawayDaemon> udevd;
};

TEST_F(Hotplug, PortDialogScansOncePerBurstOfAddedOrRemovedNodes) {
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
    // A notice of a changed node is no new port.
    Trigger("change");
    WaitFor([] { return false; }, 800);
    EXPECT_EQ(scans, opened);
    // Removed, added, added again: one burst, one scan.
    Trigger("remove");
    Trigger("add");
    Trigger("add");
    ASSERT_TRUE(WaitFor([&] { return scans > opened; }, 5000)) << "no scan after udev's notices";
    WaitFor([] { return false; }, 800);
    EXPECT_EQ(scans, opened + 1);
}

TEST_F(Hotplug, MainWindowConnectsAsSoonAsTheAdapterIsBack) {
    // COM1 leads to the link udev gives the terminal; it is not there yet.
    PointComAt(1, link);
    WritePort(" 1");
    Form1& w = Open(); // Timer1 stopped: only this test ticks
    fake->answerPings = true;
    w.Command1_Click();
    w.Timer1_Timer();
    w.Timer1_Timer();
    ASSERT_TRUE(state().LinkEstablished);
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
