#pragma once
// Profile (INI) files read the one way every part of the suite reads them:
// "key=value" lines under "[Section]" headers.
//  - Lines end at "\n"; every line is trimmed of ASCII white space, so "\r\n",
//    "\r\r\n" and a leading "\v" or "\f" are blanks.
//  - Empty lines and lines starting with ";" or "#" are comments.
//  - A "[" line without "]" is no header: it is skipped and the section goes on.
//  - Section and key names match without regard to ASCII case; a section name
//    written with "%20" for its blanks (as QSettings writes "[Serial%20Ports]")
//    is the same section.
//  - A value is trimmed and loses one pair of enclosing double quotes. A value
//    that is not valid UTF-8 is treated as missing: a host could neither show
//    it nor spell it back, so every reader falls back alike.
// The first matching key of the first matching section counts.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

std::optional<std::string> ProfileValue(std::string_view text, std::string_view section, std::string_view key);
// The same over a file; nothing when the file cannot be read. A file that
// is there but is no regular file, or is larger than host::kMaxReadBytes, is
// not read at all; `why` (when given) then holds the reason, and stays
// empty for a file that is missing.
std::optional<std::string> ReadProfileValue(const std::filesystem::path& file, std::string_view section,
                                            std::string_view key, std::string* why = nullptr);

} // namespace host
