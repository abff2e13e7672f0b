#pragma once
// One listener's session on the device link control's wire tap: what the
// protocol monitor and the text trace (control-container --trace, vantorctl
// monitor) share. It finds the tap in the module that made a control, keeps
// the clock origin (the last opening of the port; before one, the first
// call), joins received pieces into lines, and says which lines are pings.
#include "host/dispatch.h"
#include "linkctl/protocol.h"
#include "linkctl/wiretap.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace linkctl::trace {

// One entry of the conversation: a sent chunk, a received line (or the
// line end that came after it), or the opening of the port.
struct WireEntry {
    int direction; // one of the tap's QZ5_WIRE_* values
    // Microseconds since the origin: when the call that completed the entry
    // came, and when the line's first piece came (a late line end: its own
    // time; anything but a received line: the same as `us`).
    std::uint64_t us;
    std::uint64_t lineStartUs;
    std::string_view bytes; // the line, the chunk, or the port's name; valid during the call
    bool lateLineEnd;       // a received LF or NUL that followed its line's CR in a later call
};

class TapSession {
public:
    // A received line that never ends is handed on once it is this long.
    explicit TapSession(std::size_t longestPartial = 1024) : lines_(longestPartial) {}

    // One call of the tap; calls onEntry(const WireEntry&) for each entry it
    // completes (none while a received line is still incomplete).
    template <typename OnEntry>
    void feed(int direction, std::uint64_t timestampUs, std::string_view bytes, OnEntry&& onEntry) {
        if (direction == QZ5_WIRE_OPENED || !haveOrigin_) {
            originUs_ = timestampUs;
            haveOrigin_ = true;
        }
        const std::uint64_t now = timestampUs - originUs_;
        if (direction == QZ5_WIRE_OPENED) lines_.clear(); // a new connection starts with an empty line
        if (direction != QZ5_WIRE_RECEIVED) {
            onEntry(WireEntry{direction, now, now, bytes, false});
            return;
        }
        const std::uint64_t start = lines_.waiting() ? partialUs_ : now;
        lines_.feed(bytes, [&](std::string_view line) {
            const bool late = line.find_first_not_of(std::string_view("\n\0", 2)) == std::string_view::npos;
            onEntry(WireEntry{direction, now, late ? now : start, line, late});
        });
        if (lines_.waiting()) partialUs_ = start;
    }

private:
    protocol::WireLineJoiner lines_;
    std::uint64_t originUs_ = 0;
    std::uint64_t partialUs_ = 0; // since the origin: the first piece of the waiting line
    bool haveOrigin_ = false;
};

// The tap's registration in the module that made `control`; nullptr when
// that module exports none.
QZ5SetWireObserverFn TapOf(const host::Control& control);

// Pings and their answers, which a listener may leave out.
constexpr bool IsPing(protocol::LineKind kind) {
    return kind == protocol::LineKind::Ping || kind == protocol::LineKind::PingAnswer;
}

} // namespace linkctl::trace
