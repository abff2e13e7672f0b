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
#include <QFile>
#include <QLabel>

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
        ASSERT_TRUE(WaitFor([] { return state().LinkEstablished; }, 5000));
        ASSERT_TRUE(WaitFor([this] { return ReadsAsked() == 1; }, 3000));
    }

    QString link;
    std::unique_ptr<SimProcess> sim;
};

// When the adapter comes back, against the control's box about the failed
// ping ("PingIt: Connect Error 1117: Check Serial Connection!"), which the
// control shows before it reports the link lost.
enum class PlugBack { AfterOk, BeforeOk };
void PrintTo(PlugBack p, std::ostream* os) { *os << (p == PlugBack::AfterOk ? "after OK" : "before OK"); }

class ReplugOrder : public Replug, public ::testing::WithParamInterface<PlugBack> {};

TEST_P(ReplugOrder, ReconnectsAndReadsAgainWhenTheAdapterReturns) {
    WritePort(" 1");
    ConnectAndRead();
    const QString firstPty = sim->pty();
    const bool early = GetParam() == PlugBack::BeforeOk;

    // What the box's own event loop lets happen while it is up: ticks, and
    // here the user plugging the adapter back in.
    QStringList statusWhileUp;
    bool plugged = false;
    prompts->whileShown = [&] {
        if (!prompts->texts().constLast().startsWith("PingIt: Connect Error")) return;
        statusWhileUp << Label("ConnectedLabel") << Label("Label3");
        if (early && !plugged) plugged = sim->command("plug").startsWith("PTY ");
        WaitFor([] { return false; }, 300);
        statusWhileUp << Label("ConnectedLabel") << Label("Label3");
    };
    ASSERT_EQ(sim->command("unplug"), "UNPLUGGED");
    // The next keep-alive ping fails: the control's own failure path.
    ASSERT_TRUE(WaitFor([] { return !state().DeviceConnected; }, 5000));
    EXPECT_TRUE(prompts->texts().join('\n').contains("PingIt: Connect Error 1117: Check Serial Connection!"))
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
    EXPECT_NE(sim->pty(), firstPty); // a new node behind the same stable path
    ASSERT_TRUE(WaitFor([] { return state().LinkEstablished; }, 5000)) << Label("Label3").toStdString();
    EXPECT_EQ(Label("Label3"), "Connected on COM 1");
    ASSERT_TRUE(WaitFor([this] { return ReadsAsked() == 2; }, 3000)) << "the settings were not read again";
    prompts->whileShown = nullptr;
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ReplugOrder, ::testing::Values(PlugBack::AfterOk, PlugBack::BeforeOk),
                         [](const ::testing::TestParamInfo<PlugBack>& p) {
                             return p.param == PlugBack::AfterOk ? "PluggedBackAfterTheBoxWasClosed"
                                                                 : "PluggedBackWhileTheBoxIsUp";
                         });

TEST_F(Replug, ReconnectOffLeavesTheLinkDown) {
    WritePort(" 1");
    QFile ini(profile::ConfigFile());
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("Reconnect=0\n");
    ini.close();
    ConnectAndRead();
    ASSERT_EQ(sim->command("unplug"), "UNPLUGGED");
    ASSERT_TRUE(WaitFor([] { return !state().DeviceConnected; }, 5000));
    EXPECT_EQ(Label("Label3"), "The adapter was removed");
    ASSERT_TRUE(sim->command("plug").startsWith("PTY "));
    WaitFor([] { return false; }, 2500); // more than two one-second looks
    EXPECT_FALSE(state().DeviceConnected);
    EXPECT_EQ(ReadsAsked(), 1);
}

} // namespace
} // namespace vcfg::test
