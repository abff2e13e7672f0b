// Fuzz target over the simulator's two readers of outside bytes. The first
// byte chooses: even, the input is a non-volatile memory file; odd, it is
// the byte stream a host sends, cut into lines and answered by the device.
// A memory file is read whole or refused with its line named, and what was
// read is written and read again unchanged; every answer is one report line
// ended by CR LF, and whatever the host put can be stored and read back.
#include "sim/device.h"
#include "sim/protocol.h"
#include "testing/fuzzcheck.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace vantor::sim;
using vantor::fuzz::Check;

namespace {

void memoryFile(std::string_view text) {
    Settings s = InitialSettings();
    const std::string before = SerializeSettings(s);
    std::string error;
    if (!ParseSettings(text, s, &error)) {
        Check(error.starts_with("line "), "a refusal names the line");
        Check(SerializeSettings(s) == before, "a refused file changes nothing");
        return;
    }
    const std::string written = SerializeSettings(s);
    Settings back = InitialSettings();
    Check(ParseSettings(written, back, &error), "what was written reads");
    Check(SerializeSettings(back) == written, "what was written reads the same");
}

void hostBytes(std::string_view bytes) {
    Device device;
    LineAssembler lines;
    lines.feed(bytes, [&](std::string_view line) {
        for (const std::string& answer : device.handleLine(line)) {
            Check(answer.size() >= 2 && answer.ends_with("\r\n"), "an answer ends with CR LF");
            Check(answer.find_first_of(std::string("\r\n\0", 3)) == answer.size() - 2, "an answer is one line");
            Check(answer.size() - 2 <= LineAssembler::kMaxLine, "an answer fits a line");
        }
    });
    // The device's memory as it would store it now reads back whole.
    const std::string written = SerializeSettings(device.settings());
    Settings back = InitialSettings();
    std::string error;
    Check(ParseSettings(written, back, &error), "what the host put can be stored and read back");
    Check(SerializeSettings(back) == written, "what the host put reads back the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) memoryFile(rest);
    else hostBytes(rest);
    return 0;
}
