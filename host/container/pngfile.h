#pragma once
// The container's Qt extension: writes the pictures of the draw command.
// Kept apart so the runtime and the container's language stay Qt-free.
#include "host/view.h"

#include <string>

namespace host::container {
// Writes the 0xAARRGGBB pixels to path as a PNG file; false when it cannot.
bool WritePng(const std::string& path, const PixelBuffer& pixels);
} // namespace host::container
