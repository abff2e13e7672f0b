// control-container with the device link's wire trace behind --trace.
#include "host/version.h"
#include "program.h"
#include "trace.h"

// A version request returns before the container runs. Otherwise RunProgram gets two callbacks,
// one starting a control's trace on a given stream, one stopping it.
int main(int argc, char** argv) {
    if (host::PrintVersionIfAsked(argc, argv, "control-container")) return 0;
    return host::container::RunProgram(
        argc, argv,
        {[](const host::Control& control, std::ostream& out) { return linkctl::trace::StartWireTrace(control, out); },
         [](const host::Control& control) { linkctl::trace::StopWireTrace(control); }});
}
