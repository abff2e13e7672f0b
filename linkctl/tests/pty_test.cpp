// The control on real pseudo-terminals through the platform's serial
// backend: line settings, exchange, input that waited while the port was
// closed, a port held by another process, a missing port, a far end that
// hangs up and a far end that stops reading, nodes that are no port.
#include "fakes.h"

#include "linkctl/control.h"
#include "linkctl/link_state.h"
#include "linkctl/serial.h"
#include "linkctl/wiretap.h"
#include "testing/pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace linkctl;
using namespace linkctl::testing;
using host::InvokeKind;
using host::Variant;
using Log = std::vector<std::string>;

namespace {

using Clock = std::chrono::steady_clock;

// A helper process: `sleep` with the given descriptors set up before it
// starts, so whatever it holds is open once Spawned returns. Killed when it
// goes out of scope.
class Helper {
public:
    explicit Helper(const std::function<void(posix_spawn_file_actions_t*)>& files,
                    std::vector<std::string> argv = {"/usr/bin/sleep", "60"}) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        files(&fa);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (::posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Helper() { stop(); }
    pid_t pid() const { return pid_; }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // For helpers that end by themselves: the exit code, -1 if it did not exit.
    int wait() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

class Pty : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSharedState();
        SetSerialBackend(nullptr);
        // Raw, so nothing is echoed back while the control is not yet there;
        // helper processes get only the descriptors a test hands them.
        ASSERT_TRUE(pty.ok());
        ::setenv("VANTOR_COM1", path.c_str(), 1);
        ctrl = std::make_unique<CQZ5ParserCtrl>();
        ctrl->SetSite(&host);
        ctrl->Advise(&host);
    }
    void TearDown() override {
        SetWireObserver(nullptr, nullptr); // a failed test must not leave one pointing at its locals
        SetSessionWireObserver(nullptr, nullptr);
        ctrl.reset();
        ResetSharedState();
        ::unsetenv("VANTOR_COM1");
    }
    void call(host::DispId id) { ASSERT_TRUE(ctrl->Invoke(id, InvokeKind::Method, {}).ok()); }
    bool connected() { return ctrl->GetConnected(); }
    void deviceSays(const std::string& bytes) { ASSERT_TRUE(pty.send(bytes)); }
    // Waits until the port's receive queue holds n bytes: the kernel moves
    // what the device wrote over to the port in the background.
    void awaitInput(int n) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        int waiting = 0;
        while ((::ioctl(slave(), FIONREAD, &waiting) != 0 || waiting < n) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(waiting, n);
    }
    // What the control wrote, as the device sees it.
    std::string deviceHears() { return pty.available(); }
    int slave() const { return pty.slave(); }

    testing_support::PseudoTerminal pty;
    const std::string& path = pty.name();
    Recorder host;
    std::unique_ptr<CQZ5ParserCtrl> ctrl;
};

TEST_F(Pty, ConnectSetsTheLineUpAndTalks) {
    call(dispid::Connect);
    ASSERT_EQ(host.log, Log{"Connect()"});

    termios t{};
    ASSERT_EQ(::tcgetattr(slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    const std::string reports = "QZ5 3,4,16\r\nQZ5 0,5,QZ5 Firmware V2.10\r\n";
    deviceSays(reports);
    awaitInput(static_cast<int>(reports.size()));
    call(dispid::ParseCommands);
    EXPECT_EQ(host.log, (Log{"Connect()", "Length(16, 3)", "FirmwareRevision(\"QZ5 Firmware V2.10\")"}));

    const std::vector<Variant> args{Variant(std::int32_t{3}), Variant(std::int32_t{-2500})};
    ASSERT_TRUE(ctrl->Invoke(dispid::OutputOffset, InvokeKind::Put, args).ok());
    call(dispid::PingIt);
    EXPECT_EQ(deviceHears(), "QZ5 3,7,-2500\r\nQZ5 0,5\r\n");
}

// What a wire observer was shown, call by call.
struct WireLog {
    struct Entry {
        int direction;
        std::uint64_t us;
        std::string bytes;
    };
    std::vector<Entry> entries;
    static void observe(void* self, int direction, std::uint64_t us, const unsigned char* bytes, std::size_t size) {
        static_cast<WireLog*>(self)->entries.push_back(
            {direction, us, std::string(reinterpret_cast<const char*>(bytes), size)});
    }
    // All the bytes of one direction, in order.
    std::string joined(int direction) const {
        std::string s;
        for (const auto& e : entries)
            if (e.direction == direction) s += e.bytes;
        return s;
    }
};

// The tap against a real far end: every byte the device received and sent,
// in order, cut into whole lines and the fragment a read ended with.
TEST_F(Pty, TheWireTapSeesExactlyWhatTheDeviceReceivedAndSent) {
    WireLog tap;
    SetWireObserver(&WireLog::observe, &tap);
    call(dispid::Connect);
    // A line split across two reads, an LF-less CR, NUL and LF bytes, and a
    // put and a ping in between, as a live link interleaves them.
    const std::string first = "QZ5 3,4,16\r\nQZ5 0,5,2.10\rQZ5 2,1";
    const std::string second = std::string("1,Oil\r\n\0QZ5 4,100,7\r\n", 21);
    deviceSays(first);
    awaitInput(static_cast<int>(first.size()));
    call(dispid::ParseCommands);
    const std::vector<Variant> args{Variant(std::int32_t{3}), Variant(std::int32_t{-2500})};
    ASSERT_TRUE(ctrl->Invoke(dispid::OutputOffset, InvokeKind::Put, args).ok());
    deviceSays(second);
    awaitInput(static_cast<int>(second.size()));
    call(dispid::ParseCommands);
    call(dispid::PingIt);
    SetWireObserver(nullptr, nullptr);

    const std::string heard = deviceHears();
    EXPECT_EQ(heard, "QZ5 3,7,-2500\r\nQZ5 0,5\r\n");
    EXPECT_EQ(tap.joined(QZ5_WIRE_SENT), heard);
    EXPECT_EQ(tap.joined(QZ5_WIRE_RECEIVED), first + second);

    std::vector<std::pair<int, std::string>> calls;
    for (const auto& e : tap.entries) calls.emplace_back(e.direction, e.bytes);
    const std::vector<std::pair<int, std::string>> expected{
        {QZ5_WIRE_OPENED, "COM1"},
        {QZ5_WIRE_RECEIVED, "QZ5 3,4,16\r\n"},
        {QZ5_WIRE_RECEIVED, "QZ5 0,5,2.10\r"},
        {QZ5_WIRE_RECEIVED, "QZ5 2,1"}, // the fragment the first read ended with
        {QZ5_WIRE_SENT, "QZ5 3,7,-2500\r\n"},
        {QZ5_WIRE_RECEIVED, std::string("1,Oil\r\n\0", 8)},
        {QZ5_WIRE_RECEIVED, "QZ5 4,100,7\r\n"},
        {QZ5_WIRE_SENT, "QZ5 0,5\r\n"},
    };
    EXPECT_EQ(calls, expected);
    for (std::size_t i = 1; i < tap.entries.size(); ++i) EXPECT_LE(tap.entries[i - 1].us, tap.entries[i].us) << i;
    EXPECT_EQ(host.log,
              (Log{"Connect()", "Length(16, 3)", "FirmwareRevision(\"2.10\")", "Name(\"Oil\", 2)", "Value(7, 4)"}));
}

TEST_F(Pty, ARegisteredObserverIsReplacedAndRemoved) {
    WireLog first, second;
    SetWireObserver(&WireLog::observe, &first);
    SetWireObserver(&WireLog::observe, &second); // replaces the first
    call(dispid::Connect);
    call(dispid::PingIt);
    SetWireObserver(nullptr, &first); // removes, whatever the context
    call(dispid::PingIt);
    EXPECT_TRUE(first.entries.empty());
    EXPECT_EQ(second.joined(QZ5_WIRE_SENT), "QZ5 0,5\r\n");
    EXPECT_EQ(deviceHears(), "QZ5 0,5\r\nQZ5 0,5\r\n");
}

// The session's observer is a slot of its own: a monitor that registers,
// replaces or removes the first one leaves it seeing every byte.
TEST_F(Pty, TheSessionObserverIsKeptWhileTheMonitorComesAndGoes) {
    WireLog monitor, session;
    SetSessionWireObserver(&WireLog::observe, &session);
    call(dispid::Connect);
    SetWireObserver(&WireLog::observe, &monitor);
    call(dispid::PingIt);
    SetWireObserver(nullptr, nullptr);
    call(dispid::PingIt);
    deviceSays("QZ5 5,18,\r\n"); // an empty comment: no event, but on the wire
    awaitInput(11);
    call(dispid::ParseCommands);
    EXPECT_EQ(monitor.joined(QZ5_WIRE_SENT), "QZ5 0,5\r\n");
    EXPECT_EQ(session.joined(QZ5_WIRE_SENT), "QZ5 0,5\r\nQZ5 0,5\r\n");
    EXPECT_EQ(session.joined(QZ5_WIRE_RECEIVED), "QZ5 5,18,\r\n");
    SetSessionWireObserver(nullptr, nullptr);
    call(dispid::PingIt);
    EXPECT_EQ(session.joined(QZ5_WIRE_SENT), "QZ5 0,5\r\nQZ5 0,5\r\n");
}

// Bytes that reached the port while it was closed (the start of a report,
// answers to pings sent before the device froze) are no answer to the next
// connection: neither glued to its first line nor taken as fresh answers.
TEST_F(Pty, InputThatWaitedWhileThePortWasClosedIsDropped) {
    std::string manyLines;
    while (manyLines.size() < 3000) manyLines += "QZ5 2,4,1\r\n";
    struct Case {
        const char* name;
        std::string stale;
    };
    const Case cases[] = {
        {"the start of a report", "QZ5 2,4,1"},
        {"answers to pings sent before a freeze", "QZ5 0,5,Rev 1\r\nQZ5 0,5,Rev 1\r\nQZ5 0,5,Rev 1\r\n"},
        {"more than one read takes", manyLines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call(dispid::Connect);
        call(dispid::ClosePort);
        deviceSays(c.stale);
        awaitInput(static_cast<int>(c.stale.size())); // really waiting in the port
        host.log.clear();
        call(dispid::Connect);

        const std::vector<Variant> args{Variant(std::int32_t{2}), Variant(std::int32_t{7})};
        ASSERT_TRUE(ctrl->Invoke(dispid::Length, InvokeKind::Put, args).ok());
        deviceSays("QZ5 0,5,Rev 2\r");
        awaitInput(14);
        call(dispid::ParseCommands);
        EXPECT_EQ(host.log, (Log{"Connect()", "FirmwareRevision(\"Rev 2\")"}));
        EXPECT_EQ(ctrl->GetSetting(dispid::Length, 2), Variant(std::int32_t{7}));
        EXPECT_EQ(deviceHears(), "QZ5 2,4,7\r\n");
    }
}

// A node that is missing or no terminal is no port, also when other programs
// have it open: it is invalid, never "in use".
TEST_F(Pty, ANodeThatIsNoPortIsInvalid) {
    char dir[] = "/tmp/linkctl-noport-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/log.txt";
    ASSERT_EQ(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    Helper fileHolder(
        [&](posix_spawn_file_actions_t* fa) { posix_spawn_file_actions_addopen(fa, 0, file.c_str(), O_RDONLY, 0); });
    struct Case {
        const char* name;
        std::string node;
    };
    const Case cases[] = {
        {"a missing node", "/dev/pts/no-such-port"},
        {"a character device that is no terminal, held by many", "/dev/null"},
        // Locked, as a port in use would be: still no port, not "in use".
        {"a regular file another opener holds locked", file},
    };
    const int locker = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(locker, 0);
    ASSERT_EQ(::flock(locker, LOCK_EX), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        ::setenv("VANTOR_COM1", c.node.c_str(), 1);
        call(dispid::Connect);
        EXPECT_EQ(host.log, (Log{"Disconnect()", "message: Invalid COM Port Selected."}));
        EXPECT_FALSE(connected());
        EXPECT_FALSE(SharedPortHeld());
    }
    ::close(locker);
    fileHolder.stop();
    std::filesystem::remove_all(dir);
}

TEST_F(Pty, APortHeldByAnotherOpenerIsInUse) {
    struct Case {
        const char* name;
        std::function<int()> holdPort;
    };
    const Case cases[] = {
        {"another program holding the advisory lock",
         [&] {
             const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
             ::flock(fd, LOCK_EX);
             return fd;
         }},
        {"another process's link control",
         [&] {
             SerialBackend::Handle h = SerialBackend::kNoHandle;
             EXPECT_EQ(PosixSerialBackend().open("COM1", h), syserr::Success);
             return static_cast<int>(h);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        const int other = c.holdPort();
        ASSERT_GE(other, 0);
        call(dispid::Connect);
        EXPECT_EQ(host.log, (Log{"Disconnect()", "message: Selected COM Port Already In Use."}));
        EXPECT_FALSE(SharedPortHeld());
        PosixSerialBackend().close(other);

        host.log.clear();
        call(dispid::Connect); // free again once the other opener is gone
        EXPECT_EQ(host.log, Log{"Connect()"});
        call(dispid::ClosePort);
    }
}

// A program that opened the port first and took no lock (a terminal
// program, a modem manager) would share every report with us: Connect
// refuses the port, and the look-up names the program.
TEST_F(Pty, AProgramThatOpenedThePortFirstHasItInUse) {
    const auto link = std::filesystem::temp_directory_path() / ("linkctl-port-" + std::to_string(::getpid()));
    std::filesystem::remove(link);
    std::filesystem::create_symlink(path, link);
    struct Case {
        const char* name;
        std::function<void(posix_spawn_file_actions_t*)> files;
        bool inUse;
    };
    const Case cases[] = {
        {"a program holding the node, no lock",
         [&](auto* fa) { posix_spawn_file_actions_addopen(fa, 20, path.c_str(), O_RDWR | O_NOCTTY, 0); }, true},
        {"a program holding it under another name",
         [&](auto* fa) { posix_spawn_file_actions_addopen(fa, 20, link.c_str(), O_RDWR | O_NOCTTY, 0); }, true},
        // A process with the master side too is the line's far end, as the
        // simulator is: not another reader.
        {"the far end, holding the master side as well",
         [&](auto* fa) {
             posix_spawn_file_actions_adddup2(fa, pty.master(), 21);
             posix_spawn_file_actions_addopen(fa, 20, path.c_str(), O_RDWR | O_NOCTTY, 0);
         },
         false},
    };
    std::vector<PortHolder> holders;
    // This process holds the node too (the fixture's descriptor): it is not another program.
    ASSERT_EQ(FindNodeHolders(path, holders), syserr::Success);
    EXPECT_EQ(holders, std::vector<PortHolder>{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Helper other(c.files);
        ASSERT_GT(other.pid(), 0);
        ASSERT_EQ(FindNodeHolders(path, holders), syserr::Success);
        const std::vector<PortHolder> named{{other.pid(), "sleep"}};
        EXPECT_EQ(holders, c.inUse ? named : std::vector<PortHolder>());
        host.log.clear();
        call(dispid::Connect);
        const Log inUse{"Disconnect()", "message: Selected COM Port Already In Use."};
        EXPECT_EQ(host.log, c.inUse ? inUse : Log{"Connect()"});
        EXPECT_EQ(SharedPortHeld(), !c.inUse);
        call(dispid::ClosePort);

        other.stop();
        host.log.clear();
        call(dispid::Connect); // free once the other program is gone
        EXPECT_EQ(host.log, Log{"Connect()"});
        call(dispid::ClosePort);
    }
    std::filesystem::remove(link);
}

// Openers that come after us are kept out by the lock and the exclusive
// mode: a second link control, and any program of an ordinary user.
TEST_F(Pty, APortWeHoldRefusesLaterOpeners) {
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0); // an ordinary user may open the node itself
    struct Case {
        const char* name;
        std::function<int()> tryOpen;
    };
    const Case cases[] = {
        {"another process's link control",
         [] {
             const pid_t pid = ::fork();
             if (pid == 0) {
                 SerialPort port(&PosixSerialBackend());
                 const int e = port.open("COM1");
                 ::_exit(e);
             }
             int status = 0;
             ::waitpid(pid, &status, 0);
             return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
         }},
        {"an ordinary user's program, no lock",
         [&] {
             Helper opener([](auto*) {}, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                          "/bin/sh", "-c", "exec 3<>\"$1\"", "sh", path});
             return opener.wait();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        call(dispid::Connect);
        ASSERT_EQ(host.log, Log{"Connect()"});
        EXPECT_NE(c.tryOpen(), 0);
        call(dispid::ClosePort);
        EXPECT_EQ(c.tryOpen(), 0); // the same opener gets in once we let go
    }
}

TEST_F(Pty, ClosingLeavesThePortFreeForTheNextOpener) {
    call(dispid::Connect);
    call(dispid::ClosePort);
    SerialBackend::Handle h = SerialBackend::kNoHandle;
    EXPECT_EQ(PosixSerialBackend().open("COM1", h), syserr::Success);
    PosixSerialBackend().close(h);
}

TEST_F(Pty, AFarEndThatHungUpFailsTheWriteWithoutHanging) {
    call(dispid::Connect);
    host.log.clear();
    pty.closeMaster();

    const auto start = std::chrono::steady_clock::now();
    call(dispid::PingIt); // before any read has seen the hang-up
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[0], "message: PingIt: Connect Error 1117: Check Serial Connection!");
    EXPECT_EQ(host.log[1], "Disconnect()");
    EXPECT_FALSE(connected());
}

// Two ways a port hangs up: its far end goes (a pseudo-terminal's master is
// closed), or the kernel hangs the terminal up, which is what a USB adapter's
// driver does when it is pulled out. Either way the port then reads as end
// of file, empty for ever, just as a raw port's "nothing yet" reads.
struct HangUp {
    const char* name;
    void (*hangUp)(testing_support::PseudoTerminal& pty);
    friend void PrintTo(const HangUp& h, std::ostream* os) { *os << h.name; }
};

class PtyHangUp : public Pty, public ::testing::WithParamInterface<HangUp> {};

TEST_P(PtyHangUp, TheReadThatSeesItEndsTheLinkAtOnce) {
    call(dispid::Connect);
    host.log.clear();
    GetParam().hangUp(pty);

    call(dispid::ParseCommands);
    // Without a box: the host says what happened.
    EXPECT_EQ(host.log, Log{"Disconnect()"});
    EXPECT_FALSE(connected());

    // Once: the dead port keeps reading as hung up, and the ping that
    // follows is not sent to a link that ended.
    host.log.clear();
    call(dispid::ParseCommands);
    call(dispid::PingIt);
    EXPECT_TRUE(host.log.empty()) << ::testing::PrintToString(host.log);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ways, PtyHangUp, ::testing::Values(
    HangUp{"MasterClosed", [](testing_support::PseudoTerminal& pty) { pty.closeMaster(); }},
    HangUp{"KernelHungUpTheTerminal", [](testing_support::PseudoTerminal& pty) {
        ASSERT_EQ(::ioctl(pty.slave(), TIOCVHANGUP), 0);
    }}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A terminal opened for the first time starts with the kernel's defaults,
// echo on: until Connect sets the line up, whatever the device sent would go
// straight back to it and be read as commands. The open itself turns echo
// off.
TEST_F(Pty, OpeningAPortTurnsItsEchoOffAtOnce) {
    termios t{};
    ASSERT_EQ(::tcgetattr(slave(), &t), 0);
    t.c_lflag |= ECHO | ICANON; // as a USB adapter's node starts
    ASSERT_EQ(::tcsetattr(slave(), TCSANOW, &t), 0);
    SerialBackend::Handle h = SerialBackend::kNoHandle;
    ASSERT_EQ(PosixSerialBackend().open("COM1", h), syserr::Success);

    deviceSays("QZ5 6,100,0\r\n");
    awaitInput(13);
    EXPECT_EQ(deviceHears(), ""); // nothing echoed back
    ASSERT_EQ(::tcgetattr(slave(), &t), 0);
    EXPECT_EQ(t.c_lflag & (ECHO | ECHONL), 0u);
    PosixSerialBackend().close(h);
}

TEST_F(Pty, AnEmptyReadOfALiveLineIsNoHangUp) {
    // Reads with nothing waiting, as every tick does, keep the link.
    call(dispid::Connect);
    host.log.clear();
    for (int i = 0; i < 3; ++i) call(dispid::ParseCommands);
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(connected());
}

// What the control does with a write that times out is tested over the
// fake backend (AWriteThatTimesOutLeavesNothingToBeSentLater); here the
// kernel holds the line, and the platform backend must wait its time-out on
// it and report it as one.
TEST_F(Pty, APingThatCannotBeWrittenInTimeIsSilent) {
    call(dispid::Connect);
    host.log.clear();
    // The device stops taking bytes: the kernel suspends output on the line,
    // as CTS off does on a real port. A full pty would not do: the kernel
    // drains it in the background, and the ping then finds room.
    ASSERT_EQ(::tcflow(slave(), TCOOFF), 0);

    const auto start = Clock::now();
    call(dispid::PingIt);
    const auto took = Clock::now() - start;
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(connected());
    // 10 + 10 x 9 ms for the nine bytes of the ping, and not much more.
    EXPECT_GE(took, std::chrono::milliseconds(90));
    EXPECT_LT(took, std::chrono::seconds(2));

    ASSERT_EQ(::tcflow(slave(), TCOON), 0);
    EXPECT_EQ(deviceHears(), ""); // the ping that timed out is not sent later
}

} // namespace
