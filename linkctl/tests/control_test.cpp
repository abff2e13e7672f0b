// The control through its automation surface, over a serial backend that
// fails any step on request: connection, puts, reports, whole-device
// commands, and the order of events and messages in every failure.
#include "fakes.h"

#include "host/persist.h"
#include "linkctl/control.h"
#include "linkctl/link_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace linkctl;
using namespace linkctl::testing;
using host::InvokeKind;
using host::Variant;
using Log = std::vector<std::string>;

namespace {

// Fixture for one control whose host and serial port are both fakes. The fake backend records the
// steps and bytes it is given and fails the steps listed in failures; the recorder logs events and
// messages as strings in the order they arrive, which is what the tests compare.
class Control : public ::testing::Test {
protected:
    // Port, flag and settings are shared by all instances and outlive any one of them, so they are
    // reset before each test. Site and event sink are the same recorder, which puts messages and
    // events into one log.
    void SetUp() override {
        ResetSharedState();
        SetSerialBackend(&fake);
        ctrl = std::make_unique<CQZ5ParserCtrl>();
        ctrl->SetSite(&host);
        ctrl->Advise(&host);
    }
    // The control goes first, while the fake is still installed, because destroying it closes the
    // shared port through the backend. The backend pointer is cleared last so that it does not
    // point at a fake that is gone.
    void TearDown() override {
        ctrl.reset();
        ResetSharedState();
        SetSerialBackend(nullptr);
    }

    // Calls by dispatch number, as a host would. A call that returns an error fails the test here;
    // a serial failure is not such an error and shows only in the log and the flag.
    host::InvokeResult invoke(host::DispId id, InvokeKind kind, std::vector<Variant> args = {}) {
        auto r = ctrl->Invoke(id, kind, args);
        EXPECT_TRUE(r.ok()) << r.error;
        return r;
    }
    void call(host::DispId id) { invoke(id, InvokeKind::Method); }
    void put(host::DispId id, std::int32_t channel, Variant v) { invoke(id, InvokeKind::Put, {Variant(channel), v}); }
    Variant get(host::DispId id, std::int32_t channel) { return invoke(id, InvokeKind::Get, {Variant(channel)}).value; }
    bool connected() { return invoke(dispid::Connected, InvokeKind::Get).value.toBool(); }

    // Connects and forgets what that did.
    void connectCleanly() {
        // Leaves the control connected with an empty log and the modified flag cleared, so a test
        // sees only its own effects. It does not touch fake.failures or fake.written, so a loop
        // over cases has to clear those itself.
        host.log.clear();
        call(dispid::Connect);
        ASSERT_EQ(host.log, Log{"Connect()"});
        host.log.clear();
        fake.steps.clear();
        host.modified = 0;
        ctrl->SetModifiedFlag(false);
    }
    void receive(std::initializer_list<std::string> chunks) { fake.incoming.insert(fake.incoming.end(), chunks); }

    // Both fakes are declared before ctrl, so they are destroyed after it and remain valid for
    // calls made while it shuts down.
    FakeBackend fake;
    Recorder host;
    std::unique_ptr<CQZ5ParserCtrl> ctrl;
};

// ---- Connect ---------------------------------------------------------------

TEST_F(Control, ConnectOpensThePortWithTheFixedLineSettings) {
    invoke(dispid::SetSerialPortNumber, InvokeKind::Method, {Variant(std::int32_t{3})});
    invoke(dispid::SetSerialPortName, InvokeKind::Method, {Variant(u"COM9")}); // accepted and ignored
    call(dispid::Connect);

    // The number alone selects the port: 3 opens COM3, and the name COM9 has no effect.
    EXPECT_EQ(fake.opened, std::vector<std::string>{"COM3"});
    // Input that waited in the port is dropped once the port is set up.
    EXPECT_EQ(fake.steps, (std::vector<Step>{Step::Holders, Step::Open, Step::Queues, Step::Build, Step::Apply,
                                             Step::Timeouts, Step::DiscardInput}));
    EXPECT_EQ(fake.queueIn, 65536u);
    EXPECT_EQ(fake.queueOut, 65536u);
    LineSettings want;
    want.baudRate = 115200;
    want.parity = 'N';
    want.dataBits = 8;
    want.stopBits = 10;
    want.binary = true;
    want.parityCheck = true;
    want.outxCtsFlow = true;
    want.outxDsrFlow = false;
    want.dtr = LineSettings::Dtr::Disable;
    want.rts = LineSettings::Rts::Handshake;
    EXPECT_EQ(fake.applied, want);
    EXPECT_EQ(fake.timeouts, (Timeouts{0xFFFFFFFFu, 0, 0, 10, 10}));
    EXPECT_EQ(fake.written, ""); // opening is the whole of it
    EXPECT_EQ(host.log, Log{"Connect()"});
    EXPECT_TRUE(connected());
}

// Takes Connect through failures from the open onward. Disconnect is raised before the message,
// connected ends false, and no later step is attempted. Only access denied reads as a port in use;
// the other two open errors both read as an invalid port.
TEST_F(Control, EachConnectStepFailsWithItsOwnMessageAfterDisconnect) {
    struct Case {
        const char* name;
        Step step;
        int code;
        const char* message;
        // After a failed open nothing is held, but a failure in a later step leaves the opened
        // port held even though the control counts as not connected.
        bool portHeld;
    };
    const Case cases[] = {
        {"port in use", Step::Open, syserr::AccessDenied, "Selected COM Port Already In Use.", false},
        {"no such port", Step::Open, syserr::FileNotFound, "Invalid COM Port Selected.", false},
        {"no permission is not in use", Step::Open, syserr::PrivilegeNotHeld, "Invalid COM Port Selected.", false},
        {"queue sizes", Step::Queues, 87, "SetupComm() error 87", true},
        {"building the line settings", Step::Build, 87, "BuildCommDCB() error 87", true},
        {"applying the line settings", Step::Apply, 31, "SetCommState failed (31)", true},
        {"applying the time-outs", Step::Timeouts, 1117, "SetCommTimeouts failed (1117)", true},
        {"discarding stale input", Step::DiscardInput, 1117, "PurgeComm() error 1117", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.failures = {{c.step, c.code}};
        fake.steps.clear();
        host.log.clear();
        call(dispid::Connect);
        EXPECT_EQ(host.log, (Log{"Disconnect()", std::string("message: ") + c.message}));
        EXPECT_FALSE(connected());
        EXPECT_EQ(SharedPortHeld(), c.portHeld);
        EXPECT_EQ(fake.steps.back(), c.step); // nothing after the failing step
        // Without the reset, a port still held from this case would make the next Connect begin by
        // closing it.
        ResetSharedState();
        SetSerialBackend(&fake);
    }
}

// Before opening, Connect asks who holds the port and refuses if another program does. A failed
// look-up is ignored, so a system that cannot answer does not block the connection.
TEST_F(Control, ConnectRefusesAPortAnotherProgramHasOpen) {
    struct Case {
        const char* name;
        std::vector<PortHolder> holders;
        int lookupFails;
        Log log;
    };
    const Case cases[] = {
        {"another program has it open",
         {{4242, "minicom"}},
         0,
         {"Disconnect()", "message: Selected COM Port Already In Use."}},
        {"nobody else has it open", {}, 0, {"Connect()"}},
        // Without a verdict from the look-up the open decides.
        {"the look-up fails", {}, syserr::GenFailure, {"Connect()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        SetSerialBackend(&fake);
        fake.holders = c.holders;
        fake.failures.clear();
        if (c.lookupFails) fake.failures[Step::Holders] = c.lookupFails;
        fake.opened.clear();
        host.log.clear();
        call(dispid::Connect);
        EXPECT_EQ(host.log, c.log);
        // Refused before opening: the other program's line is not disturbed.
        EXPECT_EQ(fake.opened.empty(), !c.holders.empty());
    }
}

TEST_F(Control, ConnectWithPortNumberZeroIsAnInvalidPort) {
    // The platform backend finds no device for COM0.
    SetSerialBackend(nullptr);
    // Zero is accepted without complaint when set; the error appears only at Connect, with the
    // same message as for a port that does not exist.
    invoke(dispid::SetSerialPortNumber, InvokeKind::Method, {Variant(std::int32_t{0})});
    call(dispid::Connect);
    EXPECT_EQ(host.log, (Log{"Disconnect()", "message: Invalid COM Port Selected."}));
    EXPECT_FALSE(connected());
}

// A second Connect closes the held port first and reopens it. The host sees only another Connect
// event, since the gap is not reported as a lost connection.
TEST_F(Control, ConnectWhileConnectedReopensWithoutDisconnect) {
    connectCleanly();
    call(dispid::Connect);
    EXPECT_EQ(host.log, Log{"Connect()"});
    EXPECT_EQ(fake.steps.front(), Step::Close);
    EXPECT_EQ(fake.closes, 1);
}

// When the old port cannot be closed, Disconnect is raised but the procedure goes on to open, so
// the log shows both events and the control ends up connected.
TEST_F(Control, ConnectGoesOnWhenClosingTheOldPortFails) {
    connectCleanly();
    fake.failures = {{Step::Close, 31}};
    call(dispid::Connect);
    EXPECT_EQ(host.log, (Log{"Disconnect()", "Connect()"}));
    EXPECT_TRUE(connected());
}

TEST_F(Control, ConnectDropsALineCutOffWithTheOldConnection) {
    connectCleanly();
    receive({"QZ5 3,4,1"});
    call(dispid::ParseCommands);
    // An unfinished line is kept between calls so that its end can arrive later. A reconnect has
    // to drop it, because the rest of it is lost with the old connection.
    EXPECT_EQ(PendingLine(), "QZ5 3,4,1");
    call(dispid::Connect);
    host.log.clear();
    // Glued together these would read as length 16 of channel 3.
    receive({"6\r\nQZ5 3,5,2\r\n"});
    call(dispid::ParseCommands);
    EXPECT_EQ(host.log, Log{"StorageType(2, 3)"});
    EXPECT_EQ(get(dispid::Length, 3), Variant(std::int32_t{0}));
}

// ---- ClosePort and PingIt ----------------------------------------------------

TEST_F(Control, ClosePortKeepsConnectedUntilTheNextWriteFails) {
    connectCleanly();
    call(dispid::ClosePort);
    // Connected is a flag and not a look at the port. Closing leaves it set, and only when the
    // ping finds no handle is it cleared, with the event and the message.
    EXPECT_TRUE(connected());
    EXPECT_TRUE(host.log.empty());
    call(dispid::PingIt);
    EXPECT_EQ(host.log, (Log{"Disconnect()", "message: PingIt: Invalid Handle"}));
    EXPECT_FALSE(connected());
}

// A close that fails here clears the flag without an event, unlike the failed close inside
// Connect, which raises Disconnect.
TEST_F(Control, AFailedCloseClearsConnectedSilently) {
    connectCleanly();
    fake.failures = {{Step::Close, 31}};
    call(dispid::ClosePort);
    EXPECT_FALSE(connected());
    EXPECT_TRUE(host.log.empty());
}

// Before any connection PingIt writes nothing and shows no message, unlike the whole-device
// commands, which go on and report the missing port.
TEST_F(Control, PingItWritesThePingOnlyWhileConnected) {
    call(dispid::PingIt);
    EXPECT_EQ(fake.written, "");
    EXPECT_TRUE(host.log.empty());
    connectCleanly();
    call(dispid::PingIt);
    EXPECT_EQ(fake.written, "QZ5 0,5\r\n");
    EXPECT_TRUE(host.log.empty());
    EXPECT_FALSE(ctrl->IsModified());
}

// The line never takes what a write queues (CTS held off). Whatever of the
// line went into the queue is taken back, so a write reported as failed is
// not sent once the device takes its queue again, and no half line is glued
// to the next one.
TEST_F(Control, AWriteThatTimesOutLeavesNothingToBeSentLater) {
    const std::string putFailed = "message: SetLength Connect Error. Check COMM Port Settings.\n";
    struct Case {
        const char* name;
        // How many characters of the line the queue accepts. The put sends QZ5 2,4,7 and its line
        // end, 11 characters, so a room of 5 takes QZ5 2 and then stalls; npos takes all of it,
        // but nothing leaves the queue.
        std::size_t room;
        host::DispId action;
        Log log;
        bool stillConnected;
    };
    const Case cases[] = {
        {"a put, nothing of it queued", 0, dispid::Length, {"Disconnect()", putFailed}, false},
        {"a put, half its line queued", 5, dispid::Length, {"Disconnect()", putFailed}, false},
        {"a put, its whole line queued", std::string::npos, dispid::Length, {"Disconnect()", putFailed}, false},
        {"a ping, half queued, stays silent", 4, dispid::PingIt, {}, true},
        {"a ping, wholly queued, stays silent", std::string::npos, dispid::PingIt, {}, true},
        {"a whole-device command",
         std::string::npos,
         dispid::ReadCurrentSettings,
         {"message: ReadCurrentSettings: Connect Error. Make Sure your Device is Powered Up and Serial Cable Is "
          "Connected",
          "Disconnect()"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lets the line take data again while connecting, because the previous case left it
        // blocked.
        fake.drains = true;
        connectCleanly();
        fake.written.clear();
        fake.drains = false;
        fake.room = c.room;
        if (c.action == dispid::Length) put(dispid::Length, 2, Variant(std::int32_t{7}));
        else call(c.action);
        EXPECT_EQ(host.log, c.log);
        EXPECT_EQ(connected(), c.stillConnected);
        EXPECT_EQ(fake.queued, "");

        fake.drains = true;
        // Once the device accepts data again, a leftover would be sent ahead of the new put, so
        // finding exactly one line proves there is none. The put goes out even where the flag is
        // already false, because the port is still held.
        fake.letGo();
        put(dispid::Length, 2, Variant(std::int32_t{8}));
        EXPECT_EQ(fake.written, "QZ5 2,4,8\r\n");
    }
}

// The order of event and message depends on the error: an invalid handle raises Disconnect first,
// the other error shows its message first, and a time-out does neither and leaves the connection
// up.
TEST_F(Control, PingItFailuresByErrorCode) {
    struct Case {
        const char* name;
        int code;
        Log log;
        bool stillConnected;
    };
    const Case cases[] = {
        {"invalid handle", syserr::InvalidHandle, {"Disconnect()", "message: PingIt: Invalid Handle"}, false},
        {"time-out is silent", syserr::SemTimeout, {}, true},
        {"other error: message first",
         syserr::IoDevice,
         {"message: PingIt: Connect Error 1117: Check Serial Connection!", "Disconnect()"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.failures.clear();
        connectCleanly();
        fake.failures = {{Step::Write, c.code}};
        call(dispid::PingIt);
        EXPECT_EQ(host.log, c.log);
        EXPECT_EQ(connected(), c.stillConnected);
        // A failed ping marks the control modified, even the silent time-out, whereas a successful
        // one does not.
        EXPECT_TRUE(ctrl->IsModified());
    }
}

// ---- whole-device commands -----------------------------------------------------

TEST_F(Control, WholeDeviceCommandsWriteTheirLineAndNothingElse) {
    connectCleanly();
    call(dispid::ReadCurrentSettings);
    call(dispid::SaveCurrentSettings);
    call(dispid::RestoreSavedSettings);
    // Read sends QZ5 0,1, save sends QZ5 0,0, and restore sends the bare word reset, without the
    // QZ5 head. Success gives no event or message.
    EXPECT_EQ(fake.written, "QZ5 0,1\r\nQZ5 0,0\r\nreset\r\n");
    EXPECT_TRUE(host.log.empty());
    EXPECT_FALSE(ctrl->IsModified());
}

// Read shows its message before raising Disconnect, while restore and save raise Disconnect first.
// Hosts can see that order, so it is checked for each error code. Unlike with a ping, a time-out
// here is reported and clears the connection.
TEST_F(Control, WholeDeviceCommandFailuresByErrorCodeAndOrder) {
    struct Case {
        const char* name;
        host::DispId method;
        int code;
        Log log;
    };
    const Case cases[] = {
        {"read, no port",
         dispid::ReadCurrentSettings,
         syserr::InvalidHandle,
         {"message: ReadCurrentSettings: Please Select A valid COM Port Before Choosing This Menu Item",
          "Disconnect()"}},
        {"read, time-out",
         dispid::ReadCurrentSettings,
         syserr::SemTimeout,
         {"message: ReadCurrentSettings: Connect Error. Make Sure your Device is Powered Up and Serial Cable Is "
          "Connected",
          "Disconnect()"}},
        {"read, other",
         dispid::ReadCurrentSettings,
         31,
         {"message: ReadCurrentSettings: Connect Error 31: Check Serial Cable!", "Disconnect()"}},
        {"restore, no port",
         dispid::RestoreSavedSettings,
         syserr::InvalidHandle,
         {"Disconnect()", "message: RestoreSavedSettings: Please Select A COM Port Before Choosing This Menu Item"}},
        {"restore, time-out",
         dispid::RestoreSavedSettings,
         syserr::SemTimeout,
         {"Disconnect()", "message: RestoreSavedSettings: Connect Error. Make Sure your Device is Powered Up and "
                          "Serial Cable Is Connected"}},
        {"restore, other",
         dispid::RestoreSavedSettings,
         1117,
         {"Disconnect()", "message: RestoreSavedSettings: Connect Error 1117: Check Serial Cable!"}},
        {"save, no port",
         dispid::SaveCurrentSettings,
         syserr::InvalidHandle,
         {"Disconnect()", "message: SaveCurrentSettings: Please Select A COM Port Before Choosing This Menu Item"}},
        {"save, time-out",
         dispid::SaveCurrentSettings,
         syserr::SemTimeout,
         {"Disconnect()", "message: SaveCurrentSettings: Connect Error. Make Sure your Device is Powered Up and Serial "
                          "Cable Is Connected"}},
        {"save, other",
         dispid::SaveCurrentSettings,
         5,
         {"Disconnect()", "message: SaveCurrentSettings: Connect Error 5: Check Serial Cable!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.failures.clear();
        connectCleanly();
        fake.failures = {{Step::Write, c.code}};
        call(c.method);
        EXPECT_EQ(host.log, c.log);
        EXPECT_FALSE(connected());
        EXPECT_TRUE(SharedPortHeld()); // a failed write does not close the port
    }
}

// No failure is set up in the fake: the invalid handle comes from the control holding no port at
// all, and it is reported like one returned by a write.
TEST_F(Control, WholeDeviceCommandsBeforeAnyConnectUseTheRealInvalidHandle) {
    call(dispid::SaveCurrentSettings);
    EXPECT_EQ(host.log, (Log{"Disconnect()",
                             "message: SaveCurrentSettings: Please Select A COM Port Before Choosing This Menu Item"}));
}

// ---- indexed properties ----------------------------------------------------------

TEST_F(Control, EveryPutStoresAndSendsItsCommandLine) {
    struct Case {
        host::DispId id;
        std::int32_t channel;
        Variant value;
        const char* line;
    };
    // A line is the head QZ5, then channel, code and value parted by commas, then CR LF. Text is
    // passed on unaltered, including a leading blank and commas, so a comma does not end the
    // value. Floats are written with six decimals: 0.25 becomes 0.250000.
    const Case cases[] = {
        {dispid::SourceChannel, 1, Variant(std::int32_t{4}), "QZ5 1,0,4\r\n"},
        {dispid::Message, 2, Variant(u"7DF 02 01 0C"), "QZ5 2,1,7DF 02 01 0C\r\n"},
        {dispid::Filter, 3, Variant(u"7E8 41 0C"), "QZ5 3,2,7E8 41 0C\r\n"},
        {dispid::Length, 3, Variant(std::int32_t{16}), "QZ5 3,4,16\r\n"},
        {dispid::StorageType, 4, Variant(std::int32_t{2}), "QZ5 4,5,2\r\n"},
        {dispid::OutputScale, 5, Variant(u"0.25"), "QZ5 5,6,0.25\r\n"},
        {dispid::OutputOffset, 5, Variant(std::int32_t{-2500}), "QZ5 5,7,-2500\r\n"},
        {dispid::DisplayScale, 6, Variant(u"1.5"), "QZ5 6,8,1.5\r\n"},
        {dispid::DisplayOffset, 16, Variant(std::int32_t{0}), "QZ5 16,9,0\r\n"},
        {dispid::Options, 7, Variant(std::int32_t{1}), "QZ5 7,12,1\r\n"},
        {dispid::OutputType, 8, Variant(std::int32_t{8}), "QZ5 8,13,8\r\n"},
        {dispid::OutputMode, 9, Variant(std::int32_t{3}), "QZ5 9,14,3\r\n"},
        {dispid::AuxValue, 10, Variant(std::int32_t{-1}), "QZ5 10,15,-1\r\n"},
        {dispid::DefaultValue, 11, Variant(std::int32_t{5000000}), "QZ5 11,16,5000000\r\n"},
        {dispid::Timeout, 12, Variant(std::int32_t{250}), "QZ5 12,17,250\r\n"},
        {dispid::Comments, 13, Variant(u" left, rear"), "QZ5 13,18, left, rear\r\n"},
        {dispid::mName, 2, Variant(u"Oil"), "QZ5 2,11,Oil\r\n"},
        {dispid::mIndex, 14, Variant(std::int32_t{24}), "QZ5 14,3,24\r\n"},
        {dispid::UpdateRate, 4, Variant(20.0f), "QZ5 4,10,20.000000\r\n"},
        {dispid::UpdateRate, 1, Variant(0.25f), "QZ5 1,10,0.250000\r\n"},
    };
    connectCleanly();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fake.written.clear();
        put(c.id, c.channel, c.value);
        EXPECT_EQ(fake.written, c.line);
        EXPECT_EQ(get(c.id, c.channel), c.value); // stored at once, before any echo
    }
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(ctrl->IsModified());
}

// The put stores 16 at once, then the device answers 15. The report wins and raises an event, so
// the stored setting ends up as what the device says it has.
TEST_F(Control, TheEchoOverwritesWhatWasPut) {
    connectCleanly();
    put(dispid::Length, 3, Variant(std::int32_t{16}));
    receive({"QZ5 3,4,15\r\n"});
    call(dispid::ParseCommands);
    EXPECT_EQ(get(dispid::Length, 3), Variant(std::int32_t{15}));
    EXPECT_EQ(host.log, Log{"Length(15, 3)"});
}

TEST_F(Control, AFailedPutKeepsTheValueAndReportsEachFailure) {
    // No port held: every write fails with invalid handle.
    for (int i = 0; i < 3; ++i) put(dispid::OutputOffset, 5, Variant(std::int32_t{100 + i}));
    const std::string message = "message: SetOutputOffset Connect Error. Check COMM Port Settings.\n";
    // Each failed put raises its own event and message, not just the first one. The last value,
    // 102, is kept although the device never got it.
    EXPECT_EQ(host.log, (Log{"Disconnect()", message, "Disconnect()", message, "Disconnect()", message}));
    EXPECT_EQ(get(dispid::OutputOffset, 5), Variant(std::int32_t{102}));
    EXPECT_TRUE(ctrl->IsModified());
}

TEST_F(Control, EveryPutFailureShowsItsRowsMessage) {
    struct Case {
        host::DispId id;
        Variant value;
        const char* message;
    };
    const Case cases[] = {
        {dispid::SourceChannel, Variant(std::int32_t{1}), "SetSourceChannel"},
        {dispid::Message, Variant(u"x"), "SetMessage"},
        {dispid::Filter, Variant(u"x"), "SetFilter"},
        {dispid::Length, Variant(std::int32_t{1}), "SetLength"},
        {dispid::StorageType, Variant(std::int32_t{1}), "SetStorageType"},
        {dispid::OutputScale, Variant(u"1"), "SetOutputScale"},
        {dispid::OutputOffset, Variant(std::int32_t{1}), "SetOutputOffset"},
        {dispid::DisplayScale, Variant(u"1"), "SetDisplayScale"},
        {dispid::DisplayOffset, Variant(std::int32_t{1}), "SetDisplayOffset"},
        {dispid::Options, Variant(std::int32_t{1}), "SetOptions"},
        {dispid::OutputType, Variant(std::int32_t{1}), "SetOutputType"},
        {dispid::OutputMode, Variant(std::int32_t{1}), "SetOutputMode"},
        {dispid::AuxValue, Variant(std::int32_t{1}), "SetAuxValue"},
        {dispid::DefaultValue, Variant(std::int32_t{1}), "SetDefaultValue"},
        {dispid::Timeout, Variant(std::int32_t{1}), "SetTimeout"},
        {dispid::Comments, Variant(u"x"), "SetComments"},
        {dispid::mName, Variant(u"x"), "SetMName"},
        {dispid::mIndex, Variant(std::int32_t{1}), "SetMIndex"},
        {dispid::UpdateRate, Variant(1.0f), "SetUpdateRate"},
    };
    connectCleanly();
    fake.failures = {{Step::Write, 31}}; // the code is not looked at
    // Later rows raise Disconnect again although the first failure has already ended the
    // connection, since a put tries to write whatever the flag says.
    for (const auto& c : cases) {
        host.log.clear();
        put(c.id, 1, c.value);
        EXPECT_EQ(host.log, (Log{"Disconnect()",
                                 std::string("message: ") + c.message + " Connect Error. Check COMM Port Settings.\n"}))
            << c.message;
    }
}

// Hosts that bind events by parameter name see the names the interface has
// always declared; the setting's name is the default, these rows are not.
TEST(ControlSurface, EventParametersKeepTheirDeclaredNames) {
    struct Case {
        const char* event;
        std::vector<std::string> params;
    };
    // clang-format off
    const Case cases[] = {
        {"Name",          {"NameString", "ChannelNumber"}},
        {"SourceChannel", {"Source_Channel", "channel"}},
        {"Index",         {"Index", "channel"}},
        {"UpdateRate",    {"UpdateRate", "channel"}},
        {"Channel",       {"channel"}},
        {"FirmwareRevision", {"version"}},
        {"Connect",       {}},
    };
    // clang-format on
    const host::TypeInfo& info = CQZ5ParserCtrl::TypeInfoOf();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        const auto e = std::find_if(info.events.begin(), info.events.end(),
                                    [&](const host::EventInfo& x) { return x.name == c.event; });
        ASSERT_NE(e, info.events.end());
        std::vector<std::string> names;
        for (const host::ParamInfo& p : e->params) names.push_back(p.name);
        EXPECT_EQ(names, c.params);
    }
}

// A put to Value changes only the local copy and marks the control modified; no line goes out. The
// next report overwrites it.
TEST_F(Control, ValuePutIsKeptButNeverSent) {
    connectCleanly();
    put(dispid::Value, 7, Variant(std::int32_t{5}));
    EXPECT_EQ(fake.written, "");
    EXPECT_EQ(get(dispid::Value, 7), Variant(std::int32_t{5}));
    EXPECT_TRUE(ctrl->IsModified());
    receive({"QZ5 7,100,9\r\n"});
    call(dispid::ParseCommands);
    EXPECT_EQ(get(dispid::Value, 7), Variant(std::int32_t{9}));
}

// A channel with no report yet reads as the empty value of its type: 0 for integers and the float,
// empty text for names. Reading needs no connection.
TEST_F(Control, NeverReportedChannelsReadAsZero) {
    EXPECT_EQ(get(dispid::Length, 9), Variant(std::int32_t{0}));
    EXPECT_EQ(get(dispid::UpdateRate, 9), Variant(0.0f));
    EXPECT_EQ(get(dispid::mName, 9), Variant(u""));
}

// The store covers indexes 0 to 24. Outside it a put is dropped without error, message or sent
// line, and a get yields zero or empty text, so a host that loops too far gets no failure.
TEST_F(Control, IndexesOutsideTheStoreTouchNothing) {
    connectCleanly();
    struct Case {
        const char* name;
        host::DispId id;
        std::int32_t channel;
        Variant value;
        Variant read;
    };
    const Case cases[] = {
        {"one past the store", dispid::Length, 25, Variant(std::int32_t{7}), Variant(std::int32_t{0})},
        {"negative", dispid::mName, -1, Variant(u"x"), Variant(u"")},
        {"far out", dispid::Comments, 1000000, Variant(u"x"), Variant(u"")},
        {"short index, negative", dispid::UpdateRate, -3, Variant(2.0f), Variant(0.0f)},
        {"short index, too large", dispid::Value, 25, Variant(std::int32_t{7}), Variant(std::int32_t{0})},
    };
    for (const auto& c : cases) {
        put(c.id, c.channel, c.value);
        EXPECT_EQ(get(c.id, c.channel), c.read) << c.name;
    }
    EXPECT_EQ(fake.written, ""); // a put there sends nothing
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(connected());
}

TEST_F(Control, ChannelZeroHasAnEntryAndAPutThereIsSent) {
    connectCleanly();
    // Channel 0 can be written through the property and the line goes out, although a report for
    // channel 0 is taken as coming from the device itself and is not stored there.
    put(dispid::Length, 0, Variant(std::int32_t{16}));
    EXPECT_EQ(fake.written, "QZ5 0,4,16\r\n");
    EXPECT_EQ(get(dispid::Length, 0), Variant(std::int32_t{16}));
}

TEST_F(Control, TextPutsAreOneLineAndStoredAsSent) {
    connectCleanly();
    // A line end inside the text must not become a second command ("reset").
    put(dispid::Comments, 1, Variant(u"a\r\nreset"));
    // CR and LF are each replaced by one blank, so the text keeps its length and the stored copy
    // equals what was sent.
    EXPECT_EQ(fake.written, "QZ5 1,18,a  reset\r\n");
    EXPECT_EQ(get(dispid::Comments, 1), Variant(u"a  reset"));

    fake.written.clear();
    put(dispid::Comments, 16, Variant(std::u16string(300, u'x')));
    // The head QZ5 16,18, takes 10 characters, which leaves 240 of the 250 for text; with CR and
    // LF the line comes to 252.
    EXPECT_EQ(fake.written.size(), 252u);
    EXPECT_EQ(get(dispid::Comments, 16), Variant(std::u16string(240, u'x')));
}

// The longest text a put stores and sends is the longest whose echo (the
// same line back from the device) the reader keeps whole: 250 characters
// less the line's head "QZ5 <channel>,<code>,".
TEST_F(Control, TextsAroundTheLongestComeBackFromTheEchoAsStored) {
    struct Case {
        const char* name;
        host::DispId id;
        std::int32_t channel;
        std::size_t length;
        // The length left after cutting: the head QZ5 2,11, is 9 characters long, so a name can
        // keep 241, and QZ5 2,1, with 8 leaves 242 for a message.
        std::size_t kept;
    };
    const Case cases[] = {
        {"name, one under the longest", dispid::mName, 2, 240, 240},
        {"name, the longest (head QZ5 2,11,)", dispid::mName, 2, 241, 241},
        {"name, one over", dispid::mName, 2, 242, 241},
        {"message, the longest (head QZ5 2,1,)", dispid::Message, 2, 242, 242},
        {"message, as long as a command line once allowed", dispid::Message, 2, 245, 242},
        {"message, as long as a report line", dispid::Message, 2, 250, 242},
        {"comments of channel 16, the longest (head QZ5 16,18,)", dispid::Comments, 16, 240, 240},
        {"comments of channel 16, far over", dispid::Comments, 16, 300, 240},
    };
    connectCleanly();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text(c.length, u'a');
        // Puts a running digit at every tenth place, so a text cut or shifted at the wrong spot
        // differs from the expected one. Position 120 holds 2, for example: 120 / 10 = 12 and 12 %
        // 10 = 2.
        for (std::size_t i = 0; i < text.size(); i += 10) text[i] = u'0' + static_cast<char16_t>(i / 10 % 10);
        const Variant stored(text.substr(0, c.kept));
        fake.written.clear();
        host.log.clear();
        put(c.id, c.channel, Variant(text));
        EXPECT_EQ(get(c.id, c.channel), stored);
        ASSERT_LE(fake.written.size(), 255u);

        receive({fake.written}); // the device reports back what it got
        call(dispid::ParseCommands);
        // Reading again after the echo matters: a text too long for the reader would come back
        // shortened and replace the stored one.
        EXPECT_EQ(get(c.id, c.channel), stored);
        ASSERT_EQ(host.log.size(), 1u);
        EXPECT_NE(host.log[0].find("\"" + host::ToUtf8(stored.toText()) + "\""), std::string::npos);
    }
}

TEST_F(Control, TextsTravelAsWindows1252) {
    connectCleanly();
    // The accented e becomes byte E9 and the euro sign byte 80. The last character has no place in
    // Windows-1252 and becomes a question mark, in the stored copy as well as on the wire.
    put(dispid::mName, 2, Variant(u"Caf\u00e9 \u20ac\u6f22"));
    EXPECT_EQ(fake.written, "QZ5 2,11,Caf\xe9 \x80?\r\n");
    EXPECT_EQ(get(dispid::mName, 2), Variant(u"Caf\u00e9 \u20ac?"));
    // The literal is split so that the C is not read as a further digit of the hex escape.
    receive({"QZ5 3,18,\xb0"
             "C\r\n"});
    call(dispid::ParseCommands);
    EXPECT_EQ(host.log, Log{"Comments(\"\u00b0C\", 3)"});
}

// ---- ParseCommands ----------------------------------------------------------------

TEST_F(Control, ReportsBecomeStoredSettingsAndEvents) {
    connectCleanly();
    // Mixes accepted lines with ones that must be passed over: a line that does not begin with
    // QZ5, the codes 19 and 99, device code 1, and channel 25, which is outside the store. An
    // empty name becomes a fixed text, an empty comment raises no event, and an unreadable rate
    // counts as 0.
    receive({"QZ5 1,4,8\r\nQZ5 1,5,2\r\n",
             "QZ5 0,5,2.10\r\n!QZ5 2,4,16\r\nQZ5 5,11,\r\nQZ5 5,18,\r\nQZ5 5,10,2.5\r\nQZ5 6,10,x\r\n",
             "QZ5 5,19,7\r\nQZ5 5,99,7\r\nQZ5 0,1\r\nQZ5 25,4,1\r\nQZ5 1,4,8\r\n"});
    call(dispid::ParseCommands);
    // The last report repeats the first and still raises Length again, so events follow reports
    // and not changes of value.
    EXPECT_EQ(host.log,
              (Log{"Length(8, 1)", "StorageType(2, 1)", "FirmwareRevision(\"2.10\")",
                   "Name(\"Uninitialized Output\", 5)", "UpdateRate(2.5, 5)", "UpdateRate(0, 6)", "Length(8, 1)"}));
    EXPECT_EQ(get(dispid::mName, 5), Variant(u"Uninitialized Output"));
    EXPECT_EQ(get(dispid::Comments, 5), Variant(u""));
    EXPECT_EQ(get(dispid::UpdateRate, 5), Variant(2.5f));
    EXPECT_EQ(SharedStore().entry(0)->Length, 0); // channel 0 is the device, never stored
    EXPECT_TRUE(SharedStore().inUse(5));
    EXPECT_EQ(SharedStore().entry(5)->ChannelNumber, 5);
    EXPECT_FALSE(SharedStore().inUse(7));
}

TEST_F(Control, EveryEventCarriesValueThenChannel) {
    connectCleanly();
    receive({"QZ5 2,0,3\r\nQZ5 2,1,7DF\r\nQZ5 2,2,7E8\r\nQZ5 2,3,24\r\nQZ5 2,4,8\r\nQZ5 2,5,1\r\nQZ5 2,6,0.5\r\n"
             "QZ5 2,7,-10\r\nQZ5 2,8,2\r\nQZ5 2,9,4\r\nQZ5 2,10,10\r\nQZ5 2,11,Oil\r\nQZ5 2,12,1\r\nQZ5 2,13,8\r\n"
             "QZ5 2,14,2\r\nQZ5 2,15,6\r\nQZ5 2,16,500\r\nQZ5 2,17,250\r\nQZ5 2,18,rear\r\nQZ5 2,100,77\r\n"});
    call(dispid::ParseCommands);
    // The events appear in the order in which the lines arrive, one for each of the codes 0 to 18
    // and 100.
    EXPECT_EQ(host.log,
              (Log{"SourceChannel(3, 2)",    "Message(\"7DF\", 2)", "Filter(\"7E8\", 2)",      "Index(24, 2)",
                   "Length(8, 2)",           "StorageType(1, 2)",   "OutputScale(\"0.5\", 2)", "OutputOffset(-10, 2)",
                   "DisplayScale(\"2\", 2)", "DisplayOffset(4, 2)", "UpdateRate(10, 2)",       "Name(\"Oil\", 2)",
                   "Options(1, 2)",          "OutputType(8, 2)",    "OutputMode(2, 2)",        "AuxValue(6, 2)",
                   "DefaultValue(500, 2)",   "Timeout(250, 2)",     "Comments(\"rear\", 2)",   "Value(77, 2)"}));
    EXPECT_EQ(get(dispid::mIndex, 2), Variant(std::int32_t{24}));
    EXPECT_EQ(get(dispid::Timeout, 2), Variant(std::int32_t{250}));
    EXPECT_EQ(get(dispid::OutputScale, 2), Variant(u"0.5"));
}

TEST_F(Control, ALineSplitOverTwoCallsIsCompletedByTheSecond) {
    connectCleanly();
    // The first chunk ends in mid-number. Handled at once it would give length 1; only with the 6
    // and the line end from the second does it become 16.
    receive({"QZ5 2,4,1"});
    call(dispid::ParseCommands);
    EXPECT_TRUE(host.log.empty());
    receive({"6\r\n"});
    call(dispid::ParseCommands);
    EXPECT_EQ(host.log, Log{"Length(16, 2)"});
}

TEST_F(Control, LfJoinedReportsLoseTheSecond) {
    connectCleanly();
    // CR ends a line and LF alone does not, so both reports form one line. Its number is read as
    // 16 up to the LF, and the rest is lost.
    receive({"QZ5 2,4,16\nQZ5 2,5,1\r"});
    call(dispid::ParseCommands);
    EXPECT_EQ(host.log, Log{"Length(16, 2)"});
    EXPECT_EQ(get(dispid::StorageType, 2), Variant(std::int32_t{0}));
}

TEST_F(Control, HushDropsLiveValues) {
    connectCleanly();
    receive({"QZ5 5,100,512\r\n"});
    call(dispid::ParseCommands);
    // With Hush on, a live value is neither stored nor announced: 512 from before stays, and the 9
    // is dropped. Other reports, such as the length, pass as usual.
    invoke(dispid::Hush, InvokeKind::Put, {Variant(true)});
    EXPECT_TRUE(ctrl->IsModified());
    receive({"QZ5 5,100,9\r\nQZ5 5,4,1\r\n"});
    call(dispid::ParseCommands);
    EXPECT_EQ(host.log, (Log{"Value(512, 5)", "Length(1, 5)"}));
    EXPECT_EQ(get(dispid::Value, 5), Variant(std::int32_t{512}));
    EXPECT_EQ(invoke(dispid::Hush, InvokeKind::Get).value, Variant(true));
}

TEST_F(Control, ALongLineIsHandledAsItsFirst250Characters) {
    connectCleanly();
    // The head QZ5 3,18, is 9 characters long, so of the 291 characters of text only 241 fit into
    // the 250 kept.
    receive({"QZ5 3,18," + std::string(291, 'x') + "\r\n"});
    call(dispid::ParseCommands);
    EXPECT_EQ(get(dispid::Comments, 3), Variant(std::u16string(241, u'x')));
}

TEST_F(Control, ParseCommandsWithoutPortOrAfterAReadFailureRaisesNothing) {
    receive({"QZ5 1,4,8\r\n"});
    call(dispid::ParseCommands); // no port held
    EXPECT_TRUE(host.log.empty());
    connectCleanly();
    fake.failures = {{Step::Read, syserr::GenFailure}};
    call(dispid::ParseCommands);
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(connected()); // a read failure other than a hang-up keeps the link
}

TEST_F(Control, AReadThatSeesAHangUpEndsTheLinkOnce) {
    connectCleanly();
    fake.failures = {{Step::Read, syserr::IoDevice}};
    call(dispid::ParseCommands);
    EXPECT_EQ(host.log, Log{"Disconnect()"}); // no box: the host says what happened
    EXPECT_FALSE(connected());
    host.log.clear();
    call(dispid::ParseCommands); // the port stays held and keeps reading as hung up
    EXPECT_TRUE(host.log.empty());
}

TEST_F(Control, HandlersSeeTheStoredValueAndMayCallBackIn) {
    connectCleanly();
    receive({"QZ5 1,4,8\r\nQZ5 1,5,2\r\nQZ5 1,7,3\r\n"});
    std::vector<Variant> seen;
    // Limits the nesting to one level: the handler calls back in only for the first event.
    bool nested = false;
    host.onEvent = [&](host::DispId id) {
        if (id == eventid::Length) seen.push_back(get(dispid::Length, 1));
        if (!nested) {
            nested = true;
            call(dispid::ParseCommands); // handles the following lines from inside the handler
        }
    };
    // The outer call raises Length, and the handler's inner call takes the two lines after it
    // before returning, so each line is handled once and in order. The value must be stored before
    // the event is raised, or the handler would read 0 instead of 8.
    call(dispid::ParseCommands);
    EXPECT_EQ(seen, std::vector<Variant>{Variant(std::int32_t{8})});
    EXPECT_EQ(host.log, (Log{"Length(8, 1)", "StorageType(2, 1)", "OutputOffset(3, 1)"}));
}

TEST_F(Control, AHandlerThatClosesThePortEndsTheReading) {
    connectCleanly();
    receive({"QZ5 1,4,8\r\nQZ5 1,5,2\r\n"}); // both lines arrive in one read
    // The second line has already been read when the handler closes the port, so the control must
    // notice the closing before it handles that line.
    host.onEvent = [&](host::DispId) { call(dispid::ClosePort); };
    call(dispid::ParseCommands);
    // The second line went with the closed port, as unread bytes do.
    EXPECT_EQ(host.log, Log{"Length(8, 1)"});
}

// ---- connection flag, instances, persistence, about box ------------------------------

TEST_F(Control, ConnectedPutIsIgnoredButMarksModified) {
    connectCleanly();
    // A host cannot end the connection by writing to Connected. The write is dropped, yet the
    // control still counts as modified.
    invoke(dispid::Connected, InvokeKind::Put, {Variant(false)});
    EXPECT_TRUE(connected());
    EXPECT_TRUE(ctrl->IsModified());
}

TEST_F(Control, InstancesShareOneConnectionAndStore) {
    connectCleanly();
    put(dispid::Length, 4, Variant(std::int32_t{12}));
    invoke(dispid::SetSerialPortNumber, InvokeKind::Method, {Variant(std::int32_t{3})});

    // Constructing an instance has a shared effect: it puts the port number back from 3 to 1,
    // while the open port, the flag and the settings stay as they are.
    auto second = std::make_unique<CQZ5ParserCtrl>();
    EXPECT_EQ(SharedPortNumber(), 1);    // a new instance sets the port number to 1
    EXPECT_TRUE(second->GetConnected()); // and touches nothing else
    EXPECT_EQ(second->GetSetting(dispid::Length, 4), Variant(std::int32_t{12}));

    // The port does not belong to the instance that opened it: destroying the second one closes it
    // under the first.
    second.reset(); // destruction closes the shared port without event or message
    EXPECT_FALSE(SharedPortHeld());
    EXPECT_EQ(fake.closes, 1);
    EXPECT_TRUE(host.log.empty());
}

// Stands in for a saving exchange and keeps what the control tries to persist: version calls are
// counted, and the names of values are collected.
struct RecordingExchange : host::PropExchange {
    int versions = 0;
    std::vector<std::string> entries;
    std::uint32_t stored = 0;
    bool isLoading() const override { return false; }
    bool exchangeVersion(std::uint32_t& version, std::uint32_t) override {
        ++versions;
        stored = version;
        return true;
    }
    bool exchange(std::string_view name, host::VarType, Variant&, const Variant*) override {
        entries.emplace_back(name);
        return true;
    }
};

// A stored length and an open connection are present, yet no named value is exchanged, so channel
// settings are not saved along with the control.
TEST_F(Control, PersistenceExchangesOnlyTheVersionStamp) {
    connectCleanly();
    put(dispid::Length, 4, Variant(std::int32_t{12}));
    RecordingExchange px;
    ctrl->DoPropExchange(px);
    EXPECT_EQ(px.versions, 1);
    EXPECT_EQ(px.stored, host::MakeVersion(1, 0));
    EXPECT_TRUE(px.entries.empty());
}

// The control hands caption and text to its site, so the recorder can log them as one entry and no
// window is needed.
TEST_F(Control, AboutBoxGoesThroughTheSite) {
    call(dispid::AboutBox);
    EXPECT_EQ(host.log,
              Log{"about: About QZ5Parser Control | QZ5Parser Control, Version 1.0\n" + host::ToUtf8(kAboutLine2)});
}

} // namespace
