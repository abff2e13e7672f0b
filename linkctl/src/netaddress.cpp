#include "linkctl/netaddress.h"

#include <cctype>
#include <charconv>

namespace linkctl::net {

namespace {

// Returns false so that it can stand in an expression; ParseAddress drops that value with the
// comma operator and returns nullopt. A null why means that the caller does not want the reason.
bool fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

// Only a is lowered, so b must be lower case already, as the names in the scheme table are. The
// cast is needed because tolower is undefined for a negative char.
bool lowerEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// On a miss scheme and tls keep the values they had.
bool schemeOf(std::string_view text, Scheme& scheme, bool& tls) {
    struct Row {
        std::string_view name;
        Scheme scheme;
        bool tls;
    };
    static constexpr Row kRows[] = {{"rfc2217", Scheme::Rfc2217, false},
                                    {"rfc2217+tls", Scheme::Rfc2217, true},
                                    {"tcp", Scheme::Tcp, false},
                                    {"tcp+tls", Scheme::Tcp, true}};
    for (const Row& r : kRows)
        if (lowerEquals(text, r.name)) {
            scheme = r.scheme;
            tls = r.tls;
            return true;
        }
    return false;
}

// A host name or IPv4 literal: letters, digits, '-', '.', '_'.
bool plainHost(std::string_view h) {
    for (const char c : h)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
    return !h.empty();
}

bool ipv6Literal(std::string_view h) {
    if (h.find(':') == std::string_view::npos) return false;
    for (const char c : h)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.' && c != '%') return false;
    return true;
}

} // namespace

bool IsNetworkTarget(std::string_view text) {
    const auto p = text.find("://");
    if (p == std::string_view::npos || p == 0) return false;
    for (const char c : text.substr(0, p))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+') return false;
    return true;
}

std::optional<Address> ParseAddress(std::string_view text, std::string* why) {
    Address a;
    const auto p = text.find("://");
    if (p == std::string_view::npos) return fail(why, "not a network address"), std::nullopt;
    if (!schemeOf(text.substr(0, p), a.scheme, a.tls))
        return fail(why, "unknown scheme \"" + std::string(text.substr(0, p)) + "\""), std::nullopt;
    std::string_view rest = text.substr(p + 3);
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    std::string_view portText;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return fail(why, "unbalanced brackets"), std::nullopt;
        const std::string_view host = rest.substr(1, close - 1);
        if (!ipv6Literal(host)) return fail(why, "bad IPv6 address"), std::nullopt;
        a.host = host;
        rest.remove_prefix(close + 1);
        if (rest.empty()) return fail(why, "missing port"), std::nullopt;
        if (rest.front() != ':') return fail(why, "unexpected text after the address"), std::nullopt;
        portText = rest.substr(1);
    } else {
        if (rest.find_first_of("[]") != std::string_view::npos) return fail(why, "unbalanced brackets"), std::nullopt;
        // Taking the last colon makes an unbracketed "::1" split into host ":" and port "1", and
        // the colon left in the host then gives the message about brackets.
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos) return fail(why, "missing port"), std::nullopt;
        const std::string_view host = rest.substr(0, colon);
        if (host.find(':') != std::string_view::npos) return fail(why, "IPv6 addresses go in brackets"), std::nullopt;
        if (host.empty()) return fail(why, "missing host"), std::nullopt;
        if (!plainHost(host)) return fail(why, "bad host name"), std::nullopt;
        a.host = host;
        portText = rest.substr(colon + 1);
    }
    if (portText.empty()) return fail(why, "missing port"), std::nullopt;
    unsigned long port = 0;
    const auto r = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars consumes all the digits even when the number overflows. A port of thirty digits
    // therefore passes this test and is reported as out of range below, while "80x", "-1" or "+80"
    // is a bad port.
    if (r.ptr != portText.data() + portText.size() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        return fail(why, "bad port"), std::nullopt;
    if (r.ec != std::errc() || port == 0 || port > 65535) return fail(why, "port out of range"), std::nullopt;
    a.port = static_cast<std::uint16_t>(port);
    return a;
}

std::string_view SchemeName(Scheme scheme, bool tls) {
    if (scheme == Scheme::Rfc2217) return tls ? "rfc2217+tls" : "rfc2217";
    return tls ? "tcp+tls" : "tcp";
}

std::string FormatAddress(const Address& a) {
    std::string out(SchemeName(a.scheme, a.tls));
    out += "://";
    // plainHost admits no colon, so in a parsed address a colon can only mean IPv6.
    if (a.host.find(':') != std::string::npos) out += "[" + a.host + "]";
    else out += a.host;
    out += ":" + std::to_string(a.port);
    return out;
}

} // namespace linkctl::net
