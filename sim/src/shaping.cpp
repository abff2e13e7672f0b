/*
 * Makes the outgoing stream look like a real, sometimes untidy, serial line. Shaper turns one
 * report line into segments, perhaps cut up and preceded by a junk line. OutputQueue then releases
 * the segments in order, holding back for their gaps and, when paced, for the room in a modelled
 * FIFO. The writer asks ready() for bytes, writes them, and reports the count to consumed(), which
 * moves the clocks that ready() and nextReady() go by.
 */
#include "sim/shaping.h"

#include <algorithm>
#include <cmath>

namespace vantor::sim {

namespace {

using std::chrono::duration_cast;
using std::chrono::nanoseconds;

// Cut to whole nanoseconds: 11520 bytes a second, for example, would give 86805.
const nanoseconds kByteTime{static_cast<long long>(1e9 / OutputQueue::kBytesPerSecond)};

} // namespace

std::string Shaper::garbageLine() {
    auto pick = [this](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); };
    const std::string ch = std::to_string(pick(1, 16));
    switch (pick(0, 11)) {
    case 0: return "!ERR " + std::to_string(pick(1, 99)) + " bus timeout\r\n";
    case 1: return "!QZ5 " + ch + ",4,16\r\n";
    case 2: {
        std::string s;
        const int n = pick(3, 20);
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(pick(0x80, 0xFE)));
        return s + "\r\n";
    }
    case 3: return "qz5 " + ch + ",4,8\r\n";
    case 4: return "QZ5 " + ch + "," + std::to_string(pick(19, 99)) + "," + std::to_string(pick(0, 999)) + "\r\n";
    case 5: return "QZ5 " + ch + "," + std::to_string(pick(101, 999)) + ",1\r\n";
    case 6: return "QZ5 0," + std::to_string(pick(6, 18)) + ",1\r\n";
    case 7: return pick(0, 1) ? "QZ5 " + ch + "\r\n" : "QZ5 " + ch + " ,5,6\r\n";
    case 8: return pick(0, 1) ? std::string("\r\n") : std::string("\n\r");
    // The length is given because the leading NUL would otherwise end the literal and leave an
    // empty string.
    case 9: return std::string("\0\0\r\n", 4);
    case 10: return "QZ5 " + std::to_string(pick(0, 1) ? pick(25, 999) : -pick(1, 99)) + ",4,12\r\n";
    default: return "ERR " + std::to_string(pick(1, 99)) + " bus off\r\n";
    }
}

std::vector<Segment> Shaper::shape(const std::string& line) {
    std::vector<std::string> lines;
    if (options_.garbage && std::uniform_int_distribution<int>(0, 2)(rng_) == 0) lines.push_back(garbageLine());
    lines.push_back(line);
    std::vector<Segment> out;
    for (const std::string& l : lines) {
        if (!options_.split || l.size() < 2) {
            out.push_back({l, {}});
            continue;
        }
        // 1..3 distinct cut points strictly inside the line.
        const int cuts = std::min<int>(std::uniform_int_distribution<int>(1, 3)(rng_), static_cast<int>(l.size()) - 1);
        std::vector<std::size_t> at;
        while (static_cast<int>(at.size()) < cuts) {
            const std::size_t p = std::uniform_int_distribution<std::size_t>(1, l.size() - 1)(rng_);
            if (std::find(at.begin(), at.end(), p) == at.end()) at.push_back(p);
        }
        std::sort(at.begin(), at.end());
        std::size_t from = 0;
        for (std::size_t p : at) {
            // Only the very first piece goes out without a gap; the first piece of a line behind a
            // junk line waits too. Cuts at 3 and 5 in 8 bytes give pieces of 3, 2 and 3.
            out.push_back({l.substr(from, p - from), out.empty() ? std::chrono::microseconds{} : kSplitGap});
            from = p;
        }
        out.push_back({l.substr(from), kSplitGap});
    }
    return out;
}

void OutputQueue::push(Segment s) {
    // An empty segment would block the queue, since consumed() ignores a count of zero and would
    // never remove it.
    if (s.bytes.empty()) return;
    pending_ += s.bytes.size();
    queue_.push_back(std::move(s));
    if (queue_.size() == 1) startFront();
}

// The write times are kept, because bytes already handed over still occupy the line.
void OutputQueue::clear() {
    queue_.clear();
    offset_ = 0;
    pending_ = 0;
}

void OutputQueue::startFront() {
    offset_ = 0;
    const auto gap = queue_.front().gapBefore;
    if (gap == std::chrono::microseconds::zero()) {
        frontEarliest_ = lastWrite_; // continues the stream at once
        return;
    }
    // A pause is a pause on the wire: it starts when the last byte has gone out.
    frontEarliest_ = (paced_ ? std::max(lastWrite_, lineFreeAt_) : lastWrite_) + gap;
}

std::size_t OutputQueue::allowance(Clock::time_point now) const {
    if (!paced_) return static_cast<std::size_t>(-1);
    if (lineFreeAt_ <= now) return kFifo;
    const auto busy = duration_cast<nanoseconds>(lineFreeAt_ - now);
    // Rounded up, so a byte partly sent still takes its place: 2.5 byte times of work count as 3
    // bytes.
    const auto inFifo = static_cast<std::size_t>((busy + kByteTime - nanoseconds(1)) / kByteTime);
    return inFifo >= kFifo ? 0 : kFifo - inFifo;
}

// The view points into the front segment, so it must not be used after consumed() or clear(). It
// never spans two segments, which keeps the gap between them.
std::string_view OutputQueue::ready(Clock::time_point now) const {
    if (queue_.empty() || now < frontEarliest_) return {};
    std::string_view rest(queue_.front().bytes);
    rest.remove_prefix(offset_);
    return rest.substr(0, std::min(rest.size(), allowance(now)));
}

void OutputQueue::consumed(std::size_t n, Clock::time_point now) {
    if (queue_.empty() || n == 0) return;
    n = std::min(n, queue_.front().bytes.size() - offset_);
    // An idle line starts sending now; a busy one adds these bytes behind those still going out.
    if (paced_) lineFreeAt_ = std::max(lineFreeAt_, now) + n * kByteTime;
    lastWrite_ = now;
    offset_ += n;
    pending_ -= n;
    if (offset_ == queue_.front().bytes.size()) {
        queue_.pop_front();
        // Comes after the clocks are updated, so the next segment's gap is measured from this
        // write.
        if (!queue_.empty()) startFront();
    }
}

std::optional<Clock::time_point> OutputQueue::nextReady(Clock::time_point now) const {
    if (queue_.empty()) return std::nullopt;
    Clock::time_point t = std::max(now, frontEarliest_);
    if (paced_) {
        // Wake when a quarter of the FIFO is free: few wake-ups, and a late one
        // still finds bytes queued, so the line keeps its rate.
        const std::size_t want = std::min<std::size_t>(kFifo / 4, queue_.front().bytes.size() - offset_);
        // The moment when just kFifo - want bytes are left. With a FIFO of 16 and plenty to send,
        // that is 12 left and room for 4.
        const Clock::time_point roomAt = lineFreeAt_ - (kFifo - want) * kByteTime;
        t = std::max(t, roomAt);
    }
    return t;
}

} // namespace vantor::sim
