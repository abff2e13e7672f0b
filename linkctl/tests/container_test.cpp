// QZ5Parser.so in the command-line container: every member reached by its
// dispatch number and every event the control raises printed with its
// number, over a real pseudo-terminal standing in for the device.
#include "process.h"
#include "testing/pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <span>
#include <sstream>
#include <sys/ioctl.h>
#include <thread>

using linkctl::testing::Child;
using linkctl::testing::RunProcess;

namespace {

class Container : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }
    std::string run(const std::string& script) {
        const auto r = RunProcess({CONTAINER_EXE, QZ5PARSER_MODULE}, {{"VANTOR_COM1", path}}, script);
        EXPECT_EQ(r.exitCode, 0);
        return r.out;
    }
    // Waits until the port's receive queue holds n bytes.
    bool awaitInput(int n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int waiting = 0;
        while (::ioctl(pty.slave(), FIONREAD, &waiting) == 0 && waiting < n &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return waiting == n;
    }
    std::string deviceHears() { return pty.available(); }
    testing_support::PseudoTerminal pty;
    const std::string& path = pty.name();
};

// Script lines and what each prints, in order.
struct Step {
    // The number after call, get or put is a dispatch number; for an indexed property the channel
    // follows, then the value. So put 15 3 16 sets property 15 of channel 3 to 16.
    const char* command;
    // Events and messages are printed before the line starting with = that closes the command, so
    // this text also fixes their order relative to the result.
    const char* output;
};

TEST_F(Container, ReachesEveryMemberAndEventByNumber) {
    // One report for every event the device can cause (event 2, Channel, is
    // declared but never raised).
    const std::string reports =
        "QZ5 2,11,Oil Temp\r\nQZ5 2,0,3\r\nQZ5 2,1,7DF 02 01 0C\r\nQZ5 2,2,7E8 41\r\nQZ5 2,3,24\r\nQZ5 2,4,8\r\n"
        "QZ5 2,5,1\r\nQZ5 2,6,0.5\r\nQZ5 2,7,-10\r\nQZ5 2,8,2\r\nQZ5 2,9,4\r\nQZ5 2,100,77\r\nQZ5 2,12,1\r\n"
        "QZ5 2,13,8\r\nQZ5 2,14,2\r\nQZ5 2,15,6\r\nQZ5 2,17,250\r\nQZ5 2,18,rear \"left\"\r\nQZ5 2,16,500\r\n"
        "QZ5 0,5,QZ5 Firmware V2.10\r\nQZ5 2,10,2.5\r\n";

    // The device reports once the control is connected: what waited in the
    // port before is dropped by Connect.
    const Step connecting[] = {
        {"call 6 1", "="},
        {"call 5 \"COM7\"", "="},
        {"call 3", "event 23 Connect()\n="},
    };
    const Step steps[] = {
        {"get 1", "= true"},
        {"put 1 false", "="},
        {"get 1", "= true"},
        {"put 2 false", "="},
        {"get 2", "= false"},
        {"call 4", "event 1 Name(\"Oil Temp\", 2)\n"
                   "event 3 SourceChannel(3, 2)\n"
                   "event 4 Message(\"7DF 02 01 0C\", 2)\n"
                   "event 5 Filter(\"7E8 41\", 2)\n"
                   "event 6 Index(24, 2)\n"
                   "event 7 Length(8, 2)\n"
                   "event 8 StorageType(1, 2)\n"
                   "event 9 OutputScale(\"0.5\", 2)\n"
                   "event 10 OutputOffset(-10, 2)\n"
                   "event 11 DisplayScale(\"2\", 2)\n"
                   "event 12 DisplayOffset(4, 2)\n"
                   "event 13 Value(77, 2)\n"
                   "event 14 Options(1, 2)\n"
                   "event 15 OutputType(8, 2)\n"
                   "event 16 OutputMode(2, 2)\n"
                   "event 17 AuxValue(6, 2)\n"
                   "event 18 Timeout(250, 2)\n"
                   "event 19 Comments(\"rear \\\"left\\\"\", 2)\n"
                   "event 20 DefaultValue(500, 2)\n"
                   "event 21 FirmwareRevision(\"QZ5 Firmware V2.10\")\n"
                   "event 24 UpdateRate(2.5, 2)\n"
                   "="},
        {"get 12 2", "= 3"},
        {"get 13 2", "= \"7DF 02 01 0C\""},
        {"get 14 2", "= \"7E8 41\""},
        {"get 15 2", "= 8"},
        {"get 16 2", "= 1"},
        {"get 17 2", "= \"0.5\""},
        {"get 18 2", "= -10"},
        {"get 19 2", "= \"2\""},
        {"get 20 2", "= 4"},
        {"get 21 2", "= 77"},
        {"get 22 2", "= 1"},
        {"get 23 2", "= 8"},
        {"get 24 2", "= 2"},
        {"get 25 2", "= 6"},
        {"get 26 2", "= 500"},
        {"get 27 2", "= 250"},
        {"get 28 2", "= \"rear \\\"left\\\"\""},
        {"get 29 2", "= \"Oil Temp\""},
        {"get 30 2", "= 24"},
        {"get 31 2", "= 2.5"},
        {"put 12 3 1", "="},
        {"put 13 3 \"7DF\"", "="},
        {"put 14 3 \"7E8\"", "="},
        {"put 15 3 16", "="},
        {"put 16 3 2", "="},
        {"put 17 3 \"0.25\"", "="},
        {"put 18 3 -2500", "="},
        {"put 19 3 \"1\"", "="},
        {"put 20 3 0", "="},
        {"put 21 3 5", "="},
        {"put 22 3 0", "="},
        {"put 23 3 4", "="},
        {"put 24 3 1", "="},
        {"put 25 3 0", "="},
        {"put 26 3 100", "="},
        {"put 27 3 250", "="},
        {"put 28 3 \"a,b\"", "="},
        {"put 29 3 \"Caf\xc3\xa9\"", "="},
        {"put 30 3 8", "="},
        {"put 31 3 0.25", "="},
        {"get 29 3", "= \"Caf\xc3\xa9\""},
        {"put 29 4 \"\\xe9t\\xe9\"", "="}, // \xHH is the character U+00HH: byte 0xE9 on the wire
        {"get 29 4", "= \"\xc3\xa9t\xc3\xa9\""},
        {"call 7", "="},
        {"call 9", "="},
        {"call 8", "="},
        {"call 10", "="},
        {"call 11", "="},
        {"get 1", "= true"},
        {"call 10", "event 22 Disconnect()\nmessage \"QZ5Parser\" \"PingIt: Invalid Handle\"\n="},
        {"call -552",
         "message \"About QZ5Parser Control\" \"QZ5Parser Control, Version 1.0\\nSerial link to the Vantor device for "
         "the Vantor configuration suite\"\n="},
    };
    auto scriptOf = [](std::span<const Step> part, std::string& script, std::string& expected) {
        for (const auto& s : part) {
            script += std::string(s.command) + '\n';
            expected += std::string(s.output) + '\n';
        }
    };
    std::string script, expected, printed;
    scriptOf(connecting, script, expected);
    Child container({CONTAINER_EXE, QZ5PARSER_MODULE}, {{"VANTOR_COM1", path}});
    printed = container.exchange(script, expected);
    ASSERT_EQ(printed, expected);
    ASSERT_TRUE(pty.send(reports));
    ASSERT_TRUE(awaitInput(static_cast<int>(reports.size())));

    script.clear();
    scriptOf(steps, script, expected);
    printed += container.exchange(script);
    const auto rest = container.finish();
    EXPECT_EQ(rest.exitCode, 0);
    EXPECT_EQ(printed + rest.out, expected);

    EXPECT_EQ(deviceHears(),
              "QZ5 3,0,1\r\nQZ5 3,1,7DF\r\nQZ5 3,2,7E8\r\nQZ5 3,4,16\r\nQZ5 3,5,2\r\nQZ5 3,6,0.25\r\nQZ5 3,7,-2500\r\n"
              "QZ5 3,8,1\r\nQZ5 3,9,0\r\nQZ5 3,12,0\r\nQZ5 3,13,4\r\nQZ5 3,14,1\r\nQZ5 3,15,0\r\nQZ5 3,16,100\r\n"
              "QZ5 3,17,250\r\nQZ5 3,18,a,b\r\nQZ5 3,11,Caf\xe9\r\nQZ5 3,3,8\r\nQZ5 3,10,0.250000\r\n"
              "QZ5 4,11,\xe9t\xe9\r\nQZ5 0,1\r\nQZ5 0,0\r\nreset\r\nQZ5 0,5\r\n");
}

// --trace: the module's wire tap, reached by its exported symbol, prints
// every line on the wire and its meaning to standard error, each entry before
// the result line of the command that caused it.
TEST_F(Container, TracePrintsEveryLineOnTheWireWithItsMeaning) {
    Child container({CONTAINER_EXE, "--trace", QZ5PARSER_MODULE}, {{"VANTOR_COM1", path}}, true);
    std::string printed = container.exchange("call 3\nput 17 3 \"0.25\"\n", "OutputScale = 0.25\n=\n");
    const std::string report = "QZ5 3,6,0.25\r\n";
    ASSERT_TRUE(pty.send(report));
    ASSERT_TRUE(awaitInput(static_cast<int>(report.size())));
    printed += container.exchange("call 4\n");
    const auto rest = container.finish();
    EXPECT_EQ(rest.exitCode, 0);
    // Times differ from run to run: seconds with three decimals.
    const std::string shown =
        std::regex_replace(printed + rest.out, std::regex("^[0-9]+\\.[0-9]{3} ", std::regex::multiline), "T ");
    EXPECT_EQ(shown, "T \u00b7 COM1 opened\n"
                     "event 23 Connect()\n=\n"
                     "T \u2192 QZ5 3,6,0.25\\r\\n\n    Output 3 OutputScale = 0.25\n=\n"
                     "T \u2190 QZ5 3,6,0.25\\r\\n\n    Output 3 OutputScale = 0.25\n"
                     "event 9 OutputScale(\"0.25\", 3)\n=\n");
    EXPECT_EQ(deviceHears(), "QZ5 3,6,0.25\r\n");
}

// Pins the numbers, kinds and argument types that hosts bind to, so a renumbered or retyped member
// shows up here. Value, Timeout and UpdateRate take a short index while the other indexed
// properties take a long.
TEST_F(Container, MembersAndEventsListThePublishedSurfaceInOrder) {
    EXPECT_EQ(run("members\nevents\n"), "1 property Connected() bool\n"
                                        "2 property Hush() bool\n"
                                        "3 method Connect()\n"
                                        "4 method ParseCommands()\n"
                                        "5 method SetSerialPortName(text)\n"
                                        "6 method SetSerialPortNumber(long)\n"
                                        "7 method ReadCurrentSettings()\n"
                                        "8 method RestoreSavedSettings()\n"
                                        "9 method SaveCurrentSettings()\n"
                                        "10 method PingIt()\n"
                                        "11 method ClosePort()\n"
                                        "12 indexed SourceChannel(long) long\n"
                                        "13 indexed Message(long) text\n"
                                        "14 indexed Filter(long) text\n"
                                        "15 indexed Length(long) long\n"
                                        "16 indexed StorageType(long) long\n"
                                        "17 indexed OutputScale(long) text\n"
                                        "18 indexed OutputOffset(long) long\n"
                                        "19 indexed DisplayScale(long) text\n"
                                        "20 indexed DisplayOffset(long) long\n"
                                        "21 indexed Value(short) long\n"
                                        "22 indexed Options(long) long\n"
                                        "23 indexed OutputType(long) long\n"
                                        "24 indexed OutputMode(long) long\n"
                                        "25 indexed AuxValue(long) long\n"
                                        "26 indexed DefaultValue(long) long\n"
                                        "27 indexed Timeout(short) long\n"
                                        "28 indexed Comments(long) text\n"
                                        "29 indexed mName(long) text\n"
                                        "30 indexed mIndex(long) long\n"
                                        "31 indexed UpdateRate(short) float\n"
                                        "-552 method AboutBox()\n"
                                        "=\n"
                                        "1 event Name(text, long)\n"
                                        "2 event Channel(long)\n"
                                        "3 event SourceChannel(long, long)\n"
                                        "4 event Message(text, long)\n"
                                        "5 event Filter(text, long)\n"
                                        "6 event Index(long, long)\n"
                                        "7 event Length(long, long)\n"
                                        "8 event StorageType(long, long)\n"
                                        "9 event OutputScale(text, long)\n"
                                        "10 event OutputOffset(long, long)\n"
                                        "11 event DisplayScale(text, long)\n"
                                        "12 event DisplayOffset(long, long)\n"
                                        "13 event Value(long, long)\n"
                                        "14 event Options(long, long)\n"
                                        "15 event OutputType(long, long)\n"
                                        "16 event OutputMode(long, long)\n"
                                        "17 event AuxValue(long, long)\n"
                                        "18 event Timeout(long, long)\n"
                                        "19 event Comments(text, long)\n"
                                        "20 event DefaultValue(long, long)\n"
                                        "21 event FirmwareRevision(text)\n"
                                        "22 event Disconnect()\n"
                                        "23 event Connect()\n"
                                        "24 event UpdateRate(float, long)\n"
                                        "=\n");
}

// Members can be called by name as well as by number. With port number 0 Connect fails, and the
// later save raises Disconnect a second time although the control was never connected: the event
// reports each failure, not a change of state.
TEST_F(Container, PortErrorsAreCaptionedWithTheModuleName) {
    EXPECT_EQ(run("call SetSerialPortNumber 0\ncall Connect\nget Connected\ncall SaveCurrentSettings\n"),
              "=\n"
              "event 22 Disconnect()\n"
              "message \"QZ5Parser\" \"Invalid COM Port Selected.\"\n"
              "=\n"
              "= false\n"
              "event 22 Disconnect()\n"
              "message \"QZ5Parser\" \"SaveCurrentSettings: Please Select A COM Port Before Choosing This Menu Item\"\n"
              "=\n");
}

} // namespace
