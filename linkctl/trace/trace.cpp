/*
 * Turns the calls of a control's wire tap into text and writes it to one stream. StartWireTrace
 * puts the stream and a fresh formatter into a single shared Trace, then registers onWire. From
 * there a tap call goes through Feed, where the session splits it into entries and their texts are
 * joined, and onWire writes the result out. Because that state is shared, a second start replaces
 * the stream and formatter of the first.
 */
#include "trace.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace linkctl::trace {

namespace {

namespace protocol = linkctl::protocol;

struct Trace {
    std::ostream* out = nullptr;
    WireTraceText text;
};
Trace trace;

void onWire(void*, int direction, std::uint64_t timestampUs, const unsigned char* bytes, std::size_t size) {
    const std::string text =
        trace.text.Feed(direction, timestampUs, std::string_view(reinterpret_cast<const char*>(bytes), size));
    if (text.empty()) return;
    // One write per entry, so lines of the results stream never cut into it.
    trace.out->write(text.data(), static_cast<std::streamsize>(text.size()));
    trace.out->flush();
}

} // namespace

std::string WireTraceText::Feed(int direction, std::uint64_t timestampUs, std::string_view bytes) {
    std::string out;
    session_.feed(direction, timestampUs, bytes, [&](const WireEntry& e) { out += entry(e); });
    return out;
}

std::string WireTraceText::entry(const WireEntry& e) const {
    // A line is timed by the call that completed it.
    const std::uint64_t us = e.us;
    char when[32];
    // Both parts are cut, not rounded: 12345678 us gives 12 and 345, printed as 12.345.
    std::snprintf(when, sizeof when, "%llu.%03llu", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us / 1000 % 1000));
    std::string text = when;
    const std::string_view data = e.bytes;
    if (e.direction == QZ5_WIRE_OPENED) {
        text += " \u00b7 " + protocol::VisibleBytes(data) + " opened\n";
        return text;
    }
    const auto dir = e.direction == QZ5_WIRE_SENT ? protocol::Direction::Sent : protocol::Direction::Received;
    // Decoded even when options_.decode is off, because hidePings needs the kind.
    const protocol::DecodedLine meaning = protocol::DecodeLine(dir, data);
    // Drops the time already built too, so a hidden entry adds nothing to Feed's result.
    if (options_.hidePings && IsPing(meaning.kind)) return {};
    // The line end that came late carries no meaning of its own.
    const bool lineEndOnly = data.find_first_not_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
    text += dir == protocol::Direction::Sent ? " \u2192 " : " \u2190 ";
    text += protocol::VisibleBytes(data);
    text += '\n';
    if (options_.decode && !lineEndOnly) {
        text += "    ";
        text += protocol::DescribeLine(meaning, " ");
        text += '\n';
    }
    return text;
}

bool StartWireTrace(const host::Control& control, std::ostream& out, WireTraceOptions options) {
    const QZ5SetWireObserverFn tap = TapOf(control);
    if (!tap) return false;
    // Stream and formatter must be in place before tap() registers onWire, which uses trace.out
    // without a null check.
    trace.out = &out;
    trace.text = WireTraceText(options);
    tap(&onWire, nullptr);
    return true;
}

void StopWireTrace(const host::Control& control) {
    if (const QZ5SetWireObserverFn tap = TapOf(control)) tap(nullptr, nullptr);
}

} // namespace linkctl::trace
