/*
 * Looks up one value in INI-style text, given directly or read from a file. ReadProfileValue loads
 * the file and hands its text to ProfileValue, which walks it line by line, tracks whether the
 * wanted section is open and stops at the first matching key. Names compare without regard to
 * ASCII case, and a value that is not valid UTF-8 counts as none.
 */
#include "host/profile.h"

#include "host/variant.h"
#include "host/wholefile.h"

namespace host {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string blanksDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // "a%20b" becomes "a b"; the loop's own step passes the third character. Other escapes
        // stay as written.
        if (s.substr(i, 3) == "%20") {
            out += ' ';
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// UTF-8 in its one shortest form, of characters only: a surrogate written as
// three bytes of its own (ED A0 80…ED BF BF) decodes and encodes back alike,
// but is no character, and a Qt reader shows it as U+FFFD.
bool validUtf8(std::string_view s) {
    const std::u16string units = FromUtf8(s);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xD800 && units[i] < 0xDC00, low = units[i] >= 0xDC00 && units[i] < 0xE000;
        if (low) return false; // a low half that no high half came before
        // The ++i takes the low half together with its high half, so the check above never meets
        // the second unit of a good pair.
        if (high && (++i == units.size() || units[i] < 0xDC00 || units[i] >= 0xE000)) return false;
    }
    return ToUtf8(units) == s;
}

} // namespace

std::optional<std::string> ProfileValue(std::string_view text, std::string_view section, std::string_view key) {
    bool inSection = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // The last line may lack a newline; the whole rest is then consumed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // A header without its closing bracket is skipped and leaves the current section open.
            if (close == std::string_view::npos) continue;
            const std::string_view name = trim(line.substr(1, close - 1));
            // The header matches as written or with %20 read as a blank. A section that appears
            // twice is searched in both places.
            inSection = sameName(name, section) || sameName(blanksDecoded(name), section);
            continue;
        }
        if (!inSection) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || !sameName(trim(line.substr(0, eq)), key)) continue;
        // The split is at the first '=', so "a=b=c" gives "b=c". One pair of quotes goes after
        // trimming, which keeps blanks inside them.
        std::string_view value = trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (!validUtf8(value)) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::string> ReadProfileValue(const std::filesystem::path& file, std::string_view section,
                                            std::string_view key, std::string* why) {
    std::string text, reason;
    if (!ReadFileWhole(file, text, &reason)) {
        std::error_code ec;
        // An absent file leaves why untouched, so a caller can tell it from one that exists but
        // cannot be read.
        if (why && std::filesystem::exists(file, ec)) *why = reason;
        return std::nullopt;
    }
    return ProfileValue(text, section, key);
}

} // namespace host
