#pragma once
// Texts cross the automation surface as wide strings and travel on the wire
// as single bytes of Windows-1252.
#include <string>
#include <string_view>

namespace linkctl {

// A character the code page cannot hold becomes '?' (one per character, a
// surrogate pair counting as one).
std::string ToWindows1252(std::u16string_view text);
// Every byte has a character: the five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same
// value, so they survive a round trip.
std::u16string FromWindows1252(std::string_view bytes);

} // namespace linkctl
