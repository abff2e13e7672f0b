#pragma once
// Files written whole or not at all, for every Qt-free writer of the suite.
#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// Writes `bytes` to `path` so that a reader, or a crash or power cut at any
// moment, finds either the old file whole or the new one whole: the bytes go
// to a new file beside the target, are flushed to the disk, and that file is
// renamed over the target; the folder is flushed last so the rename holds.
// The new file keeps the old one's permission bits; a new file gets 0644
// less the umask. On failure the target is untouched, the temporary is gone
// and `error` (when given) holds the system's reason.
bool WriteFileWhole(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

} // namespace host
