#pragma once
// The control-container program: its options, the control it creates and the
// line language on standard input and output. The container knows no
// device: a program that can trace a control's conversation with its device
// hands that in (control-container's main links the device link's trace).
#include "host/dispatch.h"

#include <ostream>

namespace host::container {

struct ProgramTrace {
    // Starts writing the trace of `control` to `out`; false when the
    // control's module offers none.
    bool (*start)(const Control& control, std::ostream& out) = nullptr;
    void (*stop)(const Control& control) = nullptr;
};

// Runs the program with its command line; returns its exit status. Without
// a trace, --trace says that the control's module has no wire tap.
int RunProgram(int argc, char** argv, const ProgramTrace& trace = {});

} // namespace host::container
