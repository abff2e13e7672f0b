// Fuzz target over the container's line language, parsing only: every line
// of the input is split into words and every word read as an argument. What
// reads as a value must read back the same from the way the container prints
// it, and nothing printed holds a control character.
#include "container.h"
#include "plugins.h"
#include "testing/fuzzcheck.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace host;
using namespace host::container;
using vantor::fuzz::Check;

namespace {

bool printable(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

void word(std::string_view w) {
    if (w.starts_with("font(") && w.ends_with(")")) {
        std::string error;
        const auto f = ParseFont(w.substr(5, w.size() - 6), &error);
        Check(f.has_value() != !error.empty(), "a font is read or refused with a reason");
        if (!f) return;
        const std::string shown = FormatValue(*f);
        Check(printable(shown), "a font prints without control characters");
        const auto again = ParseFont(std::string_view(shown).substr(5, shown.size() - 6), &error);
        Check(again && *again->toFont() == *f->toFont(), "a printed font reads back the same");
        return;
    }
    const auto v = ParseScalar(w);
    if (!v) return;
    const std::string shown = FormatValue(*v);
    Check(printable(shown), "a value prints without control characters");
    const auto again = ParseScalar(shown);
    Check(again.has_value(), "a printed value reads back");
    if (v->type() == VarType::R4 && again->type() == VarType::I4) {
        // A whole real prints without a point and reads back as a whole number.
        Check(static_cast<float>(again->toI4()) == v->toR4(), "a whole real reads back as its number");
        return;
    }
    Check(*again == *v, "a printed value reads back the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        Check(printable(PrintableLine(line)), "a line repeated in a reason is printable");
        if (IsNoCommand(line)) continue;
        std::string error;
        const auto words = SplitWords(line, &error);
        Check(words.has_value() != !error.empty(), "a line is split or refused with a reason");
        if (!words) continue;
        for (const auto& w : *words) {
            Check(!w.empty(), "no empty word");
            word(w);
        }
    }
    return 0;
}
