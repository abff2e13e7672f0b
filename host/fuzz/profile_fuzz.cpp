// Fuzz target over the profile (INI) reader: the input is a file's text,
// asked for the keys every part of the suite asks for and for every section
// and key the text itself names. A value is trimmed, on one line and valid
// UTF-8, trimmed unless quoted; line ends written as CR LF read the same as LF.
#include "host/profile.h"
#include "testing/fuzzcheck.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using vantor::fuzz::Check;

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// UTF-8 as the standard defines it: shortest forms, no surrogates, at most U+10FFFF.
bool strictUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        char32_t cp, least;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
            least = 0x10000;
        } else return false;
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = cp << 6 | (cc & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string>> asks = {{"Serial Ports", "COM1"}, {"Communications", "COM Port"}};
    // The names the text uses, roughly: enough to reach its values.
    std::string section;
    for (std::size_t at = 0; at < text.size() && asks.size() < 16;) {
        const auto end = std::min(text.find('\n', at), text.size());
        const std::string_view line = trimmed(text.substr(at, end - at));
        at = end + 1;
        if (line.starts_with('[') && line.find(']') != std::string_view::npos)
            section = std::string(trimmed(line.substr(1, line.find(']') - 1)));
        else if (const auto eq = line.find('='); eq != std::string_view::npos)
            asks.emplace_back(section, std::string(trimmed(line.substr(0, eq))));
    }
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const auto& [s, k] : asks) {
        const auto v = host::ProfileValue(text, s, k);
        Check(v == host::ProfileValue(crlf, s, k), "CR LF line ends read as LF");
        if (!v) continue;
        // Blanks around a value go, those inside its quotes stay.
        Check(trimmed(*v) == *v || text.find('"' + *v + '"') != std::string_view::npos,
              "a value has no blanks around it unless quoted");
        Check(v->find('\n') == std::string::npos, "a value is one line");
        Check(strictUtf8(*v), "a value is valid UTF-8");
    }
    return 0;
}
