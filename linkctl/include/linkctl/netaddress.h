#pragma once
// Network ports: what a COM name may lead to besides a device node.
// "rfc2217://HOST:PORT" is telnet with the COM-PORT option (the far end's
// serial line set and purged as a local one), "tcp://HOST:PORT" raw bytes;
// "+tls" after either scheme wraps the connection in TLS. IPv6 literals go in
// brackets ("tcp://[::1]:4001"). Pure text handling, no resolving.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linkctl::net {

enum class Scheme : std::uint8_t { Tcp, Rfc2217 };

struct Address {
    Scheme scheme = Scheme::Tcp;
    bool tls = false;
    std::string host; // without brackets
    std::uint16_t port = 0;
    friend bool operator==(const Address&, const Address&) = default;
};

// True when text names a network port (has a "scheme://" prefix), well
// formed or not: such a target is never taken for a device path.
bool IsNetworkTarget(std::string_view text);

// The address in text, or nothing with why set to a short reason ("missing
// port", "port out of range", "unknown scheme \"ftp\"", ...).
std::optional<Address> ParseAddress(std::string_view text, std::string* why = nullptr);

// The canonical text of an address, brackets around IPv6 literals.
std::string FormatAddress(const Address& address);

// "rfc2217", "tcp", "rfc2217+tls", "tcp+tls".
std::string_view SchemeName(Scheme scheme, bool tls);

} // namespace linkctl::net
