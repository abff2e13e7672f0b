// errno to system error codes, and who holds a device node, through /proc.
#include "linkctl/portnames.h"

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace linkctl {

int ErrorFromErrno(int e) {
    switch (e) {
    case 0: return syserr::Success;
    case ENOENT:
    case ENXIO:
    case ENODEV: return syserr::FileNotFound;
    case ENOTDIR: return syserr::PathNotFound;
    case EMFILE:
    case ENFILE: return syserr::TooManyOpenFiles;
    case EBUSY: return syserr::AccessDenied; // another opener holds the port
    case EACCES:
    case EPERM: return syserr::PrivilegeNotHeld; // no right to the device: not "in use"
    case EBADF: return syserr::InvalidHandle;
    case ENOMEM: return syserr::NotEnoughMemory;
    case ENOTTY: return syserr::InvalidFunction;
    case EINVAL: return syserr::InvalidParameter;
    case EPIPE: return syserr::BrokenPipe;
    case ENAMETOOLONG: return syserr::FilenameTooLong;
    case EINTR: return syserr::OperationAborted;
    case EIO: return syserr::IoDevice;
    case ETIMEDOUT: return syserr::SemTimeout;
    default: return syserr::GenFailure;
    }
}

namespace {

int lastError() { return ErrorFromErrno(errno); }

// Pseudo-terminal slaves are numbered by their minor under this major;
// masters are all opened through the multiplexer 5:2.
constexpr unsigned kPtySlaveMajor = 136;
const dev_t kPtyMultiplexer = makedev(5, 2);

std::optional<int> whole(std::string_view s) {
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// The pseudo-terminal that master descriptor `fd` of the process at procDir
// belongs to, as the descriptor's information names it.
std::optional<int> ptyOfMaster(const std::string& procDir, const char* fd) {
    std::ifstream info(procDir + "/fdinfo/" + fd);
    std::string line;
    while (std::getline(info, line))
        if (line.starts_with("tty-index:")) {
            std::string_view v = std::string_view(line).substr(10);
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            return whole(v);
        }
    return std::nullopt;
}

std::string programName(const std::string& procDir) {
    std::ifstream in(procDir + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

} // namespace

int FindNodeHolders(const std::filesystem::path& node, std::vector<PortHolder>& holders) {
    holders.clear();
    struct stat target {};
    if (::stat(node.c_str(), &target) != 0) return lastError();
    std::optional<int> ptyIndex;
    if (S_ISCHR(target.st_mode) && major(target.st_rdev) == kPtySlaveMajor)
        ptyIndex = static_cast<int>(minor(target.st_rdev));

    Dir proc(::opendir("/proc"));
    if (!proc) return lastError();
    const int self = ::getpid();
    while (const dirent* p = ::readdir(proc.get())) {
        const auto pid = whole(p->d_name);
        if (!pid || *pid == self) continue;
        const std::string procDir = std::string("/proc/") + p->d_name;
        // Unreadable for processes we may not inspect, gone for those that ended.
        Dir fds(::opendir((procDir + "/fd").c_str()));
        if (!fds) continue;
        bool holds = false;
        bool farEnd = false;
        while (const dirent* f = ::readdir(fds.get())) {
            if (f->d_name[0] == '.') continue;
            struct stat st {};
            if (::fstatat(::dirfd(fds.get()), f->d_name, &st, 0) != 0) continue;
            if (st.st_dev == target.st_dev && st.st_ino == target.st_ino) holds = true;
            else if (ptyIndex && S_ISCHR(st.st_mode) && st.st_rdev == kPtyMultiplexer &&
                     ptyOfMaster(procDir, f->d_name) == ptyIndex)
                farEnd = true;
        }
        if (holds && !farEnd) holders.push_back({*pid, programName(procDir)});
    }
    return syserr::Success;
}

} // namespace linkctl
