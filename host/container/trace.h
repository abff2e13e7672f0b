#pragma once
// The wire tap of the device link control as text, one entry per line on the
// wire, written to a stream (control-container --trace: standard error;
// vantorctl monitor: standard output):
//   12.345 → QZ5 3,6,0.25\r\n
//       Output 3 OutputScale = 0.25
// Seconds count from the last opening of the port (before one, from the
// start of the trace).
#include "host/dispatch.h"

#include <ostream>

namespace host::container {

// Registers the trace with the module that made `control`, if that module
// exports the wire tap; false (and nothing registered) when it does not.
// The stream must outlive the control.
struct WireTraceOptions {
    bool decode = true;     // the indented meaning under each line
    bool hidePings = false; // leave out pings and their answers
};
bool StartWireTrace(const Control& control, std::ostream& out, WireTraceOptions options = {});
// Removes it again.
void StopWireTrace(const Control& control);

} // namespace host::container
