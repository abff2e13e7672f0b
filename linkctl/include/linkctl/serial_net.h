#pragma once
// The serial layer's backends for ports that lead over the network, and the
// one that picks per port: a COM name whose target is "rfc2217://…" or
// "tcp://…" goes to the network backend, every other to the termios one.
#include "linkctl/netlink.h"
#include "linkctl/serial.h"

namespace linkctl {

// Network ports only (see netlink.h). Line settings go to the far end's
// serial line for RFC 2217; raw TCP has none and accepts them all.
SerialBackend& NetworkSerialBackend();

// The backend the control uses: network targets through
// NetworkSerialBackend(), the rest through PosixSerialBackend().
SerialBackend& SystemSerialBackend();

// What the server answered to the last line settings of the network port
// held under handle (for the doctor and tests); nothing for other handles.
std::optional<net::LineReport> NetworkLineReport(SerialBackend::Handle handle);

} // namespace linkctl
