// The control on real pseudo-terminals through the platform's serial
// backend: line settings, exchange, a port held elsewhere, a missing port, a
// far end that hangs up and a far end that stops reading.
#include "fakes.h"

#include "linkctl/control.h"
#include "linkctl/link_state.h"
#include "linkctl/serial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

using namespace linkctl;
using namespace linkctl::testing;
using host::InvokeKind;
using host::Variant;
using Log = std::vector<std::string>;

namespace {

class Pty : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSharedState();
        SetSerialBackend(nullptr);
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t); // nothing echoed back while the control is not yet there
        ::tcsetattr(slave, TCSANOW, &t);
        path = ::ttyname(slave);
        ::setenv("VANTOR_COM1", path.c_str(), 1);
        ctrl = std::make_unique<CQZ5ParserCtrl>();
        ctrl->SetSite(&host);
        ctrl->Advise(&host);
    }
    void TearDown() override {
        ctrl.reset();
        ResetSharedState();
        ::unsetenv("VANTOR_COM1");
        if (master >= 0) ::close(master);
        ::close(slave);
    }
    void call(host::DispId id) { ASSERT_TRUE(ctrl->Invoke(id, InvokeKind::Method, {}).ok()); }
    bool connected() { return ctrl->GetConnected(); }
    void deviceSays(const std::string& bytes) { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // What the control wrote, as the device sees it.
    std::string deviceHears() {
        std::string s;
        char buf[512];
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
        return s;
    }

    int master = -1, slave = -1;
    std::string path;
    Recorder host;
    std::unique_ptr<CQZ5ParserCtrl> ctrl;
};

TEST_F(Pty, ConnectSetsTheLineUpAndTalks) {
    deviceSays("QZ5 3,4,16\r\nQZ5 0,5,QZ5 Firmware V2.10\r\n");
    call(dispid::Connect);
    ASSERT_EQ(host.log, Log{"Connect()"});

    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    call(dispid::ParseCommands); // bytes already waiting are not lost by opening
    EXPECT_EQ(host.log, (Log{"Connect()", "Length(16, 3)", "FirmwareRevision(\"QZ5 Firmware V2.10\")"}));

    const std::vector<Variant> args{Variant(std::int32_t{3}), Variant(std::int32_t{-2500})};
    ASSERT_TRUE(ctrl->Invoke(dispid::OutputOffset, InvokeKind::Put, args).ok());
    call(dispid::PingIt);
    EXPECT_EQ(deviceHears(), "QZ5 3,7,-2500\r\nQZ5 0,5\r\n");
}

TEST_F(Pty, AMissingPortIsInvalid) {
    ::setenv("VANTOR_COM1", "/dev/pts/no-such-port", 1);
    call(dispid::Connect);
    EXPECT_EQ(host.log, (Log{"Disconnect()", "message: Invalid COM Port Selected."}));
    EXPECT_FALSE(connected());
    EXPECT_FALSE(SharedPortHeld());
}

TEST_F(Pty, APortHeldByAnotherOpenerIsInUse) {
    struct Case { const char* name; std::function<int()> holdPort; };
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
    ::close(master);
    master = -1;

    const auto start = std::chrono::steady_clock::now();
    call(dispid::ParseCommands); // reading a dead line raises nothing
    call(dispid::PingIt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[0], "message: PingIt: Connect Error 1117: Check Serial Connection!");
    EXPECT_EQ(host.log[1], "Disconnect()");
    EXPECT_FALSE(connected());
}

TEST_F(Pty, APingThatCannotBeWrittenInTimeIsSilent) {
    call(dispid::Connect);
    host.log.clear();
    // The device stops reading: fill the line until nothing more fits.
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    const std::string block(1024, 'x');
    while (::write(slave, block.data(), block.size()) > 0) {}
    while (::write(slave, "x", 1) > 0) {}

    const auto start = std::chrono::steady_clock::now();
    call(dispid::PingIt);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(connected());
    // 10 + 10 x 9 ms for the nine bytes of the ping, and not much more.
    EXPECT_GE(took, std::chrono::milliseconds(90));
    EXPECT_LT(took, std::chrono::seconds(2));
}

} // namespace
