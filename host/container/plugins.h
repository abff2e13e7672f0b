#pragma once
#include "container.h"

#include "host/view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::container {

// Writes a drawn picture (0xAARRGGBB pixels) to a PNG file; false when it
// cannot. The runtime draws no files itself: a program gives it one.
using ImageWriter = std::function<bool(const std::string& path, const PixelBuffer& pixels)>;

// Adds the commands and argument forms of the kinds of control this
// container knows (visual controls: mouse, size, draw, pictures…). draw
// answers "! cannot write" without a writer.
void InstallPlugins(Session& session, ImageWriter writeImage = {});

// The inside of a font(…) argument: "Name", size, weight, charset
// [, italic] [, underline] [, strikethrough]. nullopt with a reason when it
// is no font.
std::optional<Variant> ParseFont(std::string_view inner, std::string* error);

// A picture object from a file's bytes: a bitmap or an icon with the pixel
// size its header claims, or null when the bytes are neither.
std::shared_ptr<Picture> PictureFromFileBytes(std::vector<std::uint8_t> bytes);

} // namespace host::container
