#pragma once
// The state every instance of the control shares within one loaded module:
// port number, held port, Connected, Hush, line buffer and channel store.
// Hosts never need this; tests and the benchmark use it to put a backend in
// and to look at the store.
#include "linkctl/serial.h"
#include "linkctl/store.h"

#include <cstdint>

namespace linkctl {

// The serial backend this module's control uses (nullptr: the platform's).
// A held port is dropped without being closed through the new backend.
void SetSerialBackend(SerialBackend* backend);

const ChannelSettingsStore& SharedStore();
std::int32_t SharedPortNumber();
bool SharedPortHeld();
// The partial line waiting for its CR.
std::string_view PendingLine();

// Back to the state at load (port number 1, nothing held, store empty).
// Only for tests that need a clean start; the control itself never clears.
void ResetSharedState();

} // namespace linkctl
