/*
 * Turns what a control's module reports on its wire tap into timed text entries on a stream.
 * StartWireTrace looks up the tap in that module, resets the shared state and registers onWire,
 * which then writes an entry for an opening, a sent piece or a received line. That state is one
 * per process, so starting a second trace redirects the output of the first.
 */
#include "trace.h"

#include "linkctl/protocol.h"
#include "linkctl/wiretap.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace host::container {

namespace {

namespace protocol = linkctl::protocol;

struct Trace {
    std::ostream* out = nullptr;
    WireTraceOptions options;
    std::uint64_t originUs = 0;
    bool haveOrigin = false;
    std::string partial; // received bytes of a line whose CR has not come yet
};
// A line never ended is shown once it grows this long.
constexpr std::size_t kLongestPartial = 1024;
Trace trace;

QZ5SetWireObserverFn tapOf(const Control& control) {
    // The address of the type info serves to find the module, so it must lie inside the control's
    // own module. The result is null when the tap is not exported, and both callers test for that.
    return reinterpret_cast<QZ5SetWireObserverFn>(
        ModuleSymbol(static_cast<const void*>(&control.typeInfo()), linkctl::kWireTapSymbol));
}

void onWire(void*, int direction, std::uint64_t timestampUs, const unsigned char* bytes, std::size_t size) {
    std::string_view data(reinterpret_cast<const char*>(bytes), size);
    if (direction == QZ5_WIRE_RECEIVED) {
        // A line that came in pieces is shown once, whole, when its CR arrives.
        trace.partial.append(data);
        // Searching only the new piece is enough, because a CR in an earlier one would already
        // have emptied partial.
        if (data.find('\r') == std::string_view::npos && trace.partial.size() < kLongestPartial) return;
    }
    const std::string line = direction == QZ5_WIRE_RECEIVED ? std::exchange(trace.partial, {}) : std::string(data);
    data = line;
    if (direction == QZ5_WIRE_OPENED || !trace.haveOrigin) {
        trace.originUs = timestampUs;
        trace.haveOrigin = true;
    }
    // Whole milliseconds, cut and not rounded: 12345678 µs after the origin gives 12 and 345,
    // shown as 12.345.
    const std::uint64_t us = timestampUs - trace.originUs;
    char when[32];
    std::snprintf(when, sizeof when, "%llu.%03llu", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us / 1000 % 1000));
    std::string entry = when;
    if (direction == QZ5_WIRE_OPENED) {
        entry += " \u00b7 " + protocol::VisibleBytes(data) + " opened\n";
    } else {
        const auto dir = direction == QZ5_WIRE_SENT ? protocol::Direction::Sent : protocol::Direction::Received;
        const protocol::DecodedLine meaning = protocol::DecodeLine(dir, data);
        // A hidden ping has already passed the origin step above, so it can still start the clock.
        if (trace.options.hidePings &&
            (meaning.kind == protocol::LineKind::Ping || meaning.kind == protocol::LineKind::PingAnswer))
            return;
        entry += dir == protocol::Direction::Sent ? " \u2192 " : " \u2190 ";
        entry += protocol::VisibleBytes(data);
        entry += '\n';
        if (trace.options.decode) {
            entry += "    ";
            entry += protocol::DescribeLine(meaning, " ");
            entry += '\n';
        }
    }
    // One write per entry, so lines of the results stream never cut into it.
    trace.out->write(entry.data(), static_cast<std::streamsize>(entry.size()));
    trace.out->flush();
}

} // namespace

bool StartWireTrace(const Control& control, std::ostream& out, WireTraceOptions options) {
    const QZ5SetWireObserverFn tap = tapOf(control);
    if (!tap) return false;
    // Clears the origin and any partial line of an earlier trace, and must come before tap, since
    // onWire writes through trace.out.
    trace = Trace{};
    trace.out = &out;
    trace.options = options;
    tap(&onWire, nullptr);
    return true;
}

void StopWireTrace(const Control& control) {
    if (const QZ5SetWireObserverFn tap = tapOf(control)) tap(nullptr, nullptr);
}

} // namespace host::container
