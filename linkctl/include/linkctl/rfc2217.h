#pragma once
// The client side of telnet with the COM-PORT option (RFC 854, 855, 2217) as
// pure functions over bytes: escaping of data, the option commands, and a
// session that splits what the server sends into data, the replies telnet
// owes it, and the server's COM-PORT answers. No I/O here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace linkctl::rfc2217 {

namespace telnet {
inline constexpr std::uint8_t SE = 240;
inline constexpr std::uint8_t NOP = 241;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t IAC = 255;
inline constexpr std::uint8_t Binary = 0;
inline constexpr std::uint8_t SuppressGoAhead = 3;
inline constexpr std::uint8_t ComPort = 44;
} // namespace telnet

// COM-PORT commands as the client sends them; the server answers with the
// same code plus kServerOffset.
namespace cpc {
inline constexpr std::uint8_t Signature = 0;
inline constexpr std::uint8_t SetBaudRate = 1;
inline constexpr std::uint8_t SetDataSize = 2;
inline constexpr std::uint8_t SetParity = 3;
inline constexpr std::uint8_t SetStopSize = 4;
inline constexpr std::uint8_t SetControl = 5;
inline constexpr std::uint8_t NotifyLineState = 6;
inline constexpr std::uint8_t NotifyModemState = 7;
inline constexpr std::uint8_t FlowControlSuspend = 8;
inline constexpr std::uint8_t FlowControlResume = 9;
inline constexpr std::uint8_t SetLineStateMask = 10;
inline constexpr std::uint8_t SetModemStateMask = 11;
inline constexpr std::uint8_t PurgeData = 12;
inline constexpr std::uint8_t kServerOffset = 100;
// Values.
inline constexpr std::uint8_t ParityNone = 1;
inline constexpr std::uint8_t StopBits1 = 1;
inline constexpr std::uint8_t ControlNoFlow = 1; // outbound (and both)
inline constexpr std::uint8_t ControlNoInboundFlow = 14;
inline constexpr std::uint8_t PurgeReceive = 1;  // what the server got from its serial line
inline constexpr std::uint8_t PurgeTransmit = 2; // what waits to go out on its serial line
inline constexpr std::uint8_t PurgeBoth = 3;
} // namespace cpc

// Appends data to out with every 0xFF doubled.
void AppendEscaped(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

// IAC SB COM-PORT command value IAC SE, the value escaped.
std::vector<std::uint8_t> ComPortCommand(std::uint8_t command, std::span<const std::uint8_t> value);
std::vector<std::uint8_t> ComPortCommand(std::uint8_t command, std::uint8_t value);
// The value of SET-BAUDRATE: the rate in network byte order.
std::array<std::uint8_t, 4> BaudRateValue(std::uint32_t baud);
std::vector<std::uint8_t> SetBaudRate(std::uint32_t baud);

// A COM-PORT answer of the server, its command given as the client's code.
struct ComPortReply {
    std::uint8_t command = 0;
    std::vector<std::uint8_t> value;
    friend bool operator==(const ComPortReply&, const ComPortReply&) = default;
};

// Whether the server took a setting: its answer carries the value it now uses.
bool Confirms(const ComPortReply& reply, std::uint8_t command, std::span<const std::uint8_t> value);

enum class OptionState : std::uint8_t { Pending, Accepted, Refused };

class Session {
public:
    // The longest sub-negotiation kept; longer ones are cut (their tail
    // dropped), never grown without bound.
    static constexpr std::size_t kMaxSubnegotiation = 64;

    struct Output {
        std::vector<std::uint8_t> data;  // the serial line's bytes
        std::vector<std::uint8_t> reply; // to send back to the server
        std::vector<ComPortReply> comPort;
    };

    // What the client says first: WILL COM-PORT (when comPort), WILL and DO
    // BINARY, DO SUPPRESS-GO-AHEAD.
    std::vector<std::uint8_t> start(bool comPort);
    // Takes the next bytes from the server, in any cut.
    void feed(std::span<const std::uint8_t> in, Output& out);

    // The server's verdict on our WILL COM-PORT.
    OptionState comPort() const;
    // The server sends binary (no CR NUL to undo).
    bool binaryFromServer() const { return him_[telnet::Binary] == Yes; }

private:
    enum Side : std::uint8_t { No, Yes, WantYes };
    enum class Parse : std::uint8_t { Data, Iac, Verb, Sb, SbIac };
    void onVerb(std::uint8_t verb, std::uint8_t option, Output& out);
    void onSubnegotiation(Output& out);
    static bool supportedByUs(std::uint8_t option);
    static bool wantedFromHim(std::uint8_t option);

    Side us_[256]{};  // our options (WILL/WONT from us)
    Side him_[256]{}; // the server's options (DO/DONT from us)
    bool askedComPort_ = false;
    Parse state_ = Parse::Data;
    std::uint8_t verb_ = 0;
    bool lastWasCr_ = false;
    std::vector<std::uint8_t> sb_;
};

} // namespace linkctl::rfc2217
