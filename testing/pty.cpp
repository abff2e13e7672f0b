#include "testing/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace testing_support {

PseudoTerminal::PseudoTerminal() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    name_ = name;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
    closeMaster();
    if (slave_ >= 0) ::close(slave_);
}

void PseudoTerminal::closeMaster() {
    if (master_ < 0) return;
    ::close(master_);
    master_ = -1;
    // The slave hangs up when the master's last reference goes, and that
    // need not be this close: a process that looks through /proc/PID/fd
    // (a port-holder search of a test running beside this one) holds the
    // file for a moment. Wait until the slave shows the hang-up.
    if (slave_ < 0) return;
    for (int i = 0; i < 5000; ++i) {
        pollfd p{slave_, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP)) return;
        ::usleep(1000);
    }
}

bool PseudoTerminal::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool PseudoTerminal::readSome(std::string& into, int ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
}

std::string PseudoTerminal::receiveLines(int lines, int waitMs) {
    std::string got;
    for (int waited = 0; std::count(got.begin(), got.end(), '\n') < lines && waited < waitMs; waited += 20)
        readSome(got, 20);
    return got;
}

std::string PseudoTerminal::available() {
    std::string got;
    while (readSome(got, 0)) {}
    return got;
}

std::string PseudoTerminal::drain(int quietMs, int quietRounds) {
    std::string got;
    for (int quiet = 0; quiet < quietRounds;)
        if (!readSome(got, quietMs)) ++quiet;
    return got;
}

} // namespace testing_support
