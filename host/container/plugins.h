#pragma once
#include "container.h"

namespace host::container {
// Adds the commands and argument forms of the kinds of control this
// container knows (visual controls: mouse, size, draw, pictures…).
void InstallPlugins(Session& session);
} // namespace host::container
