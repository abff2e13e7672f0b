/*
 * Converts variants from one type to another, and text between UTF-8, UTF-16 and a quoted form.
 * convertTo gets whole numbers through wholeOf, which rounds reals and refuses types without a
 * number, and then checks the target's range where it is narrower. QuoteText and EscapeControls
 * share one escaping loop, and UnquoteText reads QuoteText's output back. ReadWholeText splits a
 * number into sign, base and magnitude, and WholeText::value turns those into a signed 64-bit
 * number when it fits.
 */
#include "host/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace host {

// Names follow automation, where long is 32 bits and short 16, whatever the platform's C++ long
// is.
std::string_view TypeName(VarType t) {
    switch (t) {
    case VarType::Empty: return "void";
    case VarType::Bool: return "bool";
    case VarType::I2: return "short";
    case VarType::I4: return "long";
    case VarType::R4: return "float";
    case VarType::Text: return "text";
    case VarType::Color: return "color";
    case VarType::Picture: return "picture";
    case VarType::Font: return "font";
    }
    return "?";
}

namespace {

// Whole number of a numeric variant; reals round half to even (the
// automation rule), out-of-range reals fail.
std::optional<std::int64_t> wholeOf(const Variant& v) {
    switch (v.type()) {
    case VarType::Bool: return v.toBool() ? -1 : 0; // automation TRUE is -1
    case VarType::I2: return v.toI2();
    case VarType::I4: return v.toI4();
    case VarType::Color: return static_cast<std::int64_t>(v.toColor().value);
    case VarType::R4: {
        const double d = v.toR4();
        // Just under 2^63, about 9.22e18, so the cast below cannot overflow; NaN and the
        // infinities are refused too.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(std::nearbyint(d)); // default mode: half to even
    }
    default: return std::nullopt;
    }
}

} // namespace

std::optional<Variant> Variant::convertTo(VarType target) const {
    if (type() == target) return *this;
    switch (target) {
    case VarType::Empty: return Variant();
    case VarType::Bool: {
        // Tested before any rounding: 0.25 is true, while wholeOf would round it to 0.
        if (type() == VarType::R4) return Variant(toR4() != 0.0f);
        auto w = wholeOf(*this);
        if (!w) return std::nullopt;
        return Variant(*w != 0);
    }
    case VarType::I2: {
        auto w = wholeOf(*this);
        // The check is on the rounded number: 32767.4 still fits, while 32767.5 rounds to 32768
        // and fails.
        if (!w || *w < std::numeric_limits<std::int16_t>::min() || *w > std::numeric_limits<std::int16_t>::max())
            return std::nullopt;
        return Variant(static_cast<std::int16_t>(*w));
    }
    case VarType::I4: {
        // A colour must return before the range check: 0x80000005 is 2147483653 here and would be
        // refused, but comes out as -2147483643.
        auto w = wholeOf(*this);
        // Colours above 0x7FFFFFFF (system colours) keep their bits.
        if (w && type() == VarType::Color) return Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(*w)));
        if (!w || *w < std::numeric_limits<std::int32_t>::min() || *w > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return Variant(static_cast<std::int32_t>(*w));
    }
    // Floats hold 24 significant bits, so a large long may change: 16777217 becomes 16777216.
    // Colours are not taken as reals.
    case VarType::R4:
        switch (type()) {
        case VarType::Bool: return Variant(toBool() ? -1.0f : 0.0f);
        case VarType::I2: return Variant(static_cast<float>(toI2()));
        case VarType::I4: return Variant(static_cast<float>(toI4()));
        default: return std::nullopt;
        }
    case VarType::Color: {
        if (type() != VarType::I2 && type() != VarType::I4) return std::nullopt;
        auto w = wholeOf(*this);
        // wholeOf has a value for both types let through, so w needs no check. Negative numbers
        // keep their bits: -1 becomes 0xFFFFFFFF.
        return Variant(Color{static_cast<std::uint32_t>(*w)});
    }
    case VarType::Picture:
        if (type() == VarType::Empty) return Variant(PicturePtr{});
        return std::nullopt;
    case VarType::Font:
        if (type() == VarType::Empty) return Variant(FontPtr{});
        return std::nullopt;
    case VarType::Text: return std::nullopt;
    }
    return std::nullopt;
}

// Has no failure result: bytes that form no character become U+FFFD. Overlong forms and surrogates
// written as three bytes are decoded like the rest, and a caller that must refuse them checks the
// result, as validUtf8 does.
std::u16string FromUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        std::size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c >> 5) == 0x6) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c >> 4) == 0xE) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c >> 3) == 0x1E) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // Checked before the loop reads ahead, so s[i + k] stays inside the text.
        if (i + len > s.size()) {
            out.push_back(u'\uFFFD');
            break;
        }
        bool bad = false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) {
                bad = true;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (bad) {
            out.push_back(u'\uFFFD');
            // Skips the lead byte alone, so the byte that broke the sequence is read afresh: C3 41
            // gives U+FFFD and then A.
            ++i;
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: its top ten bits give D83D and its low ten DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// An unpaired half is written as three bytes of its own, so D800 gives ED A0 80, which FromUtf8
// turns back into D800.
std::string ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

namespace {

// C0, DEL and C1: the characters a terminal may act on instead of showing.
constexpr bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string escaped(std::u16string_view text, bool quoting) {
    std::string s;
    std::size_t plain = 0; // start of the characters not yet written
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        char esc[8] = {};
        if (c == u'\r') std::snprintf(esc, sizeof esc, "\\r");
        else if (c == u'\n') std::snprintf(esc, sizeof esc, "\\n");
        else if (quoting && (c == u'"' || c == u'\\')) std::snprintf(esc, sizeof esc, "\\%c", static_cast<char>(c));
        else if (isControl(c)) std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned>(c));
        else continue;
        // Writes the run of plain characters in one go; converting them one at a time would split
        // surrogate pairs.
        s += ToUtf8(text.substr(plain, i - plain));
        s += esc;
        plain = i + 1;
    }
    return s += ToUtf8(text.substr(plain));
}

} // namespace

std::string QuoteText(std::u16string_view text) { return '"' + escaped(text, true) + '"'; }

// For display: quotes and backslashes stay as they are, so a typed \n and a real line feed look
// alike and the result cannot be read back reliably.
std::string EscapeControls(std::u16string_view text) { return escaped(text, false); }

// With rest given, it receives whatever follows the closing quote; without it, the quote must end
// the text. On failure rest is left untouched.
std::optional<std::u16string> UnquoteText(std::string_view s, std::string_view* rest) {
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::string out;
    std::size_t i = 1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') break;
        if (c != '\\') {
            out += c;
            continue;
        }
        // Taking the next character here keeps an escaped quote from ending the text at the test
        // above.
        if (++i >= s.size()) return std::nullopt;
        switch (s[i]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'x': {
            unsigned v = 0;
            if (i + 2 >= s.size()) return std::nullopt;
            auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
            // Both digits must be hex: at \x4g from_chars stops after one, and the text is
            // refused.
            if (r.ptr != s.data() + i + 3) return std::nullopt;
            out += ToUtf8(std::u16string(1, static_cast<char16_t>(v))); // the character U+00HH, not a byte
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    if (i >= s.size()) return std::nullopt; // no closing quote
    if (rest) *rest = s.substr(i + 1);
    else if (i + 1 != s.size()) return std::nullopt;
    // Decoded once at the end, so é typed as UTF-8 and \xE9 both yield U+00E9.
    return FromUtf8(out);
}

std::optional<WholeText> ReadWholeText(std::string_view s) {
    WholeText w;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        w.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.starts_with("0x") || s.starts_with("0X")) {
        w.hex = true;
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    // Read as unsigned, which takes no sign of its own: "--5" and "+-3" fail here.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), w.magnitude, base);
    // Refuses a magnitude too large for its type, and trailing characters as in 12a.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return w;
}

std::optional<std::int64_t> WholeText::value() const {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (magnitude > largest) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest + 1) return std::nullopt;
    // The lowest value has no positive twin, so 2^63 cannot be cast and then negated like the
    // rest; it is returned directly.
    if (magnitude == largest + 1) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
}

} // namespace host
