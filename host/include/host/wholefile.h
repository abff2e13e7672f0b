#pragma once
// Files written whole or not at all, and read whole within a bound, for
// every Qt-free reader and writer of the suite.
#include <cstdint>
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

// The most any file a user names or the programs find is read into memory.
inline constexpr std::uint64_t kMaxReadBytes = 16 * 1024 * 1024;

// Reads the whole of a regular file (a link to one is followed) of at most
// `maxBytes` bytes into `bytes`. Anything else is refused before a byte is
// read, so that a FIFO, a terminal, a folder, a socket or /dev/zero can
// neither hang the reader nor fill its memory: the node is looked at before
// it is opened, opened without waiting for a writer, and looked at again.
// A file that grows past the bound while it is read is refused too. On
// failure `bytes` is empty and `why` (when given) holds the reason for the
// caller to name with the file: the system's, or "it is a FIFO, not a
// regular file", "it is larger than 16 MiB (17825792 bytes)".
bool ReadFileWhole(const std::filesystem::path& path, std::string& bytes, std::string* why = nullptr,
                   std::uint64_t maxBytes = kMaxReadBytes);

// Whether a file may be read whole, by the same rules, without reading it:
// for readers that hand the path on to a library of their own.
bool ReadableWhole(const std::filesystem::path& path, std::string* why = nullptr,
                   std::uint64_t maxBytes = kMaxReadBytes);

} // namespace host
