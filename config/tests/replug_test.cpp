// The adapter unplugged while the configurator is connected and plugged in
// again under its stable path: vantor-sim takes its pseudo-terminal away and
// brings a new one back behind the same link; the configurator says the
// adapter was removed, connects again on its own and reads the settings
// again, as the simulator's log of the wire shows.
#include "testenv.h"

#include "simlink.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>

#include <unistd.h>

namespace vcfg::test {
namespace {

class Replug : public ConfigTest {
protected:
    void SetUp() override {
        link = dir.filePath("ttyUSB-by-id");
        sim = std::make_unique<SimProcess>(QStringList{"--no-live", "--link", link, "--log", dir.filePath("sim.log")});
        ASSERT_FALSE(sim->pty().isEmpty()) << sim->error().toStdString();
        PointComAt(1, link);
    }
    void TearDown() override {
        window.reset();
        sim.reset();
    }
    // Full reads the device was asked for, from its log.
    int ReadsAsked() const {
        QFile f(dir.filePath("sim.log"));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return QString::fromUtf8(f.readAll()).split('\n').count("QZ5 0,1");
    }
    QString Label(const char* name) const { return window->findChild<QLabel*>(name)->text(); }

    // Connects and waits for the device's first answer and the read after it.
    void ConnectAndRead() {
        window = std::make_unique<Form1>();
        ASSERT_NE(window->control(), nullptr);
        window->show();
        window->findChild<QAction*>("mnuConnect")->trigger();
        ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 5000));
        ASSERT_TRUE(WaitFor([this] { return ReadsAsked() == 1; }, 3000));
    }

    QString link;
    std::unique_ptr<SimProcess> sim;
};

// When the adapter comes back, against a box of the control about a failed
// write: the tick's read sees the hang-up and ends the link without one, so
// the box here comes from a menu read chosen right after the unplug, before
// the next tick ("ReadCurrentSettings: Connect Error 1117: Check Serial
// Cable!", shown before the control reports the link lost).
enum class PlugBack { AfterOk, BeforeOk };
void PrintTo(PlugBack p, std::ostream* os) { *os << (p == PlugBack::AfterOk ? "after OK" : "before OK"); }

class ReplugOrder : public Replug, public ::testing::WithParamInterface<PlugBack> {};

TEST_P(ReplugOrder, ReconnectsAndReadsAgainWhenTheAdapterReturns) {
    WritePort(" 1");
    ConnectAndRead();
    const bool early = GetParam() == PlugBack::BeforeOk;

    // What the box's own event loop lets happen while it is up: ticks, and
    // here the user plugging the adapter back in.
    QStringList statusWhileUp;
    bool plugged = false;
    prompts->whileShown = [&] {
        if (!prompts->texts().constLast().startsWith("ReadCurrentSettings: Connect Error")) return;
        statusWhileUp << Label("ConnectedLabel") << Label("Label3");
        if (early && !plugged) plugged = sim->command("plug").startsWith("PTY ");
        WaitFor([] { return false; }, 300);
        statusWhileUp << Label("ConnectedLabel") << Label("Label3");
    };
    ASSERT_EQ(sim->command("unplug"), "UNPLUGGED");
    window->findChild<QAction*>("mnuReadCurrentSettings")->trigger();
    ASSERT_TRUE(WaitFor([this] { return !window->device().DeviceConnected; }, 5000));
    EXPECT_TRUE(
        prompts->texts().join('\n').contains("ReadCurrentSettings: Connect Error 1117: Check Serial Cable!"))
        << prompts->texts().join('\n').toStdString();
    ASSERT_FALSE(statusWhileUp.isEmpty());
    for (const QString& text : statusWhileUp) EXPECT_FALSE(text.contains("Connected")) << text.toStdString();
    EXPECT_EQ(statusWhileUp.first().toStdString(), "Adapter Removed");
    EXPECT_EQ(plugged, early);
    if (!early) {
        EXPECT_EQ(Label("ConnectedLabel"), "Disconnected by OCX");
        EXPECT_EQ(Label("Label3"), "The adapter was removed; waiting for it to return");
        ASSERT_TRUE(sim->command("plug").startsWith("PTY "));
    }
    // A new line behind the same stable path; its number may be the old one,
    // now that nothing holds that.
    ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 5000)) << Label("Label3").toStdString();
    EXPECT_EQ(Label("Label3"), "Connected on COM 1");
    ASSERT_TRUE(WaitFor([this] { return ReadsAsked() == 2; }, 3000)) << "the settings were not read again";
    prompts->whileShown = nullptr;
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ReplugOrder, ::testing::Values(PlugBack::AfterOk, PlugBack::BeforeOk),
                         [](const ::testing::TestParamInfo<PlugBack>& p) {
                             return p.param == PlugBack::AfterOk ? "PluggedBackAfterTheBoxWasClosed"
                                                                 : "PluggedBackWhileTheBoxIsUp";
                         });

TEST_F(Replug, TheTicksReadEndsTheLinkWithoutABoxAndTheAdapterIsWaitedFor) {
    WritePort(" 1");
    ConnectAndRead();
    ASSERT_EQ(sim->command("unplug"), "UNPLUGGED");
    // The tick's read sees the hang-up and the link ends there, before any
    // keep-alive ping could fail: no box holds the tick.
    ASSERT_TRUE(WaitFor([this] { return !window->device().DeviceConnected; }, 5000));
    EXPECT_EQ(Label("ConnectedLabel"), "Disconnected by OCX");
    EXPECT_EQ(Label("Label3"), "The adapter was removed; waiting for it to return");
    EXPECT_EQ(prompts->texts(), QStringList()) << prompts->texts().join('\n').toStdString();
    ASSERT_TRUE(sim->command("plug").startsWith("PTY "));
    ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 5000)) << Label("Label3").toStdString();
    ASSERT_TRUE(WaitFor([this] { return ReadsAsked() == 2; }, 3000)) << "the settings were not read again";
}

// Given as its plain node, the port is closed as soon as the adapter is seen
// gone: a descriptor kept on the dead node keeps its number taken, and the
// kernel gives the returning adapter another one (ttyUSB0, then ttyUSB1).
TEST_F(Replug, TheDeadNodeIsLetGoWhileWaitingForTheAdapter) {
    WritePort(" 1");
    PointComAt(1, sim->pty());
    ConnectAndRead();
    const QString node = sim->pty();
    auto heldHere = [&node] {
        // A descriptor on a removed node reads "/dev/pts/5 (deleted)".
        QStringList held;
        for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System)) {
            char target[256];
            const ssize_t n = ::readlink(qPrintable("/proc/self/fd/" + fd), target, sizeof target - 1);
            const QString to = QString::fromLocal8Bit(target, n > 0 ? n : 0);
            if (to == node || to.startsWith(node + ' ')) held << fd;
        }
        return held;
    };
    ASSERT_FALSE(heldHere().isEmpty()) << "the connected port is not seen on its node";

    ASSERT_EQ(sim->command("unplug"), "UNPLUGGED");
    ASSERT_TRUE(WaitFor([this] { return !window->device().DeviceConnected; }, 5000));
    EXPECT_EQ(Label("Label3"), "The adapter was removed; waiting for it to return");
    EXPECT_EQ(heldHere(), QStringList()) << "descriptors still on " << node.toStdString();
}

TEST_F(Replug, ReconnectOffLeavesTheLinkDown) {
    WritePort(" 1");
    QFile ini(profile::ConfigFile());
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("Reconnect=0\n");
    ini.close();
    ConnectAndRead();
    ASSERT_EQ(sim->command("unplug"), "UNPLUGGED");
    ASSERT_TRUE(WaitFor([this] { return !window->device().DeviceConnected; }, 5000));
    EXPECT_EQ(Label("Label3"), "The adapter was removed");
    ASSERT_TRUE(sim->command("plug").startsWith("PTY "));
    WaitFor([] { return false; }, 2500); // more than two one-second looks
    EXPECT_FALSE(window->device().DeviceConnected);
    EXPECT_EQ(ReadsAsked(), 1);
}

} // namespace
} // namespace vcfg::test
