#include "plugins.h"

namespace host::container {
void InstallPlugins(Session&) {}
} // namespace host::container
