// Split writes, noise lines and pacing, checked against the host's reading
// rules without waiting on a clock.
#include "sim/shaping.h"
#include "sim/protocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace vantor::sim;
using namespace std::chrono_literals;

namespace {

// The host's line assembly: CR ends a line, LF and NUL are dropped.
std::vector<std::string> HostLines(const std::string& bytes, std::string* rest = nullptr) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == '\r') {
            // An empty line is kept as an entry of its own, so "\n\r" gives one line of no
            // characters, while "a\r\nb" gives "a" and leaves "b" as the unfinished rest.
            lines.push_back(line);
            line.clear();
        } else if (c != '\n' && c != '\0') {
            line.push_back(c);
        }
    }
    if (rest) *rest = line;
    return lines;
}

// Whether a host following the reading rules changes anything for this line:
// it acts only on "QZ5 c,k,..." with c 1..24 and k 0..18 or 100, or on the
// revision "QZ5 0,5,...".
bool HostActsOn(const std::string& line) {
    if (line.empty() || line[0] == '!') return false;
    int c = 0, k = 0;
    // The result counts converted numbers, so a line that has another prefix or stops after the
    // first number gives less than 2 and is ignored.
    if (std::sscanf(line.c_str(), "QZ5 %d,%d,", &c, &k) < 2) return false;
    if (c == 0) return k == 5;
    if (c < 1 || c > 24) return false;
    // Codes between the two accepted ranges are ignored too: "QZ5 3,18,x" counts, "QZ5 3,19,x"
    // does not.
    return (k >= 0 && k <= 18) || k == 100;
}

TEST(Shaper, NoiseLinesAreAllDroppedByAHostAndReportsArriveIntact) {
    Shaper shaper({.split = true, .garbage = true, .seed = 7});
    std::vector<std::string> reports;
    // 16 channels of 19 codes make 304 reports, all within the ranges HostActsOn accepts, so none
    // of them may go missing below.
    for (int c = 1; c <= 16; ++c)
        for (int k = 0; k < 19; ++k) reports.push_back(ReportLine(c, k, Value(std::string("v") + std::to_string(k))));
    std::string wire;
    int segments = 0;
    for (const auto& r : reports)
        for (const Segment& s : shaper.shape(r)) {
            wire += s.bytes;
            ++segments;
        }
    std::string rest;
    const auto lines = HostLines(wire, &rest);
    EXPECT_TRUE(rest.empty()) << "every line, noise included, ends with CR";
    std::vector<std::string> acted;
    // HostLines took the line ends off, so they are put back before comparing. Equality then
    // demands the same reports in the same order, and fails as well if a noise line is one the
    // host would act on.
    for (const auto& l : lines)
        if (HostActsOn(l)) acted.push_back(l + "\r\n");
    EXPECT_EQ(acted, reports);
    EXPECT_GT(lines.size(), reports.size() + 50) << "noise lines are sprinkled in";
    // This asks for at least two segments per line on average: 400 lines would need 800 or more.
    EXPECT_GT(segments, static_cast<int>(2 * lines.size() - 1)) << "lines are cut into pieces";
}

TEST(Shaper, GarbageCoversEveryNoiseFormAndNeverCarriesAReport) {
    Shaper shaper({.garbage = true, .seed = 3});
    bool sawBang = false, sawHighBytes = false, sawUnknownCode = false, sawNul = false, sawFarChannel = false;
    for (int i = 0; i < 2000; ++i) {
        const std::string g = shaper.garbageLine();
        // The checks below read the first and last byte, so a shorter line ends the test here.
        ASSERT_GE(g.size(), 2u);
        EXPECT_EQ(g.back(), g == "\n\r" ? '\r' : '\n') << g;
        std::string rest;
        const auto lines = HostLines(g, &rest);
        // One line and no rest means exactly one CR, followed by nothing except LF or NUL.
        ASSERT_EQ(lines.size(), 1u) << g;
        EXPECT_TRUE(rest.empty()) << g;
        EXPECT_FALSE(HostActsOn(lines[0])) << g;
        sawBang |= g[0] == '!';
        // Plain char may be signed, and a byte such as 0x80 would then compare as negative without
        // the cast.
        sawHighBytes |= static_cast<unsigned char>(g[0]) >= 0x80;
        // The search is in the raw bytes because HostLines has already dropped every NUL from
        // lines[0].
        sawNul |= g.find('\0') != std::string::npos;
        int c = 0, k = 0;
        if (std::sscanf(lines[0].c_str(), "QZ5 %d,%d,", &c, &k) == 2) {
            sawUnknownCode |= k > 18 && k != 100;
            sawFarChannel |= c > 24 || c < 0;
        }
    }
    EXPECT_TRUE(sawBang && sawHighBytes && sawUnknownCode && sawNul && sawFarChannel);
}

TEST(Shaper, PlainShapingIsTheLineItself) {
    Shaper shaper({});
    const auto segs = shaper.shape("QZ5 1,4,8\r\n");
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].bytes, "QZ5 1,4,8\r\n");
    EXPECT_EQ(segs[0].gapBefore, 0us);
}

// Writes whatever the queue allows every `step` from t0 to t0 + span.
std::string Drain(OutputQueue& q, Clock::time_point t0, Clock::duration span, Clock::duration step) {
    std::string wire;
    // The end is included, so a span of zero still makes one pass at t0.
    for (auto t = t0; t <= t0 + span; t += step) {
        for (;;) {
            const auto chunk = q.ready(t);
            if (chunk.empty()) break;
            wire += chunk;
            // Taking the whole chunk at the same instant lets the inner loop go on until the queue
            // offers nothing more for t.
            q.consumed(chunk.size(), t);
        }
    }
    return wire;
}

TEST(OutputQueue, PacedOutputKeepsTo115200Baud) {
    OutputQueue q(true);
    const std::string line(100, 'x');
    for (int i = 0; i < 300; ++i) q.push({line, {}}); // 30,000 bytes
    const auto t0 = Clock::time_point{} + 10s;
    const std::string sent = Drain(q, t0, 1s, 50us);
    // One second of line time, plus what the FIFO holds at the end.
    EXPECT_LE(sent.size(), 11520u + OutputQueue::kFifo);
    // At ten bits on the wire per byte, 115200 baud carries 11520 bytes a second, about 87 us
    // each; the 50 us step is finer than that, so polling does not hold the output back.
    EXPECT_GE(sent.size(), 11520u - OutputQueue::kFifo);
    // Whatever was not sent must still be queued, so no byte is lost or counted twice.
    EXPECT_EQ(q.pendingBytes(), 30000u - sent.size());
    const auto next = q.nextReady(t0 + 1s);
    ASSERT_TRUE(next);
    EXPECT_GE(*next, t0 + 1s);
    // It wakes when a quarter of the FIFO is free, not for every byte.
    EXPECT_LE(*next, t0 + 1s + 2ms);
}

TEST(OutputQueue, UnpacedOutputGoesAtOnceButSplitPiecesWaitTheirGap) {
    OutputQueue q(false);
    const auto t0 = Clock::time_point{} + 10s;
    for (int i = 0; i < 100; ++i) q.push({"QZ5 1,4,8\r\n", {}});
    // Each line is 11 bytes, and all 100 must leave in the single pass at t0.
    EXPECT_EQ(Drain(q, t0, 0s, 1us).size(), 1100u);
    EXPECT_TRUE(q.empty());

    q.push({"QZ5 1,", {}});
    q.push({"4,8\r\n", Shaper::kSplitGap});
    EXPECT_EQ(Drain(q, t0 + 1s, 0s, 1us), "QZ5 1,");
    EXPECT_TRUE(q.ready(t0 + 1s + Shaper::kSplitGap - 1us).empty());
    // The gap runs from the moment the piece before it was consumed, here t0 + 1s: one microsecond
    // early yields nothing, the exact instant yields the piece.
    EXPECT_EQ(q.nextReady(t0 + 1s), t0 + 1s + Shaper::kSplitGap);
    EXPECT_EQ(q.ready(t0 + 1s + Shaper::kSplitGap), "4,8\r\n");
}

TEST(OutputQueue, PartialWritesContinueWhereTheyStopped) {
    OutputQueue q(false);
    q.push({"abcdef", {}});
    q.push({"gh", {}});
    const auto t = Clock::time_point{} + 1s;
    q.consumed(4, t);
    // Only the remainder of the first push is offered, not "efgh": a chunk does not run over into
    // the next push, though pendingBytes counts both (2 + 2).
    EXPECT_EQ(q.ready(t), "ef");
    EXPECT_EQ(q.pendingBytes(), 4u);
    q.consumed(2, t);
    EXPECT_EQ(q.ready(t), "gh");
    // "gh" was offered but never consumed, so it is still queued until this drops it.
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_FALSE(q.nextReady(t));
}

} // namespace
