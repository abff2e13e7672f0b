// The main window's connection session without any window: the tick state
// machine driven tick by tick against a stand-in control, the commands, and
// every control event into the channel table with its echo check.
#include "configcore/linksession.h"

#include "configcore/appinfo.h"
#include "configcore/parserctl.h"
#include "fakeparser.h"
#include "recordingview.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <QScopedValueRollback>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vcfg::test {
namespace {

namespace disp = qz5::disp;
namespace ev = qz5::ev;
using host::Variant;
using Ids = std::vector<host::DispId>;

Variant L(std::int32_t v) { return Variant(v); }
Variant T(const char16_t* s) { return Variant(s); }

class Session : public ::testing::Test {
protected:
    Session() {
        handle = MakeFakeHandle(&fake);
        fake->Advise(&session);
        device.setControl(fake);
        device.ComPortNumber = 2;
        session.Load();
        fake->clearCalls();
        view.clear();
        // As the editor reads the device's reports.
        QObject::connect(&device, &Device::settingReported, [this](int, const ChannelField* f) {
            if (f->setsArrived) settingsArrived = true;
        });
    }

    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) session.Tick();
    }
    // Connects with the button, the device answering pings, and reaches
    // Established on the second tick.
    void Establish() {
        fake->answerPings = true;
        session.Connect(LinkSession::kButtonConnectTicks);
        Tick(2);
        ASSERT_TRUE(device.LinkEstablished);
        fake->clearCalls();
        view.clear();
    }
    // Ticks until the link has ended (at most 100); how many it took.
    int TicksUntilIdle() {
        int ticks = 0;
        for (; device.DeviceConnected && ticks < 100; ++ticks) Tick();
        return ticks;
    }
    int Unable() const {
        const QString unable = QStringLiteral("[%1] Unable to Connect With Selected COM Port.").arg(appinfo::Title());
        return view.warnings.count(unable);
    }

    State& s = state();
    Device device;
    RecordingView view{device};
    LinkSession session{device, view};
    bool settingsArrived = false; // a setting the editor refreshes on was reported
    FakeParser* fake = nullptr;
    std::unique_ptr<host::ControlHandle> handle;
};

// COM2 leading to a file that stands for an adapter's node, in a folder of
// the test's own that is also the configuration folder; both variables are
// as they were again when it goes.
class AdapterPath {
public:
    explicit AdapterPath(const char* name)
        : node(dir.filePath(QLatin1String(name))), savedXdg_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        qputenv("VANTOR_COM2", QFile::encodeName(node));
    }
    ~AdapterPath() {
        qunsetenv("VANTOR_COM2");
        if (savedXdg_.isNull()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", savedXdg_);
    }
    AdapterPath(const AdapterPath&) = delete;
    AdapterPath& operator=(const AdapterPath&) = delete;

    QTemporaryDir dir;
    const QString node;

private:
    QByteArray savedXdg_;
};

// ---------------------------------------------------------------------------
// The tick

TEST_F(Session, LoadGivesTheInitialConnectionState) {
    device.DeviceConnected = device.ReadRequested = device.LinkEstablished = device.RestorePending = true;
    device.TickCount = 4;
    device.ConnectCountdown = 9;
    device.PingRetries = 0;
    session.Load();
    EXPECT_FALSE(device.DeviceConnected || device.ReadRequested || device.LinkEstablished || device.RestorePending);
    EXPECT_EQ(device.TickCount, 0);
    EXPECT_EQ(device.ConnectCountdown, 0);
    EXPECT_EQ(device.PingRetries, 3);
    EXPECT_EQ(view.status, "Not Connected");
    EXPECT_EQ(view.portText, "");
    EXPECT_EQ(view.linkCommands, false);
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(Session, TickByTickFromConnectToSoftwareTimeout) {
    // What each tick calls on the control, and the state after it, while the
    // device answers the first ping only and then falls silent.
    session.Connect(LinkSession::kButtonConnectTicks);
    ASSERT_TRUE(device.DeviceConnected);
    fake->answerPings = true;
    const Ids parse10(10, disp::ParseCommands);
    Ids parse10ping = parse10;
    parse10ping.push_back(disp::PingIt);
    struct Step {
        const char* name;
        int ticks;        // ticks of this step
        Ids calls;        // control calls over those ticks
        bool established; // after the step
        std::int16_t tickCount, retries, countdown;
    };
    const Step steps[] = {
        {"connecting: parse, then ping", 1, {disp::ParseCommands, disp::PingIt}, false, 1, 3, 9},
        {"the answer is parsed: the connected switch reads",
         1,
         {disp::ParseCommands, disp::ReadCurrentSettings},
         true,
         2,
         3,
         0},
        {"established: only parses until the tenth tick", 7, Ids(7, disp::ParseCommands), true, 9, 3, 0},
        {"the first one-second step pings", 1, {disp::ParseCommands, disp::PingIt}, true, 0, 2, 0},
        {"second step, unanswered", 10, parse10ping, true, 0, 1, 0},
        {"third step, unanswered", 10, parse10ping, true, 0, 0, 0},
        {"fourth step: timed out, no ping", 10, parse10, false, 0, 3, 0},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        fake->clearCalls();
        Tick(st.ticks);
        fake->answerPings = false;
        EXPECT_EQ(fake->methods(), st.calls);
        EXPECT_EQ(device.LinkEstablished, st.established);
        EXPECT_EQ(device.TickCount, st.tickCount);
        EXPECT_EQ(device.PingRetries, st.retries);
        EXPECT_EQ(device.ConnectCountdown, st.countdown);
    }
    EXPECT_FALSE(device.DeviceConnected);
    EXPECT_EQ(view.status, "Disconnected by Software Timeout");
    EXPECT_EQ(view.portText, " ");
    EXPECT_EQ(view.linkCommands, false);
    // Idle: a tick calls nothing.
    fake->clearCalls();
    Tick(20);
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(Session, ConnectFromMenuGivesFiftyTicks) {
    session.Connect(LinkSession::kMenuConnectTicks);
    EXPECT_EQ(fake->methods(), (Ids{disp::SetSerialPortNumber, disp::Connect}));
    EXPECT_EQ(fake->calls[0].args[0], Variant(std::int32_t{2}));
    EXPECT_TRUE(device.DeviceConnected);
    EXPECT_EQ(device.ConnectCountdown, 50);

    fake->clearCalls();
    Tick(49);
    // Every tick of a connection attempt parses, then pings.
    EXPECT_EQ(fake->count(disp::ParseCommands), 49);
    EXPECT_EQ(fake->count(disp::PingIt), 49);
    EXPECT_EQ(Unable(), 0);
    Tick();
    ASSERT_EQ(Unable(), 1);
    EXPECT_EQ(view.status, "Unable to Connect With Selected COM Port");
    // Pings go on every tick, without further messages; Connect stays open.
    Tick(30);
    EXPECT_EQ(fake->count(disp::PingIt), 80);
    EXPECT_EQ(Unable(), 1);
    EXPECT_EQ(view.count("commands"), 0) << "the commands stay as they were";
    EXPECT_EQ(device.TickCount, 80) << "counted on through the attempt";
}

TEST_F(Session, ConnectButtonGivesTenTicks) {
    session.Connect(LinkSession::kButtonConnectTicks);
    EXPECT_EQ(device.ConnectCountdown, 10);
    Tick(9);
    EXPECT_EQ(Unable(), 0);
    Tick();
    EXPECT_EQ(Unable(), 1);
}

TEST_F(Session, PortThatCannotBeOpenedLeavesTheSessionIdle) {
    fake->connectSucceeds = false;
    session.Connect(LinkSession::kButtonConnectTicks);
    EXPECT_FALSE(device.DeviceConnected);
    EXPECT_EQ(view.status, "Disconnected by OCX");
    fake->clearCalls();
    Tick(20);
    // Idle: no parse, no ping, no message even when the countdown ran.
    EXPECT_EQ(fake->count(disp::ParseCommands), 0);
    EXPECT_EQ(fake->count(disp::PingIt), 0);
    EXPECT_EQ(Unable(), 0);
}

TEST_F(Session, KeepAliveAndSoftwareTimeout) {
    fake->answerPings = true;
    session.Connect(LinkSession::kButtonConnectTicks);
    Tick(); // ping queued
    EXPECT_FALSE(device.LinkEstablished);
    Tick(); // answer parsed: established, automatic read
    EXPECT_TRUE(device.LinkEstablished);
    EXPECT_EQ(fake->count(disp::ReadCurrentSettings), 1);
    EXPECT_EQ(view.status, "Vantor 2.10");
    EXPECT_EQ(view.portText, "Connected on COM 2");

    // Established: one ping per ten ticks while the device answers.
    fake->clearCalls();
    Tick(40);
    EXPECT_EQ(fake->count(disp::PingIt), 4);
    EXPECT_EQ(fake->count(disp::ParseCommands), 40);
    EXPECT_TRUE(device.LinkEstablished);
    EXPECT_EQ(device.PingRetries, 3);

    // The device falls silent. The answer to the last ping (tick 38 of the
    // count) still arrives; then three unanswered pings, and the fourth
    // one-second step ends the link.
    fake->answerPings = false;
    fake->clearCalls();
    EXPECT_EQ(TicksUntilIdle(), 38);
    EXPECT_EQ(fake->count(disp::PingIt), 3);
    EXPECT_FALSE(device.DeviceConnected);
    EXPECT_FALSE(device.LinkEstablished);
    EXPECT_EQ(view.status, "Disconnected by Software Timeout");
    EXPECT_EQ(view.portText, " ");
    EXPECT_EQ(device.PingRetries, 3);
    EXPECT_EQ(fake->count(disp::ClosePort), 0) << "the port stays open";
    EXPECT_EQ(view.linkCommands, false);
}

TEST_F(Session, SilentRightAfterTheFirstAnswer) {
    Establish();
    fake->answerPings = false;
    // TickCount kept counting through the attempt; the timeout comes at the
    // fourth one-second step after the answer.
    EXPECT_EQ(TicksUntilIdle(), 38) << "steps at ticks 10, 20, 30, 40 of the count, which stood at 2";
    EXPECT_EQ(fake->count(disp::PingIt), 3);
}

TEST_F(Session, TicksWaitWhileABoxOpenedInATickIsShown) {
    session.Connect(LinkSession::kButtonConnectTicks);
    device.expectCountedEchoes(1);
    device.SentSettings.Length = 16;
    fake->queue(ev::Length, {L(15), L(3)});
    fake->clearCalls();
    int callsDuringBox = -1;
    view.whileBoxOpen = [&] {
        // Timer ticks that fall due while the box runs its own loop.
        const std::size_t before = fake->calls.size();
        Tick(3);
        callsDuringBox = static_cast<int>(fake->calls.size() - before);
    };
    Tick();
    EXPECT_EQ(view.dataErrors.size(), 1);
    EXPECT_EQ(callsDuringBox, 0);
    // The held tick then finished its own steps in order: parse, then ping.
    EXPECT_EQ(fake->methods(), (Ids{disp::ParseCommands, disp::PingIt}));
    EXPECT_EQ(device.TickCount, 1);
}

TEST_F(Session, FailedRecordListRebuildTakesTheShortPath) {
    bool stale = false; // the library's RecordListStale
    int rebuilds = 0;
    session.setRecordList(&stale, [&] {
        ++rebuilds;
        return false;
    });
    session.Connect(LinkSession::kButtonConnectTicks);
    fake->clearCalls();
    stale = true;
    device.TickCount = 9;
    Tick();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(stale) << "a table that cannot be read must not hold up later ticks";
    // Steps 2 to 4 skipped; steps 5 to 9 ran: TickCount was 9, not raised,
    // so no keep-alive step either.
    EXPECT_EQ(fake->count(disp::ParseCommands), 0);
    EXPECT_EQ(fake->count(disp::PingIt), 0);
    EXPECT_EQ(device.TickCount, 9);
    Tick();
    EXPECT_EQ(fake->count(disp::ParseCommands), 1);
    EXPECT_EQ(rebuilds, 1);

    // A rebuild that throws counts as failed.
    session.setRecordList(&stale, []() -> bool { throw std::runtime_error("table gone"); });
    stale = true;
    fake->clearCalls();
    Tick();
    EXPECT_FALSE(stale);
    EXPECT_EQ(fake->count(disp::ParseCommands), 0);

    // A successful rebuild runs before the parse of the same tick.
    std::vector<int> order;
    session.setRecordList(&stale, [&] {
        order.push_back(fake->count(disp::ParseCommands));
        return true;
    });
    stale = true;
    fake->clearCalls();
    Tick();
    EXPECT_EQ(order, std::vector<int>{0});
    EXPECT_EQ(fake->count(disp::ParseCommands), 1);
}

TEST_F(Session, FailedControlCallTakesTheKeepAliveSteps) {
    Establish();
    // Without a control every call fails: the tick goes straight to 5..9.
    host::Control* c = device.control();
    device.setControl(nullptr);
    device.TickCount = 10;
    device.PingRetries = 0;
    Tick();
    EXPECT_FALSE(device.DeviceConnected);
    EXPECT_EQ(view.status, "Disconnected by Software Timeout");
    device.setControl(c);
}

TEST_F(Session, ReadSaveRestoreCommands) {
    session.ConnectedSwitch();
    fake->clearCalls();
    view.clear();
    device.ReadRequested = false;
    session.ReadSettings();
    EXPECT_EQ(fake->methods(), Ids{disp::ReadCurrentSettings});
    EXPECT_TRUE(device.ReadRequested);
    EXPECT_EQ(view.log, QStringList{"hide texts"}) << "the texts hide before the read goes out";

    fake->clearCalls();
    view.clear();
    device.ReadRequested = false;
    session.SaveSettings();
    EXPECT_EQ(fake->methods(), (Ids{disp::SaveCurrentSettings, disp::ReadCurrentSettings}));
    EXPECT_FALSE(device.ReadRequested) << "Save leaves ReadRequested alone";
    EXPECT_EQ(view.log, QStringList{"hide texts"});

    fake->clearCalls();
    view.clear();
    session.RestoreSettings();
    EXPECT_EQ(fake->methods(), Ids{disp::RestoreSavedSettings});
    EXPECT_TRUE(device.RestorePending);
    EXPECT_EQ(view.log, QStringList{"hide texts"});
}

TEST_F(Session, AReadThatFailsInTheConnectedSwitchLeavesTheLinkCommandsIdle) {
    // The control reports a failed read with its Disconnect event from
    // inside the call; the commands must end in the disconnected state.
    device.DeviceConnected = true;
    fake->queue(ev::FirmwareRevision, {T(u"2.10")});
    fake->disconnectOnRead = true;
    Tick();
    EXPECT_FALSE(device.DeviceConnected);
    EXPECT_FALSE(device.LinkEstablished);
    EXPECT_EQ(view.linkCommands, false);
    EXPECT_EQ(view.status, "Disconnected by OCX");
}

// ---------------------------------------------------------------------------
// Events

// Whole-number settings: table field, captions of the error box, and whether
// the event marks settings as arrived for the editor.
struct WholeRow {
    const char* name;
    host::DispId event;
    std::int32_t ChannelSettings::*field;
    const char* sentCaption;
    const char* retainedCaption;
    bool setsArrived;
};
const WholeRow kWholeRows[] = {
    {"SourceChannel", ev::SourceChannel, &ChannelSettings::SourceChannel,
     "Invalid SourceChannel Sent:", "Retained SourceChannel:", false},
    {"Index", ev::Index, &ChannelSettings::Index, "Invalid Index Sent:", "Retained Index:", false},
    {"Length", ev::Length, &ChannelSettings::Length, "Invalid Length Sent:", "Retained Length:", false},
    {"StorageType", ev::StorageType, &ChannelSettings::StorageType,
     "Invalid StorageType Sent:", "Retained StorageType:", false},
    {"OutputOffset", ev::OutputOffset, &ChannelSettings::OutputOffset,
     "Invalid OutputOffset Sent:", "Retained OutputOffset:", true},
    {"DisplayOffset", ev::DisplayOffset, &ChannelSettings::DisplayOffset, "Invalid Display Offset Sent:", "", false},
    {"Options", ev::Options, &ChannelSettings::Options, "Invalid Options Sent:", "Retained Options:", false},
    {"OutputMode", ev::OutputMode, &ChannelSettings::OutputMode,
     "Invalid OutputMode Sent:", "Retained OutputMode:", false},
    {"AuxValue", ev::AuxValue, &ChannelSettings::AuxValue, "Invalid AuxValue Sent:", "Retained AuxValue:", false},
    {"Timeout", ev::Timeout, &ChannelSettings::Timeout, "Invalid Timeout Sent:", "Retained Timeout:", false},
    {"DefaultValue", ev::DefaultValue, &ChannelSettings::DefaultValue,
     "Invalid DefaultValue Sent:", "Retained DefaultValue:", false},
};

TEST_F(Session, WholeNumberEchoesFollowTheCheckingRule) {
    for (const WholeRow& r : kWholeRows) {
        SCOPED_TRACE(r.name);
        view.clear();
        settingsArrived = false;

        // No check pending: stored, nothing shown, the count stays at 0.
        device.expectCountedEchoes(0);
        device.SentSettings.*r.field = 1;
        fake->fire(r.event, {L(-2500), L(3)});
        EXPECT_EQ(device.ChannelTable[2].*r.field, -2500);
        EXPECT_EQ(device.PendingEchoCount(), 0);
        EXPECT_TRUE(view.dataErrors.isEmpty());
        EXPECT_EQ(settingsArrived, r.setsArrived);

        // Equal echo: consumes one count, shows nothing.
        device.expectCountedEchoes(2);
        device.SentSettings.*r.field = 77;
        fake->fire(r.event, {L(77), L(3)});
        EXPECT_EQ(device.PendingEchoCount(), 1);
        EXPECT_TRUE(view.dataErrors.isEmpty());

        // Different echo: consumes one count and shows the data error box.
        settingsArrived = false;
        fake->fire(r.event, {L(76), L(3)});
        EXPECT_EQ(device.PendingEchoCount(), 0);
        EXPECT_EQ(device.ChannelTable[2].*r.field, 76) << "the device's value is what the table keeps";
        ASSERT_EQ(view.dataErrors.size(), 1);
        EXPECT_EQ(view.dataErrors[0], (QStringList{r.sentCaption, "77", r.retainedCaption, "76"}));
        EXPECT_EQ(settingsArrived, r.setsArrived) << "set on every path, whatever the check found";
    }
}

TEST_F(Session, MessageAndFilterCompareTrimmedAndCaseBlind) {
    struct Row {
        const char* name;
        host::DispId event;
        QString ChannelSettings::*field;
        const char* sentCaption;
        const char* retainedCaption;
    };
    const Row rows[] = {
        {"Message", ev::Message, &ChannelSettings::Message, "Invalid Message Sent:", "Retained Message:"},
        {"Filter", ev::Filter, &ChannelSettings::Filter, "Invalid Filter Sent:", "Retained Filter:"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        view.clear();
        device.expectCountedEchoes(2);
        device.SentSettings.*r.field = "7e0 02 01 0c ";
        fake->fire(r.event, {T(u" 7E0 02 01 0C"), L(16)});
        EXPECT_EQ(device.ChannelTable[15].*r.field, " 7E0 02 01 0C") << "stored as received";
        EXPECT_TRUE(view.dataErrors.isEmpty());
        fake->fire(r.event, {T(u"7E0 02 01 0D"), L(16)});
        EXPECT_EQ(device.PendingEchoCount(), 0);
        ASSERT_EQ(view.dataErrors.size(), 1);
        EXPECT_EQ(view.dataErrors[0], (QStringList{r.sentCaption, "7e0 02 01 0c ", r.retainedCaption, "7E0 02 01 0D"}));
        EXPECT_FALSE(settingsArrived);
    }
}

TEST_F(Session, ScaleEchoesInBothLocales) {
    struct Row {
        const char* name;
        bool dot;
        host::DispId event;
        QString sent, received;
        bool reported;
        QString sentAfter; // SentSettings keeps a replaced comma
        QStringList box;   // when reported
    };
    const Row rows[] = {
        {"dot, 1.50 vs 1.5", true, ev::OutputScale, "1.50", "1.5", false, "1.50", {}},
        {"dot, 1.5 vs 1.25",
         true,
         ev::OutputScale,
         "1.5",
         "1.25",
         true,
         "1.5",
         {"Invalid OutputScale Sent:", "1.5", "Retained OutputScale:", "1.25"}},
        {"comma, 1,5 vs 1.5", false, ev::OutputScale, "1,5", "1.5", false, "1.5", {}},
        {"comma, 1.50 vs 1.5",
         false,
         ev::OutputScale,
         "1.50",
         "1.5",
         true,
         "1.50",
         {"Invalid OutputScale Sent:", "1.50", "Retained OutputScale:", "1.5"}},
        {"comma, display scale with comma echo",
         false,
         ev::DisplayScale,
         "0,5",
         "0,25",
         true,
         "0.5",
         {"Invalid DisplayScale Sent:", "0.5", "Retained DisplayScale:", "0.25"}},
        {"dot, display scale equal", true, ev::DisplayScale, "10", "10.000", false, "10", {}},
    };
    // The user's separator is process-wide: given back as it was.
    const QScopedValueRollback<bool> separator(s.DecimalIsDot);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        view.clear();
        s.DecimalIsDot = r.dot;
        settingsArrived = false;
        device.expectCountedEchoes(1);
        QString& sent = r.event == ev::OutputScale ? device.SentSettings.OutputScale : device.SentSettings.DisplayScale;
        sent = r.sent;
        fake->fire(r.event, {Variant(r.received.toStdU16String()), L(5)});
        const QString& stored =
            r.event == ev::OutputScale ? device.ChannelTable[4].OutputScale : device.ChannelTable[4].DisplayScale;
        EXPECT_EQ(stored, r.received) << "the table keeps the text as the device sent it";
        EXPECT_EQ(sent, r.sentAfter);
        EXPECT_EQ(device.PendingEchoCount(), 0);
        ASSERT_EQ(view.dataErrors.size(), r.reported ? 1 : 0);
        if (r.reported) {
            EXPECT_EQ(view.dataErrors[0], r.box);
        }
        EXPECT_EQ(settingsArrived, r.event == ev::OutputScale);
    }
}

TEST_F(Session, UpdateRateIsStoredAndCheckedAsAPeriod) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    device.expectCountedEchoes(2);
    device.SentSettings.UpdateRate = 100;
    fake->fire(ev::UpdateRate, {Variant(10.0f), L(7)});
    EXPECT_EQ(device.ChannelTable[6].UpdateRate, 100);
    EXPECT_TRUE(view.dataErrors.isEmpty());
    EXPECT_TRUE(settingsArrived);

    settingsArrived = false;
    device.SentSettings.UpdateRate = 50;
    fake->fire(ev::UpdateRate, {Variant(10.0f), L(7)});
    // The box shows the sent period and the rate as received, not its period.
    ASSERT_EQ(view.dataErrors.size(), 1);
    EXPECT_EQ(view.dataErrors[0], (QStringList{"Invalid UpdateRate Sent:", "50", "Retained UpdateRate:", "10"}));
    EXPECT_TRUE(settingsArrived);

    settingsArrived = false;
    fake->fire(ev::UpdateRate, {Variant(400.0f), L(7)});
    EXPECT_EQ(device.ChannelTable[6].UpdateRate, 2);
    EXPECT_EQ(device.PendingEchoCount(), 0) << "never below 0";
    EXPECT_TRUE(settingsArrived);
    QLocale::setDefault(QLocale::system());
}

TEST_F(Session, NameCommentsValueTypeGoToTheTile) {
    fake->fire(ev::Name, {T(u"Engine Speed"), L(2)});
    EXPECT_EQ(device.ChannelTable[1].Name, "Engine Speed");
    EXPECT_TRUE(settingsArrived);
    settingsArrived = false;
    fake->fire(ev::Comments, {T(u"rpm, 0-8000"), L(2)});
    EXPECT_EQ(device.ChannelTable[1].Comments, "rpm, 0-8000");
    EXPECT_TRUE(settingsArrived);

    // Values before the first read request change nothing at all.
    settingsArrived = false;
    fake->fire(ev::Value, {L(512), L(2)});
    EXPECT_EQ(device.ChannelTable[1].Value, 0);
    device.ReadRequested = true;
    fake->fire(ev::Value, {L(-512), L(2)});
    EXPECT_EQ(device.ChannelTable[1].Value, -512);
    EXPECT_FALSE(settingsArrived);

    // The picture loads only for a type other than the one kept.
    fake->fire(ev::OutputType, {L(2), L(9)});
    fake->fire(ev::OutputType, {L(2), L(9)});
    fake->fire(ev::OutputType, {L(3), L(9)});
    EXPECT_EQ(device.ChannelTable[8].OutputType, 3);
    EXPECT_EQ(view.log, (QStringList{"name 1 Engine Speed", "comments 1 rpm, 0-8000", "value 1 -512", "picture 8",
                                     "picture type 8 2", "picture 8", "picture 8", "picture type 8 3"}));
}

TEST_F(Session, NameCommentsValueTypeAreNeverChecked) {
    device.expectCountedEchoes(3);
    device.ReadRequested = true;
    fake->fire(ev::Name, {T(u"x"), L(1)});
    fake->fire(ev::Comments, {T(u"y"), L(1)});
    fake->fire(ev::Value, {L(1), L(1)});
    fake->fire(ev::OutputType, {L(2), L(1)});
    EXPECT_EQ(device.PendingEchoCount(), 3);
    EXPECT_TRUE(view.dataErrors.isEmpty());
}

TEST_F(Session, ChannelsOutsideTheOutputsAreIgnored) {
    device.expectCountedEchoes(2);
    device.ReadRequested = true;
    const auto before = device.ChannelTable;
    for (std::int32_t ch : {0, 17, 24, 25, -1, 100000}) {
        fake->fire(ev::Name, {T(u"ghost"), L(ch)});
        fake->fire(ev::Length, {L(9), L(ch)});
        fake->fire(ev::OutputType, {L(2), L(ch)});
        fake->fire(ev::UpdateRate, {Variant(10.0f), L(ch)});
        fake->fire(ev::Value, {L(5), L(ch)});
    }
    // Malformed events (missing channel, wrong types) do no harm either.
    fake->fire(ev::Length, {L(9)});
    fake->fire(ev::Name, {L(9), T(u"1")});
    EXPECT_EQ(device.ChannelTable, before);
    EXPECT_EQ(device.PendingEchoCount(), 2);
    EXPECT_TRUE(view.log.isEmpty());
}

TEST_F(Session, FirmwareRevisionMakesTheConnectedSwitchOnce) {
    fake->reportOnRead = true;
    device.ComPortNumber = 3;
    device.DeviceConnected = true;
    device.ConnectCountdown = 7;
    device.PingRetries = 1;
    fake->fire(ev::FirmwareRevision, {T(u"QZ5 Firmware 2.10 (QZ5 Firmware core)")});
    EXPECT_EQ(view.status, "Vantor 2.10 (Vantor core)");
    EXPECT_EQ(view.portText, "Connected on COM 3");
    EXPECT_EQ(view.linkCommands, true);
    EXPECT_TRUE(device.LinkEstablished);
    EXPECT_TRUE(device.ReadRequested);
    EXPECT_EQ(device.ConnectCountdown, 0);
    EXPECT_EQ(device.PingRetries, 3);
    EXPECT_EQ(fake->methods(), Ids{disp::ReadCurrentSettings});

    // Established: only the status line and PingRetries change (once the
    // read's report is in, which is whole).
    qz5::Call(device, disp::ParseCommands);
    fake->clearCalls();
    view.clear();
    device.PingRetries = 0;
    device.ReadRequested = false;
    fake->fire(ev::FirmwareRevision, {T(u"qz5 firmware 2.11")});
    EXPECT_EQ(view.status, "qz5 firmware 2.11") << "the replacement is case-exact";
    EXPECT_EQ(device.PingRetries, 3);
    EXPECT_TRUE(fake->methods().empty());
    EXPECT_FALSE(device.ReadRequested);
    EXPECT_EQ(view.count("commands"), 0);

    // A pending restore is followed by one read.
    device.RestorePending = true;
    fake->fire(ev::FirmwareRevision, {T(u"2.11")});
    EXPECT_FALSE(device.RestorePending);
    EXPECT_TRUE(device.ReadRequested);
    EXPECT_EQ(fake->methods(), Ids{disp::ReadCurrentSettings});
}

// What the device object says as the link comes and goes and reports: the
// windows react to these signals instead of looking at the state.
TEST_F(Session, TheDeviceSaysWhatChangedAsItHappens) {
    QStringList said;
    QObject::connect(&device, &Device::linkChanged, [&](bool up) { said << (up ? "link up" : "link down"); });
    QObject::connect(&device, &Device::readComplete, [&] { said << "read complete"; });
    QObject::connect(&device, &Device::liveValue,
                     [&](int output, std::int32_t v) { said << QStringLiteral("live %1 %2").arg(output).arg(v); });
    QObject::connect(&device, &Device::settingReported, [&](int output, const ChannelField* f) {
        if (f->code == linkctl::protocol::code::Name) said << QStringLiteral("name of %1").arg(output);
    });
    fake->reportOnRead = true;
    device.DeviceConnected = true;
    fake->fire(ev::FirmwareRevision, {T(u"2.10")});
    qz5::Call(device, disp::ParseCommands);         // the whole report
    fake->fire(ev::FirmwareRevision, {T(u"2.10")}); // the answer after it
    fake->fire(ev::Value, {L(-5), L(16)});
    fake->fire(ev::Disconnect);
    fake->fire(ev::Disconnect); // no link to lose any more
    ASSERT_EQ(said.size(), 20);
    EXPECT_EQ(said.first(), "link up");
    for (int n = 1; n <= 16; ++n) EXPECT_EQ(said[n], QStringLiteral("name of %1").arg(n));
    EXPECT_EQ(said.mid(17), (QStringList{"read complete", "live 16 -5", "link down"}));
}

TEST_F(Session, PortTextForEveryPortNumber) {
    const std::pair<int, const char*> rows[] = {{1, "Connected on COM 1"},
                                                {2, "Connected on COM 2"},
                                                {3, "Connected on COM 3"},
                                                {4, "Connected on COM 4"},
                                                {0, ""},
                                                {7, ""}};
    for (auto [n, text] : rows) {
        device.ComPortNumber = n;
        fake->fire(ev::FirmwareRevision, {T(u"2.10")});
        EXPECT_EQ(view.portText, text) << n;
    }
}

TEST_F(Session, DisconnectHidesTilesAndKeepsTheTable) {
    device.DeviceConnected = true;
    fake->fire(ev::FirmwareRevision, {T(u"2.10")});
    fake->fire(ev::Name, {T(u"Coolant"), L(4)});
    fake->fire(ev::OutputType, {L(8), L(4)});
    view.clear();
    fake->fire(ev::Disconnect);
    EXPECT_FALSE(device.DeviceConnected);
    EXPECT_FALSE(device.LinkEstablished);
    EXPECT_EQ(device.PingRetries, 3);
    EXPECT_EQ(device.ChannelTable[3].Name, "Coolant");
    EXPECT_EQ(device.ChannelTable[3].OutputType, 8);
    EXPECT_EQ(view.log, (QStringList{"hide tiles", "commands idle", "status Disconnected by OCX", "port  "}));
}

TEST_F(Session, ConnectEventOnlySetsDeviceConnected) {
    fake->fire(ev::Connect);
    EXPECT_TRUE(device.DeviceConnected);
    EXPECT_FALSE(device.LinkEstablished);
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_TRUE(view.log.isEmpty());
}

} // namespace
} // namespace vcfg::test

namespace vcfg::test {
namespace {

// An adapter whose node goes away while the link is up: the session waits
// for the same path with one look a second and connects again (the read
// follows), unless VantorConfig.ini turns this off. A link that ends while
// the node stays (a device that stopped answering) is not re-plugging.
TEST_F(Session, UnpluggedAdapterIsConnectedAgainWhenItsPathReturns) {
    struct Case {
        const char* name;
        const char* reconnectLine; // in [Communications], or ""
        bool removeNode;
        bool reconnects;
    };
    const Case cases[] = {
        {"unplugged and back", "", true, true},
        {"unplugged, reconnect turned off", "Reconnect=0\n", true, false},
        {"unplugged, reconnect turned on", "Reconnect=1\n", true, true},
        {"link lost with the node still there", "", false, false},
    };
    AdapterPath adapter("ttyUSB-stable");
    ASSERT_TRUE(adapter.dir.isValid());
    const QTemporaryDir& dir = adapter.dir;
    const QString& node = adapter.node;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("vantor")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile ini(dir.filePath("vantor/VantorConfig.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QByteArray("[Communications]\nCOM Port= 2\n") + c.reconnectLine);
        ini.close();
        QFile n(node);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.close();

        Establish();
        if (c.removeNode) {
            ASSERT_TRUE(QFile::remove(node));
        }
        fake->fire(ev::Disconnect); // the control's failed write
        EXPECT_FALSE(device.DeviceConnected);
        EXPECT_EQ(view.status, "Disconnected by OCX");
        EXPECT_EQ(session.awaitingReplug(), c.reconnects);
        if (c.removeNode) {
            EXPECT_EQ(view.portText,
                      c.reconnects ? "The adapter was removed; waiting for it to return" : "The adapter was removed");
        }
        fake->clearCalls();
        Tick(30); // gone: nothing is tried
        EXPECT_EQ(fake->count(disp::Connect), 0);

        ASSERT_TRUE(n.open(QIODevice::WriteOnly)); // back under the same path
        n.close();
        Tick(10);
        EXPECT_EQ(fake->count(disp::Connect), c.reconnects ? 1 : 0);
        if (!c.reconnects) continue;
        Tick(2);                                        // the ping handshake of any connect
        EXPECT_EQ(view.portText, "Connected on COM 2"); // the device answered the first ping
        EXPECT_TRUE(device.LinkEstablished);
        EXPECT_EQ(fake->count(disp::ReadCurrentSettings), 1);
        EXPECT_FALSE(session.awaitingReplug());
    }
}

// The control shows its box about a failed write before it reports the link
// lost, and the adapter may be back before the user closes the box: a node
// seen gone meanwhile makes the end an unplug all the same, and the status
// line stops saying "Connected" as soon as the node is seen gone.
TEST_F(Session, AnAdapterBackBeforeTheLinkEndsIsConnectedAgain) {
    AdapterPath adapter("ttyUSB-stable");
    ASSERT_TRUE(adapter.dir.isValid());
    const QString& node = adapter.node;
    const auto plugIn = [&] {
        QFile n(node);
        return n.open(QIODevice::WriteOnly);
    };
    struct Case {
        const char* name;
        std::function<void()> unplugAndBack; // between the failed write and the Disconnect
    };
    const Case cases[] = {
        {"seen gone as the control shows its box",
         [&] {
             ASSERT_TRUE(QFile::remove(node));
             session.OnControlMessage();
             EXPECT_EQ(view.status, "Adapter Removed");
             EXPECT_EQ(view.portText, "The adapter was removed");
             ASSERT_TRUE(plugIn());
         }},
        {"seen gone by a tick held back while a box is up",
         [&] {
             // A data error box of this tick; the user unplugs and plugs
             // back while it is up, and Timer1 ticks meanwhile.
             device.expectCountedEchoes(1);
             device.SentSettings.Length = 16;
             fake->queue(ev::Length, {L(15), L(3)});
             view.whileBoxOpen = [&] {
                 ASSERT_TRUE(QFile::remove(node));
                 Tick();
                 EXPECT_EQ(view.status, "Adapter Removed");
                 ASSERT_TRUE(plugIn());
                 Tick();
             };
             Tick();
             view.whileBoxOpen = nullptr;
             EXPECT_EQ(view.dataErrors.size(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(plugIn());
        Establish();
        c.unplugAndBack();
        fake->fire(ev::Disconnect); // after the user closed the box
        EXPECT_EQ(view.status, "Disconnected by OCX");
        EXPECT_TRUE(session.awaitingReplug());
        fake->clearCalls();
        Tick(10); // the one-second look finds the path back
        EXPECT_EQ(fake->count(disp::Connect), 1);
        Tick(2);
        EXPECT_TRUE(device.LinkEstablished);
        EXPECT_EQ(view.portText, "Connected on COM 2");
    }
    // A box while the node stays is no unplug.
    Establish();
    const QString firmware = view.status;
    session.OnControlMessage();
    EXPECT_EQ(view.status, firmware);
    fake->fire(ev::Disconnect);
    EXPECT_FALSE(session.awaitingReplug());
}

} // namespace
} // namespace vcfg::test

namespace vcfg::test {
namespace {

// A Connect fails when the control reports Disconnect before the device's
// first answer: the session then offers to diagnose the port that failed,
// after the control's own failure path has run. Links that end later (lost,
// timed out) are no failed Connect.
TEST_F(Session, AFailedConnectOffersToDiagnoseItsPort) {
    struct Case {
        const char* name;
        std::function<void()> run;
        QString offer; // "" when none is made
    };
    const Case cases[] = {
        {"the port cannot be opened",
         [this] {
             fake->connectSucceeds = false;
             session.Connect(LinkSession::kButtonConnectTicks);
         },
         "COM2"},
        {"the port opened, lost before the first answer",
         [this] {
             session.Connect(LinkSession::kMenuConnectTicks);
             Tick(3);
             fake->fire(ev::Disconnect);
         },
         "COM2"},
        {"the port number as it was at the Connect",
         [this] {
             device.ComPortNumber = 0;
             fake->connectSucceeds = false;
             session.Connect(LinkSession::kButtonConnectTicks);
             device.ComPortNumber = 2;
         },
         "COM0"},
        {"no answer: the countdown ran out, the link is still being made",
         [this] {
             session.Connect(LinkSession::kButtonConnectTicks);
             Tick(12);
         },
         ""},
        {"the link ended after the device answered",
         [this] {
             Establish();
             fake->fire(ev::Disconnect);
         },
         ""},
        {"the device fell silent after answering",
         [this] {
             Establish();
             fake->answerPings = false;
             TicksUntilIdle();
         },
         ""},
        {"a Disconnect with no Connect asked for", [this] { fake->fire(ev::Disconnect); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.setControl(fake);
        device.ComPortNumber = 2;
        session.Load();
        fake->connectSucceeds = true;
        fake->answerPings = false;
        view.clear();
        c.run();
        EXPECT_EQ(session.diagnoseOffer(), c.offer);
        EXPECT_EQ(view.diagnoseOffer, c.offer);
        if (!c.offer.isEmpty()) {
            // Offered once, after the disconnected reset.
            EXPECT_EQ(view.count("diagnose "), 1);
            EXPECT_EQ(view.log.last(), "diagnose " + c.offer);
            EXPECT_EQ(view.status, "Disconnected by OCX");
        }
        // Whatever came before, the next port that opens withdraws the offer.
        fake->connectSucceeds = true;
        session.Connect(LinkSession::kButtonConnectTicks);
        EXPECT_EQ(session.diagnoseOffer(), "");
        EXPECT_EQ(view.diagnoseOffer, "");
        EXPECT_EQ(view.count("diagnose "), c.offer.isEmpty() ? 0 : 2);
        fake->answerPings = true; // established: a later Disconnect is no failed Connect
        Tick(2);
        ASSERT_TRUE(device.LinkEstablished);
    }
}

// The offer follows the failures: another port failing is offered in its
// place, and it stays while the user does something else.
TEST_F(Session, TheOfferFollowsTheLastFailedConnect) {
    fake->connectSucceeds = false;
    session.Connect(LinkSession::kButtonConnectTicks);
    EXPECT_EQ(view.diagnoseOffer, "COM2");
    Tick(30);
    EXPECT_EQ(view.diagnoseOffer, "COM2");
    device.ComPortNumber = 4;
    session.Connect(LinkSession::kMenuConnectTicks);
    EXPECT_EQ(view.diagnoseOffer, "COM4");
    EXPECT_EQ(view.count("diagnose "), 2);
    // The same port failing again changes nothing shown.
    session.Connect(LinkSession::kMenuConnectTicks);
    EXPECT_EQ(view.count("diagnose "), 2);
}

} // namespace
} // namespace vcfg::test

namespace vcfg::test {
namespace {

// While the session waits for an unplugged adapter, a hot-plug notice that
// names its path is looked at now, with no tick at all; other notices, and
// a notice for a path that is not there (yet), leave the waiting to the tick.
TEST_F(Session, AHotplugNoticeForTheWatchedPathConnectsAtOnce) {
    AdapterPath adapter("usb-Vantor-if00-port0");
    ASSERT_TRUE(adapter.dir.isValid());
    const QString& node = adapter.node;
    struct Case {
        const char* name;
        hotplug::Event event;
        bool nodeBack; // the path exists when the notice comes
        bool connects;
    };
    const Case cases[] = {
        {"added, the watched path among its links",
         {"add", "/dev/ttyUSB3", {"/dev/serial/by-path/x", node}},
         true,
         true},
        {"added, the watched path is the node", {"add", node, {}}, true, true},
        {"another adapter added", {"add", "/dev/ttyUSB4", {"/dev/serial/by-id/other"}}, true, false},
        {"a change of the watched node", {"change", "/dev/ttyUSB3", {node}}, true, false},
        {"named, but the path is not there", {"add", "/dev/ttyUSB3", {node}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile n(node);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.close();
        Establish();
        ASSERT_TRUE(QFile::remove(node));
        fake->fire(ev::Disconnect);
        ASSERT_TRUE(session.awaitingReplug());
        fake->clearCalls();
        if (c.nodeBack) {
            ASSERT_TRUE(n.open(QIODevice::WriteOnly));
            n.close();
        }
        session.OnHotplug(c.event);
        EXPECT_EQ(fake->count(disp::Connect), c.connects ? 1 : 0);
        EXPECT_EQ(session.awaitingReplug(), !c.connects);
        if (c.connects) {
            EXPECT_EQ(view.portText, "The adapter is back; connecting again");
        }
        // Whatever the notice did, the tick still finds a path that is back.
        if (!c.nodeBack) {
            ASSERT_TRUE(n.open(QIODevice::WriteOnly));
            n.close();
        }
        Tick(10);
        EXPECT_EQ(fake->count(disp::Connect), 1);
        fake->answerPings = true;
        Tick(2);
        ASSERT_TRUE(device.LinkEstablished);
        QFile::remove(node);
    }
    // Not waiting: a notice changes nothing.
    fake->clearCalls();
    session.OnHotplug({"add", "/dev/ttyUSB3", {node}});
    EXPECT_TRUE(fake->calls.empty());
}

} // namespace
} // namespace vcfg::test
