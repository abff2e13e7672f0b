#include "linkctl/protocol.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace linkctl::protocol {

namespace {

constexpr std::array<FieldInfo, 20> kFields = {{
    {code::SourceChannel, Form::Integer, "SourceChannel"},
    {code::Message, Form::Text, "Message"},
    {code::Filter, Form::Text, "Filter"},
    {code::Index, Form::Integer, "Index"},
    {code::Length, Form::Integer, "Length"},
    {code::StorageType, Form::Integer, "StorageType"},
    {code::OutputScale, Form::Text, "OutputScale"},
    {code::OutputOffset, Form::Integer, "OutputOffset"},
    {code::DisplayScale, Form::Text, "DisplayScale"},
    {code::DisplayOffset, Form::Integer, "DisplayOffset"},
    {code::UpdateRate, Form::Real, "UpdateRate"},
    {code::Name, Form::Text, "Name"},
    {code::Options, Form::Integer, "Options"},
    {code::OutputType, Form::Integer, "OutputType"},
    {code::OutputMode, Form::Integer, "OutputMode"},
    {code::AuxValue, Form::Integer, "AuxValue"},
    {code::DefaultValue, Form::Integer, "DefaultValue"},
    {code::Timeout, Form::Integer, "Timeout"},
    {code::Comments, Form::Text, "Comments"},
    {code::LiveValue, Form::Integer, "Value"},
}};

// "QZ5 <channel>,<code>," — the part every setting line shares.
std::string head(std::int32_t channel, int code) {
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
    std::string_view s;
    std::size_t i = 0;

    void skipBlanks() {
        while (i < s.size() && isBlank(s[i])) ++i;
    }
    bool literal(char c) {
        if (i < s.size() && s[i] == c) { ++i; return true; }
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
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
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
    for (const auto& f : kFields)
        if (f.code == c) return &f;
    return nullptr;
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
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, 6);
    line.append(buf, r.ptr);
    return line += "\r\n";
}

static_assert(kMaxReportLine + 2 <= kMaxCommandLine, "a text whose echo is kept whole must also fit the command line");

std::size_t MaxTextLength(std::int32_t channel, int c) { return kMaxReportLine - head(channel, c).size(); }

std::string FitText(std::int32_t channel, int c, std::string_view text) {
    std::string s(text.substr(0, MaxTextLength(channel, c)));
    for (char& ch : s)
        if (ch == '\r' || ch == '\n' || ch == '\0') ch = ' ';
    return s;
}

std::string EncodeText(std::int32_t channel, int c, std::string_view text) {
    return head(channel, c) + FitText(channel, c, text) + "\r\n";
}

Report ParseReport(std::string_view line) {
    // Read as a C string.
    if (const auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);

    Report r;
    if (line.empty() || line.front() == '!') return r;

    Scanner sc{line};
    bool comma = false;
    if (scanHeader(sc, r.channel, r.code, comma) < 2) return r;
    r.hasHeader = true;
    if (!ChannelInStore(r.channel)) return r;

    if (r.channel == 0) {
        if (r.code != code::FirmwareRevision) return r;
        r.kind = ReportKind::FirmwareRevision;
        if (comma) sc.text(r.text); // an answer without text still shows the device is alive
        return r;
    }

    const FieldInfo* field = FieldOf(r.code);
    if (!field) return r;
    switch (field->form) {
    case Form::Integer:
        if (!comma || !sc.integer(r.number)) r.number = 0;
        r.kind = r.code == code::LiveValue ? ReportKind::LiveValue : ReportKind::Integer;
        break;
    case Form::Real:
        if (!comma || !sc.real(r.rate)) r.rate = 0.0f;
        r.kind = ReportKind::Rate;
        break;
    case Form::Text:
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

} // namespace linkctl::protocol
