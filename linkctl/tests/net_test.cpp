// Network port addresses and the telnet / COM-PORT layer byte for byte.
#include "linkctl/netaddress.h"
#include "linkctl/rfc2217.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace linkctl;
using namespace linkctl::net;
using namespace linkctl::rfc2217;
using namespace linkctl::rfc2217::telnet;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

struct AddressCase {
    const char* name;
    const char* text;
    std::optional<Address> expected;
    const char* why; // the reason given when it is refused
};

TEST(NetworkAddress, ParsesGoodAndRefusesBad) {
    // clang-format off
    const AddressCase cases[] = {
        {"rfc2217 with a host name",  "rfc2217://cabinet-4:4001", Address{Scheme::Rfc2217, false, "cabinet-4", 4001}, ""},
        {"raw tcp on IPv4",           "tcp://127.0.0.1:2000",     Address{Scheme::Tcp, false, "127.0.0.1", 2000}, ""},
        {"IPv6 literal in brackets",  "tcp://[::1]:4001",         Address{Scheme::Tcp, false, "::1", 4001}, ""},
        {"scheme in capitals",        "RFC2217://host:1",         Address{Scheme::Rfc2217, false, "host", 1}, ""},
        {"with TLS",                  "rfc2217+tls://h.example:443", Address{Scheme::Rfc2217, true, "h.example", 443}, ""},
        {"raw with TLS",              "tcp+tls://h:65535",        Address{Scheme::Tcp, true, "h", 65535}, ""},
        {"trailing slash",            "tcp://h:7/",               Address{Scheme::Tcp, false, "h", 7}, ""},
        {"missing port",              "tcp://host",               std::nullopt, "missing port"},
        {"empty port",                "tcp://host:",              std::nullopt, "missing port"},
        {"IPv6 missing port",         "tcp://[::1]",              std::nullopt, "missing port"},
        {"port 0",                    "tcp://host:0",             std::nullopt, "port out of range"},
        {"port 70000",                "rfc2217://host:70000",     std::nullopt, "port out of range"},
        {"port far too large",        "tcp://host:99999999999999999999", std::nullopt, "port out of range"},
        {"port not a number",         "tcp://host:40x1",          std::nullopt, "bad port"},
        {"negative port",             "tcp://host:-1",            std::nullopt, "bad port"},
        {"unbalanced opening bracket","tcp://[::1:4001",          std::nullopt, "unbalanced brackets"},
        {"unbalanced closing bracket","tcp://::1]:4001",          std::nullopt, "unbalanced brackets"},
        {"IPv6 without brackets",     "tcp://fe80::1:4001",       std::nullopt, "IPv6 addresses go in brackets"},
        {"brackets around a name",    "tcp://[host]:4001",        std::nullopt, "bad IPv6 address"},
        {"text after the brackets",   "tcp://[::1]x:4001",        std::nullopt, "unexpected text after the address"},
        {"missing host",              "tcp://:4001",              std::nullopt, "missing host"},
        {"blank in the host",         "tcp://my host:4001",       std::nullopt, "bad host name"},
        {"unknown scheme",            "telnet://host:23",         std::nullopt, "unknown scheme \"telnet\""},
        {"no scheme at all",          "/dev/ttyUSB0",             std::nullopt, "not a network address"},
    };
    // clang-format on
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::optional<Address> got = ParseAddress(c.text, &why);
        EXPECT_EQ(got, c.expected);
        if (!c.expected) EXPECT_EQ(why, c.why);
        else EXPECT_EQ(ParseAddress(FormatAddress(*got)), got) << FormatAddress(*got);
    }
}

TEST(NetworkAddress, FormatsCanonically) {
    EXPECT_EQ(FormatAddress({Scheme::Tcp, false, "::1", 4001}), "tcp://[::1]:4001");
    EXPECT_EQ(FormatAddress({Scheme::Rfc2217, true, "host", 1}), "rfc2217+tls://host:1");
}

TEST(NetworkAddress, TellsNetworkTargetsFromDevicePaths) {
    EXPECT_TRUE(IsNetworkTarget("rfc2217://h:1"));
    EXPECT_TRUE(IsNetworkTarget("ftp://h:1")); // refused later, never opened as a file
    EXPECT_FALSE(IsNetworkTarget("/dev/ttyUSB0"));
    EXPECT_FALSE(IsNetworkTarget("/tmp/a://b")); // a path with "://" in it
    EXPECT_FALSE(IsNetworkTarget("://h:1"));
}

TEST(TelnetEscaping, DoublesEveryIac) {
    Bytes out;
    AppendEscaped(Bytes{'a', 0xFF, 'b', 0xFF, 0xFF}, out);
    EXPECT_EQ(out, (Bytes{'a', 0xFF, 0xFF, 'b', 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ComPortCommands, AreByteExact) {
    EXPECT_EQ(SetBaudRate(115200), (Bytes{IAC, SB, ComPort, 1, 0x00, 0x01, 0xC2, 0x00, IAC, SE}));
    EXPECT_EQ(ComPortCommand(cpc::SetDataSize, 8), (Bytes{IAC, SB, ComPort, 2, 8, IAC, SE}));
    EXPECT_EQ(ComPortCommand(cpc::PurgeData, cpc::PurgeReceive), (Bytes{IAC, SB, ComPort, 12, 1, IAC, SE}));
    // A value byte 255 is escaped inside the sub-negotiation too.
    EXPECT_EQ(SetBaudRate(0xFF), (Bytes{IAC, SB, ComPort, 1, 0, 0, 0, IAC, IAC, IAC, SE}));
}

TEST(TelnetSession, OpensWithComPortBinaryAndSuppressGoAhead) {
    Session s;
    EXPECT_EQ(s.start(true), (Bytes{IAC, WILL, ComPort, IAC, WILL, Binary, IAC, DO, Binary, IAC, DO, SuppressGoAhead}));
    EXPECT_EQ(s.comPort(), OptionState::Pending);
}

struct FeedCase {
    const char* name;
    Bytes in;
    Bytes data;
    Bytes reply;
    std::vector<ComPortReply> comPort;
    OptionState comPortState;
};

TEST(TelnetSession, SplitsDataRepliesAndAnswers) {
    // What ser2net sends first to a client that asked for COM-PORT.
    const Bytes serverOpening{IAC, WILL, SuppressGoAhead, IAC, DO,   SuppressGoAhead, IAC, WILL, 1,      IAC, DONT, 1,
                              IAC, DO,   Binary,          IAC, WILL, Binary,          IAC, DO,   ComPort};
    // clang-format off
    const FeedCase cases[] = {
        {"plain data passes", bytesOf("QZ5 0,5,V\r\n"), bytesOf("QZ5 0,5,V\r\n"), {}, {}, OptionState::Pending},
        {"doubled IAC is one data byte", {'a', IAC, IAC, 'b'}, {'a', 0xFF, 'b'}, {}, {}, OptionState::Pending},
        // Answers to our own requests are no new requests (no reply loop);
        // ECHO is declined, SUPPRESS-GO-AHEAD granted.
        {"ser2net's opening", serverOpening, {}, {IAC, WILL, SuppressGoAhead, IAC, DONT, 1}, {}, OptionState::Accepted},
        {"COM-PORT refused", {IAC, DONT, ComPort}, {}, {}, {}, OptionState::Refused},
        {"unknown option asked of us", {IAC, DO, 24}, {}, {IAC, WONT, 24}, {}, OptionState::Pending},
        {"unknown option offered", {IAC, WILL, 31}, {}, {IAC, DONT, 31}, {}, OptionState::Pending},
        {"answer to SET-BAUDRATE", {IAC, SB, ComPort, 101, 0, 1, 0xC2, 0, IAC, SE},
         {}, {}, {{cpc::SetBaudRate, {0, 1, 0xC2, 0}}}, OptionState::Pending},
        {"escaped 255 inside an answer", {IAC, SB, ComPort, 101, 0, 0, 0, IAC, IAC, IAC, SE},
         {}, {}, {{cpc::SetBaudRate, {0, 0, 0, 0xFF}}}, OptionState::Pending},
        {"modem state notice between data", {'x', IAC, SB, ComPort, 107, 0x30, IAC, SE, 'y'},
         {'x', 'y'}, {}, {{cpc::NotifyModemState, {0x30}}}, OptionState::Pending},
        {"client-side code from the server is ignored", {IAC, SB, ComPort, 1, 9, IAC, SE}, {}, {}, {}, OptionState::Pending},
        {"other option's sub-negotiation ignored", {IAC, SB, 24, 1, IAC, SE, 'z'}, {'z'}, {}, {}, OptionState::Pending},
        {"NOP and GA carry nothing", {IAC, NOP, 'a', IAC, 249, 'b'}, {'a', 'b'}, {}, {}, OptionState::Pending},
        // Without binary from the server, a bare CR travels as CR NUL.
        {"CR NUL undone outside binary", {'\r', 0, 'a', 0}, {'\r', 'a', 0}, {}, {}, OptionState::Pending},
        {"CR NUL kept in binary", {IAC, WILL, Binary, '\r', 0}, {'\r', 0}, {}, {}, OptionState::Pending},
        // A broken sub-negotiation ends at the next command, data after it survives.
        {"sub-negotiation cut by a command", {IAC, SB, ComPort, 112, 1, IAC, NOP, 'q'},
         {'q'}, {}, {{cpc::PurgeData, {1}}}, OptionState::Pending},
    };
    // clang-format on
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fed whole and byte by byte: the cut must not matter.
        for (const bool byByte : {false, true}) {
            Session s;
            s.start(true);
            Session::Output o;
            if (byByte)
                for (const std::uint8_t b : c.in) s.feed(std::span(&b, 1), o);
            else s.feed(c.in, o);
            EXPECT_EQ(o.data, c.data);
            EXPECT_EQ(o.reply, c.reply);
            EXPECT_EQ(o.comPort, c.comPort);
            EXPECT_EQ(s.comPort(), c.comPortState);
        }
    }
}

TEST(TelnetSession, KeepsAnOverlongSubnegotiationBounded) {
    Session s;
    Session::Output o;
    Bytes in{IAC, SB, ComPort, 101};
    in.insert(in.end(), 10000, 7);
    in.insert(in.end(), {IAC, SE, 'k'});
    s.feed(in, o);
    ASSERT_EQ(o.comPort.size(), 1u);
    EXPECT_EQ(o.comPort[0].value.size(), Session::kMaxSubnegotiation - 2);
    EXPECT_EQ(o.data, Bytes{'k'});
}

TEST(TelnetSession, ReplyOnlyWhenAStateChanges) {
    Session s; // no requests of ours
    Session::Output o;
    s.feed(Bytes{IAC, DO, Binary, IAC, DO, Binary, IAC, DONT, Binary, IAC, DONT, Binary}, o);
    EXPECT_EQ(o.reply, (Bytes{IAC, WILL, Binary, IAC, WONT, Binary}));
}

TEST(ComPortAnswers, ConfirmOnlyTheValueAsked) {
    const Bytes eight{8};
    EXPECT_TRUE(Confirms({cpc::SetDataSize, {8}}, cpc::SetDataSize, eight));
    EXPECT_FALSE(Confirms({cpc::SetDataSize, {7}}, cpc::SetDataSize, eight));
    EXPECT_FALSE(Confirms({cpc::SetParity, {8}}, cpc::SetDataSize, eight));
}

} // namespace
