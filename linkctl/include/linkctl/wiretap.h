#pragma once
// The wire tap: one observer per process sees every byte the control puts on
// the serial line and takes from it, outside the control's dispatch surface.
// The control module exports the registration with C linkage under
// kWireTapSymbol; hosts find it with dlsym and use it only when present.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// What a call of the observer reports.
enum QZ5WireDirection {
    QZ5_WIRE_SENT = 0,     // one chunk the control wrote, as it left
    QZ5_WIRE_RECEIVED = 1, // one complete line (through its CR and any LF or NUL
                           // right after it) or the fragment a read ended with
    QZ5_WIRE_OPENED = 2,   // the port was opened; bytes: the port's name ("COM1")
};

// Called on the thread that drives the control, synchronously from inside
// the read or write. timestampUs: the system's monotonic clock in
// microseconds. The bytes are valid for the duration of the call only. The
// observer must not call into the control.
typedef void (*QZ5WireObserver)(void* context, int direction, uint64_t timestampUs, const unsigned char* bytes,
                                size_t size);

// Registers the process's one observer, replacing any earlier one; a null
// observer removes it. context is handed back on every call.
typedef void (*QZ5SetWireObserverFn)(QZ5WireObserver observer, void* context);
// The same for a second observer of its own, exported under
// kSessionWireTapSymbol, for the host's connection logic (which needs to see
// report lines that raise no event): a monitor taking the first one never
// takes this one away. Called after the first one for the same bytes.

#ifdef __cplusplus
}

namespace linkctl {
inline constexpr char kWireTapSymbol[] = "QZ5ParserSetWireObserver";
inline constexpr char kSessionWireTapSymbol[] = "QZ5ParserSetSessionWireObserver";
// The registrations inside this copy of the control (what the exports call).
void SetWireObserver(QZ5WireObserver observer, void* context);
void SetSessionWireObserver(QZ5WireObserver observer, void* context);
} // namespace linkctl
#endif
