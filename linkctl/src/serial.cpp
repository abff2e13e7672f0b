#include "linkctl/serial.h"

#include "linkctl/wiretap.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace linkctl {

namespace {

// Equal lengths are checked first because the loop indexes b by the length of a.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The process's two wire observers (a monitor's and the host session's).
// The control is driven from one thread, so plain pairs are enough; a read or
// write looks at them once.
struct WireTap {
    QZ5WireObserver observer = nullptr;
    void* context = nullptr;
};
WireTap wireTap;
WireTap sessionTap;

bool tapped() { return wireTap.observer || sessionTap.observer; }

// The steady clock never steps back, so differences between events are meaningful, but the value
// is no time of day.
std::uint64_t monotonicMicroseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void tapBytes(int direction, std::span<const std::uint8_t> bytes) {
    const std::uint64_t now = monotonicMicroseconds();
    for (const WireTap tap : {wireTap, sessionTap})
        if (tap.observer) tap.observer(tap.context, direction, now, bytes.data(), bytes.size());
}

// One call per complete line of the chunk (its CR with the LF and NUL bytes
// right after it) and one for the fragment the chunk ends with, all with the
// time of the read.
void tapReceived(std::span<const std::uint8_t> bytes) {
    const WireTap taps[] = {wireTap, sessionTap};
    const std::uint64_t now = monotonicMicroseconds();
    const std::uint8_t* const data = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t start = 0;
    while (start < n) {
        const auto* cr = static_cast<const std::uint8_t*>(std::memchr(data + start, '\r', n - start));
        std::size_t end = cr ? static_cast<std::size_t>(cr - data) + 1 : n;
        while (cr && end < n && (data[end] == '\n' || data[end] == 0)) ++end;
        for (const WireTap& tap : taps)
            if (tap.observer) tap.observer(tap.context, QZ5_WIRE_RECEIVED, now, data + start, end - start);
        start = end;
    }
}

} // namespace

// Passing null stops the reports and also drops the context, so no pointer to it is kept.
void SetWireObserver(QZ5WireObserver observer, void* context) {
    wireTap.context = observer ? context : nullptr;
    wireTap.observer = observer;
}

void SetSessionWireObserver(QZ5WireObserver observer, void* context) {
    sessionTap.context = observer ? context : nullptr;
    sessionTap.observer = observer;
}

int ParseModeString(std::string_view mode, LineSettings& s) {
    // Items are applied to a copy that is written back only at the end. A bad item therefore
    // leaves the caller's settings unchanged, settings not mentioned keep their values, and a
    // repeated key takes its last value.
    LineSettings out = s;
    std::size_t i = 0;
    while (i < mode.size()) {
        while (i < mode.size() && mode[i] == ' ') ++i;
        if (i >= mode.size()) break;
        std::size_t j = mode.find(' ', i);
        if (j == std::string_view::npos) j = mode.size();
        const std::string_view item = mode.substr(i, j - i);
        i = j;
        const auto eq = item.find('=');
        // Also refuses an empty value, which is why value[0] can be read for the parity below.
        if (eq == std::string_view::npos || eq + 1 >= item.size()) return syserr::InvalidParameter;
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        auto number = [&](unsigned& n) {
            // Digits only: from_chars takes no sign for an unsigned number, reports overflow, and
            // the end check refuses trailing characters such as in "8x".
            const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
            return r.ec == std::errc() && r.ptr == value.data() + value.size();
        };
        unsigned n = 0;
        if (sameText(key, "baud")) {
            if (!number(n) || n == 0) return syserr::InvalidParameter;
            out.baudRate = n;
        } else if (sameText(key, "parity")) {
            const char p = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
            if (value.size() != 1 || std::string_view("NEOMS").find(p) == std::string_view::npos)
                return syserr::InvalidParameter;
            out.parity = p;
        } else if (sameText(key, "data")) {
            if (!number(n) || n < 5 || n > 8) return syserr::InvalidParameter;
            out.dataBits = static_cast<std::uint8_t>(n);
        } else if (sameText(key, "stop")) {
            // Stop bits are stored in tenths so that 1.5 fits an integer as 15.
            if (value == "1") out.stopBits = 10;
            else if (value == "1.5") out.stopBits = 15;
            else if (value == "2") out.stopBits = 20;
            else return syserr::InvalidParameter;
        } else {
            return syserr::InvalidParameter;
        }
    }
    s = out;
    return syserr::Success;
}

int SerialPort::open(const std::string& name) {
    // Checked before opening: opening a real port can already change its
    // modem lines under the other program. A look-up that fails leaves the
    // verdict to the open.
    std::vector<PortHolder> others;
    if (backend_->findHolders(name, others) == syserr::Success && !others.empty()) return syserr::AccessDenied;
    SerialBackend::Handle h = SerialBackend::kNoHandle;
    const int e = backend_->open(name, h);
    if (e != syserr::Success) return e;
    handle_ = h;
    if (tapped()) [[unlikely]]
        tapBytes(QZ5_WIRE_OPENED, std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    return syserr::Success;
}

int SerialPort::close() {
    if (!isOpen()) return syserr::Success;
    const SerialBackend::Handle h = handle_;
    // Cleared before the backend is called, so the port counts as closed even if closing reports
    // an error. A second close then returns Success without reaching the backend.
    handle_ = SerialBackend::kNoHandle;
    return backend_->close(h);
}

int SerialPort::setQueueSizes(std::size_t inBytes, std::size_t outBytes) {
    return isOpen() ? backend_->setQueueSizes(handle_, inBytes, outBytes) : syserr::InvalidHandle;
}

int SerialPort::buildLineSettings(std::string_view mode, LineSettings& settings) {
    return isOpen() ? backend_->buildLineSettings(handle_, mode, settings) : syserr::InvalidHandle;
}

int SerialPort::applyLineSettings(const LineSettings& settings) {
    return isOpen() ? backend_->applyLineSettings(handle_, settings) : syserr::InvalidHandle;
}

int SerialPort::applyTimeouts(const Timeouts& timeouts) {
    return isOpen() ? backend_->applyTimeouts(handle_, timeouts) : syserr::InvalidHandle;
}

int SerialPort::write(std::span<const std::uint8_t> bytes) {
    if (!isOpen()) return syserr::InvalidHandle;
    const int e = backend_->write(handle_, bytes);
    if (e == syserr::SemTimeout) backend_->discardOutput(handle_);
    if (tapped() && e == syserr::Success) [[unlikely]]
        tapBytes(QZ5_WIRE_SENT, bytes);
    return e;
}

int SerialPort::read(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (!isOpen()) return syserr::InvalidHandle;
    const int e = backend_->read(handle_, buffer, got);
    if (tapped() && got != 0) [[unlikely]]
        tapReceived(buffer.first(got));
    return e;
}

int SerialPort::discardInput() { return isOpen() ? backend_->discardInput(handle_) : syserr::InvalidHandle; }

} // namespace linkctl
