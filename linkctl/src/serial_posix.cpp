// Serial ports through termios. Ports are opened non-blocking, so reads
// return at once; writes wait with poll() for at most the write time-out.
#include "serial_p.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace linkctl {

namespace {

struct Speed {
    std::uint32_t baud;
    speed_t code;
};
constexpr Speed kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool speedCode(std::uint32_t baud, speed_t& code) {
    for (const auto& s : kSpeeds)
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    return false;
}

std::uint32_t baudOf(speed_t code) {
    for (const auto& s : kSpeeds)
        if (s.code == code) return s.baud;
    return 0;
}

int fdOf(SerialBackend::Handle h) { return static_cast<int>(h); }

int lastError() { return ErrorFromErrno(errno); }

// Whether the node at path may be a terminal, told without opening it: a
// character device that sysfs does not place in another class than tty.
// Pseudo-terminals and machines without sysfs have no entry there and count
// as terminals; their open has the last word.
bool MayBeTerminal(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const std::string entry =
        "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ':' + std::to_string(minor(st.st_rdev));
    char target[PATH_MAX];
    const ssize_t n = ::readlink((entry + "/subsystem").c_str(), target, sizeof target - 1);
    if (n <= 0) return true;
    const std::string_view subsystem(target, static_cast<std::size_t>(n));
    return subsystem.substr(subsystem.rfind('/') + 1) == "tty";
}

} // namespace

namespace detail {

int PosixBackend::findHolders(const std::string& name, std::vector<PortHolder>& holders) {
    holders.clear();
    const std::string path = ResolvePortName(name);
    if (path.empty()) return ErrorFromErrno(ENOENT);
    // Only a terminal can be in use as a port: /dev/null, held by half the
    // system, is no port at all. The look-up fails and leaves it to the open.
    if (!MayBeTerminal(path)) return ErrorFromErrno(ENOTTY);
    return FindNodeHolders(path, holders);
}

int PosixBackend::open(const std::string& name, Handle& handle) {
    handle = kNoHandle;
    const std::string path = ResolvePortName(name);
    if (path.empty()) return ErrorFromErrno(ENOENT);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return lastError();
    // Only a terminal is a port. Asked before the lock, so that a node such
    // as /dev/null, which other programs may lock, is not taken for a port
    // in use, nor locked for as long as we hold it.
    if (!::isatty(fd)) {
        const int e = errno;
        ::close(fd);
        return ErrorFromErrno(e);
    }
    // No sharing: an advisory lock keeps out openers that honour it (root
    // included), TIOCEXCL every other opener without special rights. A lock
    // already held means the port is in use.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return ErrorFromErrno(e);
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int e = errno;
        ::close(fd);
        return ErrorFromErrno(e);
    }
    // A terminal opened for the first time (an adapter just plugged in)
    // starts with echo on, and the kernel echoes what the adapter had
    // buffered back to the device, which would take its own reports for
    // commands. Echo goes off at once and what it queued is dropped; Connect
    // sets the line up fully afterwards.
    if (termios t{}; ::tcgetattr(fd, &t) == 0 && (t.c_lflag & (ECHO | ECHONL))) {
        t.c_lflag &= ~(ECHO | ECHONL | ICANON);
        ::tcsetattr(fd, TCSANOW, &t);
        ::tcflush(fd, TCOFLUSH);
    }
    handle = fd;
    return syserr::Success;
}

int PosixBackend::close(Handle handle) {
    const int fd = fdOf(handle);
    {
        std::lock_guard lock(mutex_);
        timeouts_.erase(fd);
    }
    ::ioctl(fd, TIOCNXCL); // leave the device open to the next opener
    return ::close(fd) == 0 ? syserr::Success : lastError();
}

int PosixBackend::setQueueSizes(Handle handle, std::size_t, std::size_t) {
    // The kernel's queues have fixed sizes; what this step can still find
    // out is whether the handle is a terminal at all.
    termios t{};
    return ::tcgetattr(fdOf(handle), &t) == 0 ? syserr::Success : lastError();
}

int PosixBackend::buildLineSettings(Handle handle, std::string_view mode, LineSettings& s) {
    termios t{};
    if (::tcgetattr(fdOf(handle), &t) != 0) return lastError();
    s.baudRate = baudOf(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5: s.dataBits = 5; break;
    case CS6: s.dataBits = 6; break;
    case CS7: s.dataBits = 7; break;
    default: s.dataBits = 8; break;
    }
    if (!(t.c_cflag & PARENB)) s.parity = 'N';
    else if (t.c_cflag & CMSPAR) s.parity = (t.c_cflag & PARODD) ? 'M' : 'S';
    else s.parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    s.stopBits = (t.c_cflag & CSTOPB) ? 20 : 10;
    s.binary = !(t.c_lflag & ICANON);
    s.parityCheck = (t.c_iflag & INPCK) != 0;
    s.outxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    s.rts = s.outxCtsFlow ? LineSettings::Rts::Handshake : LineSettings::Rts::Enable;
    s.outX = (t.c_iflag & IXON) != 0;
    s.inX = (t.c_iflag & IXOFF) != 0;
    s.txContinueOnXoff = (t.c_iflag & IXANY) != 0;
    s.errorChar = (t.c_iflag & PARMRK) != 0;
    return ParseModeString(mode, s);
}

int PosixBackend::applyLineSettings(Handle handle, const LineSettings& s) {
    const int fd = fdOf(handle);
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return lastError();
    speed_t speed{};
    if (!speedCode(s.baudRate, speed)) return ErrorFromErrno(EINVAL);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);

    if (s.binary) {
        // Every byte as it comes: no line editing, echo, signals or mapping.
        t.c_iflag &= ~(IGNBRK | BRKINT | ISTRIP | INLCR | IGNCR | ICRNL);
        t.c_oflag &= ~OPOST;
        t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    }
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL; // modem status lines do not gate the port
    switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    switch (s.parity) {
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (s.stopBits > 10) t.c_cflag |= CSTOPB;
    // Output held while CTS is off; RTS raised while there is room to receive.
    if (s.outxCtsFlow || s.rts == LineSettings::Rts::Handshake) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR);
    if (s.outX) t.c_iflag |= IXON;
    if (s.inX) t.c_iflag |= IXOFF;
    if (s.txContinueOnXoff) t.c_iflag |= IXANY;
    if (s.parityCheck) t.c_iflag |= INPCK;
    if (s.errorChar) t.c_iflag |= PARMRK;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return lastError();

    if (s.dtr != LineSettings::Dtr::Handshake) {
        int bits = TIOCM_DTR;
        // Ports without modem lines (pseudo-terminals) have no DTR to set.
        if (::ioctl(fd, s.dtr == LineSettings::Dtr::Disable ? TIOCMBIC : TIOCMBIS, &bits) != 0 && errno != ENOTTY &&
            errno != EINVAL)
            return lastError();
    }
    return syserr::Success;
}

int PosixBackend::applyTimeouts(Handle handle, const Timeouts& timeouts) {
    const int fd = fdOf(handle);
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return lastError();
    // Reads return at once with what is there; the descriptor is also non-blocking.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return lastError();
    std::lock_guard lock(mutex_);
    timeouts_[fd] = timeouts;
    return syserr::Success;
}

Timeouts PosixBackend::timeoutsOf(int fd) {
    std::lock_guard lock(mutex_);
    const auto it = timeouts_.find(fd);
    return it == timeouts_.end() ? Timeouts{0, 0, 0, 10, 10} : it->second;
}

int PosixBackend::write(Handle handle, std::span<const std::uint8_t> bytes) {
    using Clock = std::chrono::steady_clock;
    const int fd = fdOf(handle);
    const Timeouts t = timeoutsOf(fd);
    std::uint64_t limitMs = std::uint64_t{t.writeTotalMultiplier} * bytes.size() + t.writeTotalConstant;
    if (limitMs == 0) limitMs = 10 + 10 * bytes.size(); // never wait without bound
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    auto remainingMs = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    };

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return lastError();
        pollfd p{fd, POLLOUT, 0};
        const int left = remainingMs();
        if (left == 0) return syserr::SemTimeout;
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR) return lastError();
        if (r == 0) return syserr::SemTimeout;
        // POLLHUP/POLLERR: the next write reports the cause.
    }
    // The write is done when the bytes have left: wait for the output queue
    // to drain (a device holding CTS off keeps it full). Devices that cannot
    // tell count as drained.
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return syserr::Success;
        if (remainingMs() == 0) return syserr::SemTimeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int PosixBackend::read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(fdOf(handle), buffer.data(), buffer.size());
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return syserr::Success;
        }
        // With VMIN and VTIME 0 an empty read is "nothing yet" -- or the end
        // of file of a terminal that was hung up (a USB adapter unplugged),
        // which then reads empty for ever. poll tells the two apart.
        if (n == 0) {
            pollfd p{fdOf(handle), POLLIN, 0};
            const bool hungUp = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
            return hungUp ? syserr::IoDevice : syserr::Success;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return syserr::Success;
        return lastError();
    }
}

int PosixBackend::discardInput(Handle handle) {
    return ::tcflush(fdOf(handle), TCIFLUSH) == 0 ? syserr::Success : lastError();
}

int PosixBackend::discardOutput(Handle handle) {
    return ::tcflush(fdOf(handle), TCOFLUSH) == 0 ? syserr::Success : lastError();
}

} // namespace detail

SerialBackend& PosixSerialBackend() {
    static detail::PosixBackend backend;
    return backend;
}

} // namespace linkctl
