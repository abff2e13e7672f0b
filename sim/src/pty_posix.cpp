#include "pty_p.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vantor::sim {

std::string ErrnoText(int err) { return std::string(std::strerror(err)) + " (errno " + std::to_string(err) + ")"; }

PtyPort::~PtyPort() { close(); }

void PtyPort::close() {
    if (watch_ >= 0) ::close(watch_);
    if (ownSlave_ >= 0) ::close(ownSlave_);
    if (master_ >= 0) ::close(master_);
    watch_ = ownSlave_ = master_ = -1;
    opens_ = 0;
    slavePath_.clear();
}

bool PtyPort::open(std::string* error) {
    const auto fail = [&](const char* step) {
        if (error) *error = std::string(step) + ": " + ErrnoText(errno);
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return fail("posix_openpt");
    if (::grantpt(master_) != 0) return fail("grantpt");
    if (::unlockpt(master_) != 0) return fail("unlockpt");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
    slavePath_ = name;
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");

    ownSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (ownSlave_ < 0) return fail("open slave");
    termios tio{};
    if (::tcgetattr(ownSlave_, &tio) != 0) return fail("tcgetattr");
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(ownSlave_, TCSANOW, &tio) != 0) return fail("tcsetattr");

    // Set up after our own open, so only the host's opens and closes count.
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && ::inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE) < 0) {
        ::close(watch_);
        watch_ = -1;
    }
    return true;
}

PtyPort::HostChanges PtyPort::readWatch() {
    HostChanges changes;
    if (watch_ < 0) return changes;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(watch_, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            // Each notice is acted on as it comes, so a close followed by a
            // reopen still releases the port in between.
            if (ev->mask & IN_CLOSE) {
                if (opens_ > 0 && --opens_ == 0) {
                    hostLeft();
                    changes.left = true;
                    changes.arrived = false;
                }
            } else if (ev->mask & IN_OPEN) {
                if (opens_++ == 0) {
                    hostArrived();
                    changes.arrived = true;
                }
            } else if (ev->mask & IN_Q_OVERFLOW) {
                // Notices were lost: assume someone is there rather than drop answers.
                if (opens_ == 0) {
                    opens_ = 1;
                    changes.arrived = true;
                }
            }
        }
    }
    return changes;
}

void PtyPort::hostArrived() {
    // A real port starts its receive queue empty when opened.
    ::tcflush(ownSlave_, TCIFLUSH);
}

void PtyPort::hostLeft() {
    // On a real serial port the exclusive mode a host sets ends with its last
    // close; a pty keeps it while the master lives, which would lock a
    // non-root host out of reopening its own port. Release it as the port would.
    ::ioctl(ownSlave_, TIOCNXCL);
    ::tcflush(ownSlave_, TCIFLUSH);
}

} // namespace vantor::sim
