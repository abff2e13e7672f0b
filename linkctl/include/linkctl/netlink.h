#pragma once
// One connection to a network port (see netaddress.h), in steps a caller can
// report one by one: connect, settle (the telnet opening, or the server's
// refusal of a second client), line settings, then plain writes with a time
// limit and reads that never wait. Qt-free; used by the control's network
// backend and by the connection doctor.
#include "linkctl/netaddress.h"
#include "linkctl/rfc2217.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace linkctl::net {

enum class Stage : std::uint8_t {
    Ok,
    Resolve,          // the host name did not resolve
    Refused,          // nobody listens on the port
    NoRoute,          // the host or network cannot be reached
    TimedOut,         // no answer within the connect time
    InUse,            // the server took the connection and said its port is in use
    Closed,           // the server hung up without saying why
    TlsNameMismatch,  // the certificate is not for the host named
    TlsUnknownIssuer, // no trusted authority signed the certificate
    TlsFailed,        // any other TLS failure (handshake, expired, revoked, ...)
    Other,
};

struct Outcome {
    Stage stage = Stage::Ok;
    int error = 0;      // errno, or the resolver's code for Resolve
    std::string detail; // the resolver's text, the server's words, strerror
    bool ok() const { return stage == Stage::Ok; }
};

// What the server answered to each of the line settings.
struct LineReport {
    rfc2217::OptionState baud = rfc2217::OptionState::Pending;
    rfc2217::OptionState dataSize = rfc2217::OptionState::Pending;
    rfc2217::OptionState parity = rfc2217::OptionState::Pending;
    rfc2217::OptionState stopSize = rfc2217::OptionState::Pending;
    rfc2217::OptionState control = rfc2217::OptionState::Pending;
    bool allAccepted() const;
};

// How long the steps wait at most.
inline constexpr int kConnectTimeoutMs = 3000;
inline constexpr int kSettleMs = 1500;      // for the telnet opening
// For a server that refuses at once: it says so in the same burst as its
// telnet opening, so after the opening a short look is enough; raw TCP has
// no opening to go by.
inline constexpr int kRefusalGraceMs = 150;
inline constexpr int kRefusalGraceAfterOpeningMs = 40;
inline constexpr int kAnswerMs = 1000;      // for answers to line settings and purges

class Link {
public:
    Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link();

    // Resolves the host and connects to the first address that answers,
    // within timeoutMs for all of them; TCP_NODELAY and keep-alive on. For a
    // "+tls" address the TLS handshake follows within the same time, the
    // server's certificate checked for the host against caFile (PEM) or,
    // when it is empty, the system's trusted authorities.
    Outcome connect(const Address& address, int timeoutMs = kConnectTimeoutMs, const std::string& caFile = {});
    // RFC 2217: sends the telnet opening and waits for the verdict on
    // COM-PORT; both kinds then wait a moment for a server that hangs up at
    // once (ser2net's answer to a second client), InUse when it said so.
    Outcome settle();
    // The server's verdict on COM-PORT (Refused for raw TCP).
    rfc2217::OptionState comPort() const;
    bool telnet() const { return address_.scheme == Scheme::Rfc2217; }

    // Sets baud rate, data bits, parity ('N'), stop bits (1) and no flow
    // control, and waits up to kAnswerMs for the answers. Nothing is sent
    // when the server refused COM-PORT (every entry Refused) or for raw TCP.
    LineReport setLine(std::uint32_t baud, std::uint8_t dataBits);

    // Writes all bytes (escaped for telnet), waiting at most timeoutMs; a
    // system error code (syserr). A connection that is gone is IoDevice.
    int write(std::span<const std::uint8_t> bytes, int timeoutMs);
    // What has arrived, at most buffer.size() bytes, without waiting. A
    // connection that is gone gives IoDevice once its data is taken.
    int read(std::span<std::uint8_t> buffer, std::size_t& got);
    // Drops what has arrived and, for telnet with COM-PORT, asks the server
    // to drop what its serial line received, then drops what arrives until
    // it confirms (at most kAnswerMs).
    int discardInput();
    // Drops what was not sent yet and, for telnet with COM-PORT, asks the
    // server to drop what waits for its serial line.
    int discardOutput();

    int fd() const { return fd_; }
    bool gone() const { return gone_; }
    void close();

private:
    // Reads what the socket holds, waiting up to waitMs for the first byte.
    // False when the connection is gone.
    bool pump(int waitMs);
    Outcome handshake(int timeoutMs, const std::string& caFile);
    // One receive or send on the socket or through TLS: bytes moved, 0 at
    // the end of the stream (receive), -1 with errno set.
    long receiveSome(std::uint8_t* buffer, std::size_t size);
    long sendSome(const std::uint8_t* data, std::size_t size);
    int flush(int deadlineMs);
    int sendControl(const std::vector<std::uint8_t>& bytes);

    Address address_;
    int fd_ = -1;
    bool gone_ = false;
    int goneError_ = 0;
    rfc2217::Session session_;
    std::vector<std::uint8_t> in_; // data not yet read
    std::size_t inNext_ = 0;
    std::vector<std::uint8_t> out_; // bytes not yet sent, escaped
    std::vector<rfc2217::ComPortReply> replies_;
    std::uint8_t sentUnit_ = 0; // where the bytes sent so far leave the telnet stream
    struct Tls;
    std::unique_ptr<Tls> tls_;
    std::size_t tlsPending_ = 0; // bytes of out_ in a TLS record begun but not yet sent
};

// The trusted authorities for TLS ports: key CAFile of [Serial Ports] in the
// module profile, empty for the system's store.
std::string ConfiguredCaFile();

// The error code a failed Connect shows for an outcome: AccessDenied for
// InUse, a not-found code for everything else.
int ErrorOfOutcome(const Outcome& outcome);
// One line for people: "connection refused", "no route to host", ...
std::string DescribeOutcome(const Outcome& outcome);

} // namespace linkctl::net
