/*
 * Turns lines of the QZ5 text protocol into commands and typed values, and turns values back into
 * report lines. ParseCommand splits a line but leaves the value of a put as raw text; ReadValue
 * gives such text its type, following the Form that FormOf names for the setting code. Bad input
 * comes back as an empty optional, or from ParseCommand as a command whose kind was left as
 * constructed. No state is kept between calls.
 */
#include "sim/protocol.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vantor::sim {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view TrimBlanks(std::string_view s) {
    s = SkipBlanks(s);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal integer with an optional sign at the front of s (after blanks);
// advances s past it.
std::optional<long long> TakeNumber(std::string_view& s) {
    s = SkipBlanks(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // from_chars accepts a minus sign of its own, so without this digit check "--5" would read as
    // 5.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front()))) return std::nullopt;
    long long v = 0;
    const char* first = s.data();
    const auto [ptr, ec] = std::from_chars(first, first + s.size(), v);
    // More digits than a long long can hold end here. What passes is zero or more, so negating it
    // cannot overflow.
    if (ec != std::errc() || ptr == first) return std::nullopt;
    s.remove_prefix(static_cast<std::size_t>(ptr - first));
    return negative ? -v : v;
}

} // namespace

std::optional<std::int32_t> ReadInteger(std::string_view text) {
    std::string_view s = text;
    const auto v = TakeNumber(s);
    // Only blanks may follow the number: " -40 " reads as -40, while "4x" and "4 5" fail.
    if (!v || !SkipBlanks(s).empty()) return std::nullopt;
    if (*v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<float> ReadReal(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // from_chars would also take "inf", "nan" or a second minus sign; requiring a digit or a point
    // first keeps them out.
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.')) return std::nullopt;
    float v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The whole text must be used up, so "1.5x" fails, and so does "1e99", which no float can
    // hold.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return negative ? -v : v;
}

std::optional<Value> ReadValue(int code, std::string_view text) {
    switch (FormOf(code)) {
    case Form::Integer:
        if (auto v = ReadInteger(text)) return Value(*v);
        return std::nullopt;
    case Form::Real:
        if (auto v = ReadReal(text)) return Value(*v);
        return std::nullopt;
    case Form::Text:
        // A line end inside a text would be sent as two report lines.
        if (text.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
        return Value(std::string(text));
    }
    return std::nullopt;
}

Command ParseCommand(std::string_view line) {
    Command cmd;
    std::string_view s = SkipBlanks(line);
    if (s.empty()) {
        cmd.kind = CommandKind::Blank;
        return cmd;
    }
    if (TrimBlanks(s) == "reset") {
        cmd.kind = CommandKind::Reset;
        return cmd;
    }
    // No blank is needed after the prefix: "QZ53,4,8" is channel 3, code 4.
    if (!s.starts_with("QZ5")) return cmd;
    s.remove_prefix(3);
    const auto channel = TakeNumber(s);
    s = SkipBlanks(s);
    if (!channel || s.empty() || s.front() != ',') return cmd;
    s.remove_prefix(1);
    const auto code = TakeNumber(s);
    if (!code || *channel < std::numeric_limits<int>::min() || *channel > std::numeric_limits<int>::max() ||
        *code < std::numeric_limits<int>::min() || *code > std::numeric_limits<int>::max())
        return cmd;
    // Filled in before the kind is settled, so a command that is not recognised below still
    // carries both numbers. They are only known to fit an int; whether such an output or setting
    // exists is left to the caller.
    cmd.channel = static_cast<int>(*channel);
    cmd.code = static_cast<int>(*code);
    if (cmd.channel == 0) {
        // Whole-device commands carry no value; whatever follows is ignored.
        switch (cmd.code) {
        case 0: cmd.kind = CommandKind::Save; break;
        case 1: cmd.kind = CommandKind::ReadAll; break;
        case 5: cmd.kind = CommandKind::Ping; break;
        default: break;
        }
        return cmd;
    }
    const std::string_view afterCode = SkipBlanks(s);
    if (afterCode.empty() || afterCode.front() != ',') return cmd;
    cmd.kind = CommandKind::Put;
    // Kept exactly as sent, with blanks and further commas: "QZ5 3,4, a,b" gives " a,b".
    cmd.value = std::string(afterCode.substr(1));
    return cmd;
}

std::string FormatValue(const Value& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
    if (const auto* f = std::get_if<float>(&v)) {
        // Room for the longest float: a sign, 39 digits, the point and six decimals make 47
        // characters.
        char buf[64];
        // Six decimals whatever the value, so a rate of 10 is sent as "10.000000".
        std::snprintf(buf, sizeof buf, "%f", static_cast<double>(*f));
        return buf;
    }
    return std::get<std::string>(v);
}

std::string ReportLine(int channel, int code, const Value& v) {
    return "QZ5 " + std::to_string(channel) + "," + std::to_string(code) + "," + FormatValue(v) + "\r\n";
}

std::string LiveLine(int channel, std::int32_t value) { return ReportLine(channel, kLiveCode, Value(value)); }

std::string FirmwareLine(std::string_view revision) { return "QZ5 0,5," + std::string(revision) + "\r\n"; }

} // namespace vantor::sim
