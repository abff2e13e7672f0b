#include "host/wholefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

bool fail(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// What a node is, for a reader that takes regular files only.
const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

std::string boundText(std::uint64_t maxBytes) {
    constexpr std::uint64_t mib = 1024 * 1024;
    return maxBytes % mib == 0 && maxBytes > 0 ? std::to_string(maxBytes / mib) + " MiB"
                                               : std::to_string(maxBytes) + " bytes";
}

// Why a node may not be read whole, or an empty text when it may.
std::string refusal(const struct stat& st, std::uint64_t maxBytes) {
    if (!S_ISREG(st.st_mode)) return std::string("it is ") + kindOf(st.st_mode) + ", not a regular file";
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return "it is larger than " + boundText(maxBytes) + " (" + std::to_string(st.st_size) + " bytes)";
    return {};
}

bool refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

} // namespace

bool ReadableWhole(const std::filesystem::path& path, std::string* why, std::uint64_t maxBytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return refuse(why, std::strerror(errno));
    std::string reason = refusal(st, maxBytes);
    return reason.empty() || refuse(why, std::move(reason));
}

bool ReadFileWhole(const std::filesystem::path& path, std::string& bytes, std::string* why, std::uint64_t maxBytes) {
    bytes.clear();
    if (!ReadableWhole(path, why, maxBytes)) return false;
    // Without O_NONBLOCK a FIFO put in the file's place since would wait for
    // a writer; the second look refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(why, std::strerror(errno));
    struct stat st {};
    std::string reason;
    int code = 0;
    if (::fstat(fd, &st) != 0) code = errno;
    else reason = refusal(st, maxBytes);
    if (code == 0 && reason.empty()) {
        // Reads up to one byte past the bound, so a file that grew is noticed.
        std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
        std::size_t have = 0;
        for (;;) {
            if (have == data.size()) {
                if (have > maxBytes) break;
                data.resize(std::min<std::uint64_t>(maxBytes + 1, data.size() * 2 + 4096));
            }
            const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                code = errno;
                break;
            }
            if (n == 0) break;
            have += static_cast<std::size_t>(n);
        }
        if (code == 0 && have > maxBytes)
            reason = "it is larger than " + boundText(maxBytes) + " (it grew while it was read)";
        data.resize(have);
        if (code == 0 && reason.empty()) bytes = std::move(data);
    }
    ::close(fd);
    if (code != 0) return refuse(why, std::strerror(code));
    return reason.empty() || refuse(why, std::move(reason));
}

bool WriteFileWhole(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // A fresh name made with O_EXCL, created 0644 so the umask applies as to
    // any new file; a file that exists keeps its permission bits below.
    std::string tmp;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        tmp = (folder / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                         std::to_string(attempt) + ".tmp"))
                  .string();
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && (errno != EEXIST || attempt == 100)) return fail(error, "cannot write " + path.string(), errno);
    }
    int code = 0;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) code = errno;
    if (code == 0 && (!writeAll(fd, bytes) || ::fsync(fd) != 0)) code = errno;
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) code = errno;
    if (code != 0) {
        ::unlink(tmp.c_str());
        return fail(error, "cannot write " + path.string(), code);
    }
    // The rename is durable only once the folder's entry is on the disk.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace host
