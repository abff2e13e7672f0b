#include "linkctl/protocol.h"

#include "linkctl/codepage.h"
#include "linkctl/settings.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace linkctl::protocol {

namespace {

// "QZ5 <channel>,<code>," — the part every setting line shares.
std::string head(std::int32_t channel, int code) {
    // The longest 32-bit number, -2147483648, takes 11 characters, so the conversion cannot run
    // out of room and its error code needs no check.
    char number[16];
    std::string s = "QZ5 ";
    s.append(number, std::to_chars(number, number + sizeof number, channel).ptr);
    s += ',';
    s.append(number, std::to_chars(number, number + sizeof number, code).ptr);
    s += ',';
    return s;
}

// isspace() of the C locale, the blanks the formatted-input rules skip.
constexpr bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A cursor over the line with the conversions the patterns use.
struct Scanner {
    // A conversion that fails leaves its output untouched and the cursor where it was, except that
    // integer() may already have passed blanks. literal() skips no blanks, so a blank before a
    // comma ends the match.
    std::string_view s;
    std::size_t i = 0;

    void skipBlanks() {
        while (i < s.size() && isBlank(s[i])) ++i;
    }
    bool literal(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // %d: blanks, an optional sign, at least one digit.
    bool integer(std::int32_t& out) {
        skipBlanks();
        std::size_t j = i;
        bool negative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative = s[j++] == '-';
        if (j >= s.size() || s[j] < '0' || s[j] > '9') return false;
        std::int64_t v = 0;
        // One above the largest int32, so that -2147483648 can still be built before the sign is
        // applied. Once v reaches it, further digits are consumed but no longer added, which keeps
        // v far from int64 overflow. "9999999999" stops at that value and is then clamped to
        // 2147483647.
        constexpr std::int64_t cap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
        for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j)
            if (v < cap) v = v * 10 + (s[j] - '0');
        if (negative) v = -v;
        if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
        if (v < std::numeric_limits<std::int32_t>::min()) v = std::numeric_limits<std::int32_t>::min();
        out = static_cast<std::int32_t>(v);
        i = j;
        return true;
    }
    // %f: the subject sequence strtof accepts, in the C locale.
    bool real(float& out) {
        // Created once and kept for the life of the process. With the program's own locale, a
        // decimal comma would make "2.5" read as 2.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
        // strtof_l needs a terminating NUL, which a string_view does not promise.
        const std::string rest(s.substr(i));
        char* end = nullptr;
        const float v = strtof_l(rest.c_str(), &end, cLocale);
        if (end == rest.c_str()) return false;
        out = v;
        i += static_cast<std::size_t>(end - rest.c_str());
        return true;
    }
    // %[^\r\n]: one or more characters up to the end of the line.
    bool text(std::string& out) {
        std::size_t j = i;
        while (j < s.size() && s[j] != '\r' && s[j] != '\n') ++j;
        if (j == i) return false;
        out.assign(s.substr(i, j - i));
        i = j;
        return true;
    }
};

// "QZ5 %d,%d," — returns how many numbers were read (0, 1 or 2) and leaves
// the scanner after the second comma when it matched.
int scanHeader(Scanner& sc, std::int32_t& channel, std::int32_t& fieldCode, bool& thirdComma) {
    thirdComma = false;
    // The blank after the 5 may be missing: "QZ57,3," still reads as channel 7, code 3. The comma
    // after the code is optional too and is reported through thirdComma, because whole-device
    // commands come without it.
    if (!sc.literal('Q') || !sc.literal('Z') || !sc.literal('5')) return 0;
    sc.skipBlanks();
    if (!sc.integer(channel)) return 0;
    if (!sc.literal(',')) return 1;
    if (!sc.integer(fieldCode)) return 1;
    thirdComma = sc.literal(',');
    return 2;
}

} // namespace

const FieldInfo* FieldOf(int c) {
    const Setting* s = SettingOfCode(c);
    return s ? &s->field : nullptr;
}

std::string EncodeInteger(std::int32_t channel, int c, std::int32_t value) {
    std::string line = head(channel, c);
    char buf[16];
    line.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
    return line += "\r\n";
}

std::string EncodeReal(std::int32_t channel, int c, float value) {
    std::string line = head(channel, c);
    // The largest float in fixed notation with six decimals needs 46 characters.
    char buf[64];
    // Six decimals whatever the size: 2.5 goes out as "2.500000", and anything that rounds below
    // 0.000001 as zero. to_chars ignores the locale, so the separator is a point.
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, 6);
    line.append(buf, r.ptr);
    return line += "\r\n";
}

static_assert(kMaxReportLine + 2 <= kMaxCommandLine, "a text whose echo is kept whole must also fit the command line");

// Room left after the header, in bytes. For channel 12 and code 5 the header "QZ5 12,5," takes 9,
// leaving kMaxReportLine - 9. The subtraction is unsigned, so kMaxReportLine must not be smaller
// than the longest header, 28 bytes.
std::size_t MaxTextLength(std::int32_t channel, int c) { return kMaxReportLine - head(channel, c).size(); }

// Each of these bytes would break the line: receivedLine stops at a CR and drops LF and NUL, and
// ParseReport ends the line at a NUL. Replacing one for one after the cut keeps the length within
// the limit.
std::string FitText(std::int32_t channel, int c, std::string_view text) {
    std::string s(text.substr(0, MaxTextLength(channel, c)));
    for (char& ch : s)
        if (ch == '\r' || ch == '\n' || ch == '\0') ch = ' ';
    return s;
}

std::string EncodeText(std::int32_t channel, int c, std::string_view text) {
    return head(channel, c) + FitText(channel, c, text) + "\r\n";
}

// Every early return leaves kind at its initial value, so callers judge a line by kind and use
// hasHeader only to learn whether channel and code were read.
Report ParseReport(std::string_view line) {
    // Read as a C string.
    if (const auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);

    Report r;
    if (line.empty() || line.front() == '!') return r;

    Scanner sc{line};
    bool comma = false;
    if (scanHeader(sc, r.channel, r.code, comma) < 2) return r;
    // Set before the channel and code are checked, so that a line refused further down can still
    // be shown with its numbers.
    r.hasHeader = true;
    if (!ChannelInStore(r.channel)) return r;

    if (r.channel == 0) {
        // On channel 0 the firmware revision is the one report accepted; other codes are returned
        // with their header alone.
        if (r.code != code::FirmwareRevision) return r;
        r.kind = ReportKind::FirmwareRevision;
        if (comma) sc.text(r.text); // an answer without text still shows the device is alive
        return r;
    }

    const FieldInfo* field = FieldOf(r.code);
    if (!field) return r;
    switch (field->form) {
    case Form::Integer:
        // A missing or unreadable number counts as 0 and the report is still delivered, unlike a
        // text field without text.
        if (!comma || !sc.integer(r.number)) r.number = 0;
        r.kind = r.code == code::LiveValue ? ReportKind::LiveValue : ReportKind::Integer;
        break;
    case Form::Real:
        if (!comma || !sc.real(r.rate)) r.rate = 0.0f;
        r.kind = ReportKind::Rate;
        break;
    case Form::Text:
        // An empty name is a valid report and gets the placeholder. Any other text field without
        // text keeps its initial kind, and decodeReceived then shows it as not understood.
        if (r.code == code::Name) {
            if (!comma || !sc.text(r.text)) r.text = kUninitializedName;
            r.kind = ReportKind::Name;
        } else if (comma && sc.text(r.text)) {
            r.kind = ReportKind::Text;
        }
        break;
    }
    return r;
}

// ---- reading the conversation ----

namespace {

// The line as the control's assembler hands it to the reader.
std::string receivedLine(std::string_view bytes) {
    std::string line;
    for (const char ch : bytes) {
        // The LF that follows the previous line's CR may lead this one; skipping LF and NUL
        // removes it. Characters beyond kMaxReportLine are dropped and the line is still read.
        if (ch == '\r') break;
        if (ch == '\n' || ch == '\0') continue;
        if (line.size() < kMaxReportLine) line += ch;
    }
    return line;
}

DecodedLine decodeReceived(std::string_view bytes) {
    DecodedLine d;
    d.direction = Direction::Received;
    const Report r = ParseReport(receivedLine(bytes));
    d.hasHeader = r.hasHeader;
    d.channel = r.channel;
    d.code = r.code;
    // The field is named only if the report was accepted, as the table may know a code whose line
    // was refused.
    if (const FieldInfo* f = FieldOf(r.code); f && r.kind != ReportKind::Dropped) d.field = f->name;
    char buf[64];
    switch (r.kind) {
    case ReportKind::Dropped: d.kind = LineKind::Unknown; break;
    case ReportKind::FirmwareRevision:
        d.kind = LineKind::PingAnswer;
        d.field = "FirmwareRevision";
        d.value = r.text;
        break;
    case ReportKind::LiveValue:
    case ReportKind::Integer:
        d.kind = r.kind == ReportKind::LiveValue ? LineKind::LiveValue : LineKind::Setting;
        d.value.assign(buf, std::to_chars(buf, buf + sizeof buf, r.number).ptr);
        break;
    case ReportKind::Rate:
        d.kind = LineKind::Setting;
        // Shortest form that reads back to the same float, so 0.1 shows as "0.1" although
        // EncodeReal sends "0.100000".
        d.value.assign(buf, std::to_chars(buf, buf + sizeof buf, r.rate).ptr);
        break;
    case ReportKind::Text:
    case ReportKind::Name:
        d.kind = LineKind::Setting;
        d.value = r.text;
        break;
    }
    return d;
}

DecodedLine decodeSent(std::string_view bytes) {
    DecodedLine d;
    d.direction = Direction::Sent;
    while (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n' || bytes.back() == '\0'))
        bytes.remove_suffix(1);
    // The last two characters of kRestoreLine are left out because the line ending has just been
    // stripped from bytes.
    if (bytes == kRestoreLine.substr(0, kRestoreLine.size() - 2)) {
        d.kind = LineKind::WholeDevice;
        d.field = "RestoreSavedSettings";
        return d;
    }
    Scanner sc{bytes};
    bool comma = false;
    if (scanHeader(sc, d.channel, d.code, comma) < 2) return d;
    d.hasHeader = true;
    // Whole-device commands end right after the code: "QZ5 0,1" is ReadCurrentSettings, while "QZ5
    // 0,1," or anything else behind the 1 stays unknown.
    const bool bare = !comma && sc.i == bytes.size();
    if (d.channel == 0) {
        if (!bare) return d;
        switch (d.code) {
        case 0:
            d.kind = LineKind::WholeDevice;
            d.field = "SaveCurrentSettings";
            break;
        case 1:
            d.kind = LineKind::WholeDevice;
            d.field = "ReadCurrentSettings";
            break;
        case code::FirmwareRevision: d.kind = LineKind::Ping; break;
        default: break;
        }
        return d;
    }
    const FieldInfo* f = FieldOf(d.code);
    // A live value is accepted only from the device, so a sent line with that code is not a
    // setting. The header is already stored, and DescribeLine can still name the code.
    if (!comma || !f || d.code == code::LiveValue || !ChannelInStore(d.channel)) return d;
    d.kind = LineKind::Setting;
    d.field = f->name;
    // Kept exactly as sent, without checking it against the field's form; it may be empty.
    d.value.assign(bytes.substr(sc.i));
    return d;
}

// Takes one UTF-16 unit and does not join surrogate pairs; Windows-1252 has no character that
// needs one. The euro sign U+20AC takes the last branch and gives E2 82 AC.
void appendUtf8(std::string& out, char16_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The backslash is doubled so that an escape can be told from the same characters in the data.
// Bytes without a short form become two hex digits, such as \x1b.
void appendEscaped(std::string& out, unsigned char b) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (b) {
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\\': out += "\\\\"; return;
    default: break;
    }
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
}

// A text from the wire in words: Windows-1252 read as such, control
// characters still visible.
std::string readableText(std::string_view bytes) {
    std::string out;
    const std::u16string wide = FromWindows1252(bytes);
    for (const char16_t c : wide) {
        // Tested after decoding, so a byte that stands for a printable character is shown as that
        // character. Every value that passes is below 0x100, and the cast loses nothing.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == u'\\')
            appendEscaped(out, static_cast<unsigned char>(c));
        else appendUtf8(out, c);
    }
    return out;
}

} // namespace

DecodedLine DecodeLine(Direction direction, std::string_view line) {
    return direction == Direction::Received ? decodeReceived(line) : decodeSent(line);
}

// With ": " as separator, a name setting on channel 3 reads "Output 3: Name = Pump". Channel 0 and
// lines without a header are called "Device".
std::string DescribeLine(const DecodedLine& d, std::string_view separator) {
    std::string s = d.hasHeader && d.channel != 0 ? "Output " + std::to_string(d.channel) : std::string("Device");
    s += separator;
    switch (d.kind) {
    case LineKind::Ping: return s + "Ping";
    case LineKind::WholeDevice: return s.append(d.field);
    case LineKind::PingAnswer:
    case LineKind::Setting:
    case LineKind::LiveValue: return s.append(d.field).append(" = ").append(readableText(d.value));
    case LineKind::Unknown: break;
    }
    // Without a header there is neither channel nor code to show, so the prefix built above is
    // discarded.
    if (!d.hasHeader) return "Not understood";
    return s + "code " + std::to_string(d.code) + " not understood";
}

// Unlike readableText, this decodes no code page: every byte outside printable ASCII is escaped,
// so byte 0x80 appears as \x80 and not as a euro sign.
std::string VisibleBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7F && b != '\\') out += ch;
        else appendEscaped(out, b);
    }
    return out;
}

} // namespace linkctl::protocol
