#pragma once
// The serial layer of the device link: port names, the steps of opening and
// configuring a port, and plain writes and reads. Every failure carries the
// numeric system error code that the control's messages show.
#include "linkctl/portnames.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace linkctl {

// The line settings of a port, as the control fills them in.
struct LineSettings {
    enum class Dtr : std::uint8_t { Disable, Enable, Handshake };
    enum class Rts : std::uint8_t { Disable, Enable, Handshake, Toggle };
    std::uint32_t baudRate = 9600;
    std::uint8_t dataBits = 8;
    char parity = 'N';          // N, E, O, M, S
    std::uint8_t stopBits = 10; // in tenths: 10, 15, 20
    bool binary = true;
    bool parityCheck = false;
    bool outxCtsFlow = false;
    bool outxDsrFlow = false;
    Dtr dtr = Dtr::Enable;
    bool dsrSensitivity = false;
    bool txContinueOnXoff = false;
    bool outX = false;
    bool inX = false;
    bool errorChar = false;
    bool discardNull = false;
    Rts rts = Rts::Enable;
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Reads a mode string such as "baud=115200 parity=N data=8 stop=1" into s,
// keeping every field it does not name. InvalidParameter on a bad string.
int ParseModeString(std::string_view mode, LineSettings& s);

// Port time-outs in milliseconds.
struct Timeouts {
    std::uint32_t readInterval = 0;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 0;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 0;
    friend bool operator==(const Timeouts&, const Timeouts&) = default;
};

// The platform's serial services, one call per step. Tests put their own in
// to make any step fail with any code. Every call returns a system error code
// (Success or a failure).
class SerialBackend {
public:
    using Handle = std::intptr_t;
    static constexpr Handle kNoHandle = -1;
    virtual ~SerialBackend() = default;
    // The other processes that have the port's device open; Success with
    // none when nobody else has it.
    virtual int findHolders(const std::string& name, std::vector<PortHolder>& holders) = 0;
    // Opens the port by name ("COM3") for exclusive reading and writing.
    virtual int open(const std::string& name, Handle& handle) = 0;
    // Closes the port; the handle is gone whatever the result.
    virtual int close(Handle handle) = 0;
    virtual int setQueueSizes(Handle handle, std::size_t inBytes, std::size_t outBytes) = 0;
    // The port's current settings with the mode string applied on top.
    virtual int buildLineSettings(Handle handle, std::string_view mode, LineSettings& settings) = 0;
    virtual int applyLineSettings(Handle handle, const LineSettings& settings) = 0;
    virtual int applyTimeouts(Handle handle, const Timeouts& timeouts) = 0;
    // Writes all bytes, waiting at most what the write time-outs allow.
    virtual int write(Handle handle, std::span<const std::uint8_t> bytes) = 0;
    // Takes what has arrived, at most buffer.size() bytes, without waiting;
    // got is 0 when nothing is waiting. IoDevice once the port has hung up
    // (its device went away), whether the system says so by an error or by
    // an end of file.
    virtual int read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& got) = 0;
    // Drops what has arrived but was not read yet.
    virtual int discardInput(Handle handle) = 0;
    // Drops what was written but has not left yet.
    virtual int discardOutput(Handle handle) = 0;
};

// The termios backend of this platform.
SerialBackend& PosixSerialBackend();

// One port through a backend: holds the handle and answers InvalidHandle for
// any step tried without one.
class SerialPort {
public:
    explicit SerialPort(SerialBackend* backend) : backend_(backend) {}
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort() { close(); }

    bool isOpen() const { return handle_ != SerialBackend::kNoHandle; }
    // Changing the backend drops a held port without closing it through the
    // new one; close first.
    void setBackend(SerialBackend* backend) {
        backend_ = backend;
        handle_ = SerialBackend::kNoHandle;
    }
    SerialBackend* backend() const { return backend_; }

    // AccessDenied without trying to open when another process already has
    // the port's device open: it would share every report with us.
    int open(const std::string& name);
    int close(); // Success when nothing is held
    int setQueueSizes(std::size_t inBytes, std::size_t outBytes);
    int buildLineSettings(std::string_view mode, LineSettings& settings);
    int applyLineSettings(const LineSettings& settings);
    int applyTimeouts(const Timeouts& timeouts);
    // A write that times out takes back what did not leave (SemTimeout
    // still returned): a line reported as not sent must not reach the device
    // later, and half a line must not be glued to the next one.
    int write(std::span<const std::uint8_t> bytes);
    int write(std::string_view line) {
        return write(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    }
    int read(std::span<std::uint8_t> buffer, std::size_t& got);
    int discardInput();

private:
    SerialBackend* backend_;
    SerialBackend::Handle handle_ = SerialBackend::kNoHandle;
};

} // namespace linkctl
