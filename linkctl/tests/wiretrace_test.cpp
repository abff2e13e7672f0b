// The trace's text from the wire tap's calls, without a port: how received
// pieces become whole lines, and the two options.
#include "trace.h"

#include "linkctl/wiretap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using linkctl::trace::WireTraceOptions;
using linkctl::trace::WireTraceText;

// One call of the tap as a case replays it. The time is in microseconds on the tap's own clock;
// the trace subtracts the origin, so a case may start at 5'000'000 and still print 0.000.
struct Call {
    int direction;
    std::uint64_t us;
    // A std::string keeps NUL bytes, but only if built with an explicit length, as the case with
    // 11 bytes does; a plain literal would end at the NUL.
    std::string bytes;
};

struct Case {
    const char* name;
    WireTraceOptions options;
    std::vector<Call> calls;
    // Control bytes of the wire appear here as visible escapes, so a real newline only ends an
    // entry.
    std::string text;
};

constexpr int kSent = QZ5_WIRE_SENT, kReceived = QZ5_WIRE_RECEIVED, kOpened = QZ5_WIRE_OPENED;
// The first option adds a line with the meaning under an entry, the second leaves out pings and
// their answers.
constexpr WireTraceOptions kPlain{false, false};

class Trace : public ::testing::TestWithParam<Case> {};

TEST_P(Trace, PrintsOneEntryPerLine) {
    const Case& c = GetParam();
    // A fresh trace for each case, because the clock origin and a waiting piece of a line carry
    // over from one call to the next.
    WireTraceText trace(c.options);
    std::string text;
    // A call that completes no line adds nothing. In the case with pieces, the calls at 0 and 1000
    // us give no text and the one at 2000 prints the whole line, stamped 0.002. Times are cut, not
    // rounded: 12'345'678 us after the opening prints as 12.345.
    for (const Call& call : c.calls) text += trace.Feed(call.direction, call.us, call.bytes);
    EXPECT_EQ(text, c.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Wire, Trace, ::testing::Values(
    Case{"seconds count from the opening", kPlain,
         {{kOpened, 5'000'000, "COM1"}, {kSent, 5'001'000, "QZ5 0,5\r\n"}, {kReceived, 17'345'678, "QZ5 0,5,V2\r\n"}},
         "0.000 \u00b7 COM1 opened\n0.001 \u2192 QZ5 0,5\\r\\n\n12.345 \u2190 QZ5 0,5,V2\\r\\n\n"},
    Case{"a line in pieces is shown once, whole, when its CR comes", kPlain,
         {{kSent, 0, "QZ5 0,1\r\n"}, {kReceived, 0, "QZ5 1,"}, {kReceived, 1000, "3,24"}, {kReceived, 2000, "\r\n"}},
         "0.000 \u2192 QZ5 0,1\\r\\n\n0.002 \u2190 QZ5 1,3,24\\r\\n\n"},
    // The read ended between CR and LF: the LF is the old line's end, not
    // the start of the next one.
    Case{"an LF that came with the next read is shown apart", kPlain,
         {{kReceived, 0, "QZ5 16,17,250\r"}, {kReceived, 1000, "\n"}, {kReceived, 1000, "QZ5 16,18,x\r\n"}},
         "0.000 \u2190 QZ5 16,17,250\\r\n0.001 \u2190 \\n\n0.001 \u2190 QZ5 16,18,x\\r\\n\n"},
    Case{"a line end shown apart has no meaning under it", {true, false},
         {{kReceived, 0, "QZ5 3,6,0.25\r"}, {kReceived, 0, "\n"}},
         "0.000 \u2190 QZ5 3,6,0.25\\r\n    Output 3 OutputScale = 0.25\n0.000 \u2190 \\n\n"},
    Case{"a NUL after a line's CR LF starts the next line", kPlain,
         {{kReceived, 0, "QZ5 1,3,24\r\n"}, {kReceived, 0, std::string("\0QZ5 1,4,8\r", 11)}},
         "0.000 \u2190 QZ5 1,3,24\\r\\n\n0.000 \u2190 \\x00QZ5 1,4,8\\r\n"},
    Case{"an LF before any line is a fragment like any other", kPlain,
         {{kReceived, 0, "\n"}, {kReceived, 0, "QZ5 0,5,V2\r\n"}},
         "0.000 \u2190 \\nQZ5 0,5,V2\\r\\n\n"},
    Case{"reopening drops a piece of a line from before", kPlain,
         {{kReceived, 0, "QZ5 1,"}, {kOpened, 0, "COM1"}, {kReceived, 0, "QZ5 2,3,4\r\n"}},
         "0.000 \u00b7 COM1 opened\n0.000 \u2190 QZ5 2,3,4\\r\\n\n"},
    Case{"pings and their answers can be left out", {false, true},
         {{kSent, 0, "QZ5 0,5\r\n"}, {kReceived, 0, "QZ5 0,5,V2\r\n"}, {kSent, 0, "QZ5 0,1\r\n"}},
         "0.000 \u2192 QZ5 0,1\\r\\n\n"}),
    [](const ::testing::TestParamInfo<Case>& i) {
        std::string n = i.param.name;
        // GoogleTest takes only letters, digits and underscores in these names. The cast is needed
        // because isalnum is undefined for negative char values.
        for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });
// clang-format on

TEST(Trace, ALineNeverEndedIsShownOnceItIsLong) {
    WireTraceText trace(kPlain);
    // One byte short of the default limit of 1024, so the piece still waits.
    EXPECT_EQ(trace.Feed(kReceived, 0, std::string(1023, 'x')), "");
    const std::string text = trace.Feed(kReceived, 0, "y");
    // The closing newline is the trace's own, since no CR or LF was fed.
    EXPECT_EQ(text, "0.000 \u2190 " + std::string(1023, 'x') + "y\n");
}

} // namespace
