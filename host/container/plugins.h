#pragma once
#include "container.h"

#include "host/view.h"

#include <functional>
#include <string>

namespace host::container {

// Writes a drawn picture (0xAARRGGBB pixels) to a PNG file; false when it
// cannot. The runtime draws no files itself: a program gives it one.
using ImageWriter = std::function<bool(const std::string& path, const PixelBuffer& pixels)>;

// Adds the commands and argument forms of the kinds of control this
// container knows (visual controls: mouse, size, draw, pictures…). draw
// answers "! cannot write" without a writer.
void InstallPlugins(Session& session, ImageWriter writeImage = {});

} // namespace host::container
