#pragma once
// The wire tap of the device link control as text, one entry per line on the
// wire, written to a stream (control-container --trace: standard error;
// vantorctl monitor: standard output):
//   12.345 → QZ5 3,6,0.25\r\n
//       Output 3 OutputScale = 0.25
// Seconds count from the last opening of the port (before one, from the
// start of the trace).
#include "host/dispatch.h"
#include "tapsession.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace linkctl::trace {

struct WireTraceOptions {
    bool decode = true;     // the indented meaning under each line
    bool hidePings = false; // leave out pings and their answers
};

// The text of the trace, without I/O: fed the wire tap's calls in order, it
// returns what to print for each (often nothing, while a received line is
// still incomplete).
class WireTraceText {
public:
    explicit WireTraceText(WireTraceOptions options = {}) : options_(options) {}
    // `direction` is one of the tap's QZ5_WIRE_* values.
    std::string Feed(int direction, std::uint64_t timestampUs, std::string_view bytes);

private:
    std::string entry(const WireEntry& e) const;

    WireTraceOptions options_;
    TapSession session_;
};

// Registers the trace with the module that made `control`, if that module
// exports the wire tap; false (and nothing registered) when it does not.
// The stream must outlive the control.
bool StartWireTrace(const host::Control& control, std::ostream& out, WireTraceOptions options = {});
// Removes it again.
void StopWireTrace(const host::Control& control);

} // namespace linkctl::trace
