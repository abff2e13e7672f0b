/*
 * Declares the backend that drives ports through file descriptors, which serve as its handles. The
 * kernel holds the line settings; the object itself remembers only the time-outs, guarded by a
 * mutex.
 */
#pragma once
// The termios backend behind linkctl::PosixSerialBackend().
#include "linkctl/serial.h"

#include <map>
#include <mutex>

namespace linkctl::detail {

class PosixBackend final : public SerialBackend {
public:
    int findHolders(const std::string& name, std::vector<PortHolder>& holders) override;
    int open(const std::string& name, Handle& handle) override;
    int close(Handle handle) override;
    int setQueueSizes(Handle handle, std::size_t inBytes, std::size_t outBytes) override;
    int buildLineSettings(Handle handle, std::string_view mode, LineSettings& settings) override;
    int applyLineSettings(Handle handle, const LineSettings& settings) override;
    int applyTimeouts(Handle handle, const Timeouts& timeouts) override;
    int write(Handle handle, std::span<const std::uint8_t> bytes) override;
    int read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& got) override;
    int discardInput(Handle handle) override;
    int discardOutput(Handle handle) override;

private:
    // Returns a copy taken under the lock, or built-in defaults if none were applied.
    Timeouts timeoutsOf(int fd);
    std::mutex mutex_;
    // close() must erase the entry before it closes the descriptor, as the kernel reuses numbers.
    std::map<int, Timeouts> timeouts_; // per open descriptor, once applied
};

} // namespace linkctl::detail
