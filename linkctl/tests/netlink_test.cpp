// One network link against a loopback server played by the test: the write
// time limit, a server that hangs up, reads that never wait, 0xFF escaped on
// the telnet wire, and the purge answered before stale input is dropped.
#include "linkctl/netlink.h"
#include "linkctl/portnames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace linkctl;
using namespace linkctl::net;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A listening socket on 127.0.0.1 and the one connection it accepts.
class LoopbackServer {
public:
    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // A small receive buffer: a server that does not read fills up soon.
        const int small = 4096;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackServer() {
        if (client_ >= 0) ::close(client_);
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }
    int accept() { return client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); }
    void send(const Bytes& b) { ASSERT_EQ(::send(client_, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size())); }
    // What arrives within ms.
    Bytes receive(int ms) {
        Bytes out;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{client_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            std::uint8_t chunk[4096];
            const ssize_t n = ::recv(client_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            out.insert(out.end(), chunk, chunk + n);
        }
        return out;
    }
    void hangUp() {
        ::close(client_);
        client_ = -1;
    }

private:
    int listener_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
};

bool Contains(const Bytes& hay, const Bytes& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

TEST(NetworkLink, WriteGivesUpWithinItsLimitWhenTheServerDoesNotRead) {
    LoopbackServer server;
    Link link;
    ASSERT_TRUE(link.connect({Scheme::Tcp, false, "127.0.0.1", server.port()}).ok());
    ASSERT_GE(server.accept(), 0);
    // Blocks until every buffer between the two ends is full: the write
    // that does not get through gives up after its limit, not later.
    const Bytes block(64 * 1024, 'x');
    constexpr int kLimitMs = 100;
    int result = syserr::Success;
    long long ms = 0;
    for (int i = 0; i < 400 && result == syserr::Success; ++i) {
        const auto start = Clock::now();
        result = link.write(block, kLimitMs);
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
    ASSERT_EQ(result, syserr::SemTimeout);
    EXPECT_GE(ms, kLimitMs - 5);
    EXPECT_LE(ms, kLimitMs + 50) << "the write waited longer than its limit";
    // What did not leave is dropped, not sent with the next write.
    EXPECT_EQ(link.discardOutput(), syserr::Success);
}

TEST(NetworkLink, AServerThatHungUpIsAWriteFailureAndReadsNeverWait) {
    LoopbackServer server;
    Link link;
    ASSERT_TRUE(link.connect({Scheme::Tcp, false, "127.0.0.1", server.port()}).ok());
    ASSERT_GE(server.accept(), 0);
    std::uint8_t buffer[64];
    std::size_t got = 99;
    const auto start = Clock::now();
    EXPECT_EQ(link.read(buffer, got), syserr::Success);
    EXPECT_EQ(got, 0u);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 5);

    server.send({'a', 'b'});
    server.hangUp();
    ::usleep(50 * 1000);
    // What came before the hang-up is still read, then the link is gone.
    EXPECT_EQ(link.read(buffer, got), syserr::Success);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(link.read(buffer, got), syserr::IoDevice);
    EXPECT_EQ(link.write(Bytes{'x'}, 20), syserr::IoDevice);
    EXPECT_TRUE(link.gone());
}

TEST(NetworkLink, TelnetEscapesDataAndPurgesBeforeDroppingStaleInput) {
    using namespace rfc2217::telnet;
    LoopbackServer server;
    Link link;
    ASSERT_TRUE(link.connect({Scheme::Rfc2217, false, "127.0.0.1", server.port()}).ok());
    ASSERT_GE(server.accept(), 0);
    server.send({IAC, DO, ComPort, IAC, DO, Binary, IAC, WILL, Binary});
    ASSERT_TRUE(link.settle().ok());
    EXPECT_EQ(link.comPort(), rfc2217::OptionState::Accepted);
    server.receive(50); // the opening

    ASSERT_EQ(link.write(Bytes{'a', 0xFF, 'b'}, 100), syserr::Success);
    EXPECT_EQ(server.receive(50), (Bytes{'a', 0xFF, 0xFF, 'b'}));

    // Stale input, then the purge: asked for, and data before its answer dropped.
    server.send({'o', 'l', 'd'});
    ::usleep(20 * 1000);
    Bytes answer{'s', 't', 'a', 'l', 'e', IAC, SB, ComPort, 112, 1, IAC, SE};
    std::thread later([&] {
        ::usleep(100 * 1000);
        server.send(answer);
        server.send({'n', 'e', 'w'});
    });
    EXPECT_EQ(link.discardInput(), syserr::Success);
    later.join();
    EXPECT_TRUE(Contains(server.receive(50), {IAC, SB, ComPort, 12, 1, IAC, SE}));
    ::usleep(20 * 1000);
    std::uint8_t buffer[64];
    std::size_t got = 0;
    EXPECT_EQ(link.read(buffer, got), syserr::Success);
    EXPECT_EQ(Bytes(buffer, buffer + got), (Bytes{'n', 'e', 'w'}));
}

TEST(NetworkLink, ASecondClientTurnedAwayIsInUse) {
    LoopbackServer server;
    Link link;
    ASSERT_TRUE(link.connect({Scheme::Tcp, false, "127.0.0.1", server.port()}).ok());
    ASSERT_GE(server.accept(), 0);
    server.send(
        {'P', 'o', 'r', 't', ' ', 'a', 'l', 'r', 'e', 'a', 'd', 'y', ' ', 'i', 'n', ' ', 'u', 's', 'e', '\r', '\n'});
    server.hangUp();
    const Outcome o = link.settle();
    EXPECT_EQ(o.stage, Stage::InUse);
    EXPECT_EQ(o.detail, "Port already in use");
    EXPECT_EQ(ErrorOfOutcome(o), syserr::AccessDenied);
}

TEST(NetworkLink, RefusedAndUnresolvedAreNotInUse) {
    Link link;
    std::uint16_t closedPort = 0;
    {
        LoopbackServer gone; // its port, free again once it is closed
        closedPort = gone.port();
    }
    const Outcome refused = link.connect({Scheme::Tcp, false, "127.0.0.1", closedPort});
    EXPECT_EQ(refused.stage, Stage::Refused);
    EXPECT_NE(ErrorOfOutcome(refused), syserr::AccessDenied);
    const Outcome unresolved = link.connect({Scheme::Tcp, false, "no-such-host.invalid", 1});
    EXPECT_EQ(unresolved.stage, Stage::Resolve);
    EXPECT_EQ(ErrorOfOutcome(unresolved), syserr::FileNotFound);
}

} // namespace
