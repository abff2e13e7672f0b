#pragma once
// How the device's report lines reach the wire: optionally cut into pieces
// written apart, with harmless noise lines between them, and paced at the
// serial line's rate. Time is passed in, so all of it is testable without
// waiting.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::sim {

using Clock = std::chrono::steady_clock;

// A run of bytes written in one go, after a pause following the previous run.
struct Segment {
    std::string bytes;
    std::chrono::microseconds gapBefore{0};
};

struct ShapeOptions {
    bool split = false;   // cut each line into 2..4 writes a few ms apart
    bool garbage = false; // put noise lines between report lines
    std::uint32_t seed = 1;
};

class Shaper {
public:
    static constexpr std::chrono::microseconds kSplitGap{3000};

    explicit Shaper(ShapeOptions options) : options_(options), rng_(options.seed) {}

    // The segments that carry one report line (CR LF ended) to the host.
    std::vector<Segment> shape(const std::string& line);

    // One noise line, CR LF ended, that a host following the protocol must
    // drop without a trace: "!" lines, lines without the prefix and a number,
    // unknown field codes, channel 0 codes other than the revision, channels
    // no host stores (beyond 24, negative), empty lines, stray NUL and LF.
    std::string garbageLine();

private:
    ShapeOptions options_;
    std::minstd_rand rng_;
};

// Bytes waiting for the wire. Paced, it lets bytes out at 115200 baud
// (11,520 bytes per second, about 86.8 µs each) as a UART with a 64-byte
// FIFO would; unpaced, as fast as the reader takes them.
class OutputQueue {
public:
    static constexpr double kBytesPerSecond = 11520.0;
    static constexpr std::size_t kFifo = 64;

    explicit OutputQueue(bool paced) : paced_(paced) {}

    void push(Segment s);
    void clear();
    bool empty() const { return queue_.empty(); }
    std::size_t pendingBytes() const { return pending_; }

    // What may be written at `now`: a prefix of the front segment, or empty.
    std::string_view ready(Clock::time_point now) const;
    // The first n bytes of ready() were written at `now`.
    void consumed(std::size_t n, Clock::time_point now);
    // When ready() next has bytes; nullopt when the queue is empty.
    std::optional<Clock::time_point> nextReady(Clock::time_point now) const;

private:
    std::size_t allowance(Clock::time_point now) const;
    void startFront();

    bool paced_;
    std::deque<Segment> queue_;
    std::size_t offset_ = 0;  // bytes of the front segment already written
    std::size_t pending_ = 0; // bytes not yet written, all segments
    Clock::time_point frontEarliest_{};
    Clock::time_point lastWrite_{};
    Clock::time_point lineFreeAt_{}; // paced: when the wire has sent everything written
};

} // namespace vantor::sim
