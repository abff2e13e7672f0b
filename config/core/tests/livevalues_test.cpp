// Live values without a window: the ring, the reduction to pixel columns,
// display units, the stale rule, the CSV rows and the recorder's file, and
// the session handing every live value on.
#include "configcore/livevalues.h"

#include "configcore/linksession.h"
#include "configcore/parserctl.h"
#include "fakeparser.h"
#include "recordingview.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/mount.h>

// Readable failures for the table types.
namespace vcfg::live {
void PrintTo(const Column& c, std::ostream* os) {
    if (!c.any) *os << "{}";
    else *os << "{min " << c.min << ", max " << c.max << ", first " << c.first << ", last " << c.last << "}";
}
void PrintTo(const RowSpan& r, std::ostream* os) { *os << "{" << r.top << ", " << r.bottom << "}"; }
} // namespace vcfg::live

namespace vcfg::test {
namespace {

using live::Column;

// A table row's name as gtest takes it.
struct {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    }
} const CaseName;

using live::Point;
using live::Ring;

std::vector<Point> Contents(const Ring& r) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < r.size(); ++i) out.push_back(r.at(i));
    return out;
}

struct RingCase {
    const char* name;
    std::size_t capacity;
    std::vector<Point> pushed;
    std::vector<Point> kept;
};

class RingTable : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingTable, KeepsTheNewestInOrder) {
    const RingCase& c = GetParam();
    Ring r(c.capacity);
    for (const Point& p : c.pushed) r.push(p.ms, p.value);
    EXPECT_EQ(Contents(r), c.kept);
    EXPECT_EQ(r.capacity(), c.capacity);
    // lowerBound agrees with a linear search for every time around the points.
    for (std::int64_t t = -1; t <= 12; ++t) {
        std::size_t expect = 0;
        while (expect < c.kept.size() && c.kept[expect].ms < t) ++expect;
        EXPECT_EQ(r.lowerBound(t), expect) << "t=" << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Live, RingTable,
    ::testing::Values(
        RingCase{"empty", 3, {}, {}}, RingCase{"partly filled", 3, {{1, 10}, {2, 20}}, {{1, 10}, {2, 20}}},
        RingCase{"exactly full", 3, {{1, 10}, {2, 20}, {3, 30}}, {{1, 10}, {2, 20}, {3, 30}}},
        // The oldest goes first, and the order survives many wraps.
        RingCase{"wrapped once", 3, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {{2, 2}, {3, 3}, {4, 4}}},
        RingCase{"wrapped twice", 2, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}, {{6, 6}, {7, 7}}},
        // A clock that steps back must not unsort the ring (the binary search relies on it).
        RingCase{"time going back", 4, {{5, 1}, {3, 2}, {8, 3}}, {{5, 1}, {5, 2}, {8, 3}}},
        RingCase{"equal times", 4, {{2, 1}, {2, 2}, {2, 3}}, {{2, 1}, {2, 2}, {2, 3}}},
        RingCase{"capacity one", 1, {{1, 1}, {9, -9}}, {{9, -9}}}),
    CaseName);

struct DecimateCase {
    const char* name;
    std::vector<Point> points;
    std::int64_t from, to;
    int width;
    std::vector<Column> columns;
};

class DecimateTable : public ::testing::TestWithParam<DecimateCase> {};

TEST_P(DecimateTable, OneMinMaxPerColumn) {
    const DecimateCase& c = GetParam();
    Ring r(16);
    for (const Point& p : c.points) r.push(p.ms, p.value);
    EXPECT_EQ(live::Decimate(r, c.from, c.to, c.width), c.columns);
}

constexpr Column N{};
constexpr Column C(std::int32_t lo, std::int32_t hi, std::int32_t first, std::int32_t last) {
    return Column{true, lo, hi, first, last};
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Live, DecimateTable,
    ::testing::Values(
        DecimateCase{"no width", {{0, 1}}, 0, 10, 0, {}},
        DecimateCase{"empty span", {{0, 1}}, 5, 5, 4, {}},
        DecimateCase{"no points", {}, 0, 10, 2, {N, N}},
        // [0,10) in 2 columns: 0..4 and 5..9; 10 itself is outside.
        DecimateCase{"column edges", {{0, 1}, {4, 7}, {5, -3}, {9, 2}, {10, 99}}, 0, 10, 2, {C(1, 7, 1, 7), C(-3, 2, -3, 2)}},
        DecimateCase{"points before the span are left out", {{-5, 100}, {1, 1}}, 0, 4, 2, {C(1, 1, 1, 1), N}},
        DecimateCase{"a gap stays empty", {{0, 5}, {9, 6}}, 0, 12, 4, {C(5, 5, 5, 5), N, N, C(6, 6, 6, 6)}},
        // More columns than points: each point in its own column, no interpolation.
        DecimateCase{"wider than the points", {{0, 1}, {1, 2}}, 0, 2, 4, {C(1, 1, 1, 1), N, C(2, 2, 2, 2), N}},
        // The line enters a column at its first value and leaves at its last.
        DecimateCase{"first and last are not the extremes", {{0, 5}, {1, 9}, {2, -1}, {3, 4}}, 0, 4, 1, {C(-1, 9, 5, 4)}},
        DecimateCase{"extremes of the type", {{0, INT32_MIN}, {1, INT32_MAX}}, 0, 2, 1,
                     {C(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX)}}),
    CaseName);
// clang-format on

// The columns as a look at every point gives them.
std::vector<Column> PointByPoint(const Ring& r, std::int64_t from, std::int64_t to, int width) {
    std::vector<Column> out(static_cast<std::size_t>(width));
    for (const Point& p : Contents(r)) {
        if (p.ms < from || p.ms >= to) continue;
        Column& c = out[static_cast<std::size_t>((p.ms - from) * width / (to - from))];
        if (!c.any) c = C(p.value, p.value, p.value, p.value);
        else c = C(std::min(c.min, p.value), std::max(c.max, p.value), c.first, p.value);
    }
    return out;
}

// The block summaries must give what the points give, whatever the ring's
// capacity (blocks that do not fill it evenly), fill and wrap, and wherever
// the span cuts a block.
TEST(LiveDecimate, NarrowColumnsAreExactOverBlocksAndWraps) {
    std::uint32_t seed = 7;
    const auto noise = [&] { return static_cast<std::int32_t>((seed = seed * 1103515245u + 12345u) >> 8) - (1 << 22); };
    for (const std::size_t capacity : {16u, 17u, 40u, 100u, 333u})
        for (const std::size_t pushed : {capacity / 2, capacity, capacity * 5 / 2}) {
            Ring r(capacity);
            for (std::size_t i = 0; i < pushed; ++i) r.push(std::int64_t(i) * 10, noise());
            const std::int64_t last = std::int64_t(pushed) * 10;
            for (const int width : {2, 3, 7, 50})
                for (const auto& [from, to] :
                     {std::pair<std::int64_t, std::int64_t>{0, last}, {last / 3 + 5, last - 25}}) {
                    // Exact only where a column holds fewer than kCoarseBlocks blocks.
                    if (std::size_t(to - from) / 10 >= live::kCoarseBlocks * Ring::kBlock * std::size_t(width))
                        continue;
                    EXPECT_EQ(live::Decimate(r, from, to, width), PointByPoint(r, from, to, width))
                        << "capacity " << capacity << ", " << pushed << " pushed, [" << from << ", " << to << ") in "
                        << width;
                }
        }
}

TEST(LiveDecimate, WideColumnsMoveTheirEdgesByHalfABlockAtMost) {
    // A ramp: a point's value is its index, so a moved edge shows as a
    // difference of values. 1000 places are 62.5 blocks; 2600 points wrap.
    Ring r(1000);
    for (std::int32_t i = 0; i < 2600; ++i) r.push(std::int64_t(i) * 10, i);
    const std::int64_t from = r.at(0).ms, to = r.newest().ms + 1;
    for (const int width : {1, 3, 5}) {
        const auto coarse = live::Decimate(r, from, to, width), exact = PointByPoint(r, from, to, width);
        ASSERT_EQ(coarse.size(), exact.size());
        for (std::size_t c = 0; c < exact.size(); ++c) {
            ASSERT_TRUE(coarse[c].any) << "width " << width << " column " << c;
            for (const auto field : {&Column::min, &Column::max, &Column::first, &Column::last})
                EXPECT_LE(std::abs(coarse[c].*field - exact[c].*field), std::int32_t(Ring::kBlock / 2))
                    << "width " << width << " column " << c;
        }
        EXPECT_EQ(coarse.front().min, 1600);
        EXPECT_EQ(coarse.back().max, 2599);
    }
    // The span's own ends are exact: no point of a block cut by them leaks in.
    for (const std::size_t first : {3u, 16u, 21u})
        for (const std::size_t end : {901u, 905u, 909u, 913u}) {
            const auto columns = live::Decimate(r, r.at(first).ms, r.at(end).ms, 2);
            EXPECT_EQ(columns.front().min, r.at(first).value) << first << ".." << end;
            EXPECT_EQ(columns.back().max, r.at(end - 1).value) << first << ".." << end;
        }
}

TEST(LiveDecimate, AnHourAtFiftyPerSecondBecomesAtMostOneColumnPerPixel) {
    Ring r;
    // A saw of 200 points; each column (4.5 s, 225 points) holds a whole tooth.
    for (std::int64_t i = 0; i < 3600 * 50; ++i) r.push(i * 20, static_cast<std::int32_t>(i % 200));
    const auto columns = live::Decimate(r, 0, live::kLongestSpanMs, 800);
    ASSERT_EQ(columns.size(), 800u);
    for (const Column& c : columns) {
        EXPECT_EQ(c.min, 0);
        EXPECT_EQ(c.max, 199);
    }
    EXPECT_EQ(live::RangeOf(columns)->max, 199);
    EXPECT_FALSE(live::RangeOf({N, N}));
}

using live::RowSpan;

struct TraceCase {
    const char* name;
    std::vector<Column> columns;
    double rowPerValue, rowAtZero;
    int top, bottom;
    std::vector<RowSpan> rows;
};

class TraceTable : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceTable, OneSpanPerColumnAsALineCoversIt) {
    const TraceCase& c = GetParam();
    EXPECT_EQ(live::TraceRows(c.columns, c.rowPerValue, c.rowAtZero, c.top, c.bottom), c.rows);
}

constexpr RowSpan E{};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Live, TraceTable,
    ::testing::Values(
        TraceCase{"no points", {N, N}, 1, 0, 0, 100, {E, E}},
        TraceCase{"one point", {C(5, 5, 5, 5)}, 1, 0, 0, 100, {{5, 5}}},
        TraceCase{"the extremes of a column", {C(2, 9, 3, 8)}, 1, 0, 0, 100, {{2, 9}}},
        // Neighbours share the row halfway between one's last and the other's first.
        TraceCase{"neighbours meet halfway", {C(0, 0, 0, 0), C(10, 10, 10, 10)}, 1, 0, 0, 100, {{0, 5}, {5, 10}}},
        TraceCase{"the join runs from last to first", {C(0, 100, 0, 50), C(60, 60, 60, 60)}, 1, 0, 0, 100, {{0, 100}, {55, 60}}},
        // From (0, 0) to (3, 30): each column takes the rows within its width.
        TraceCase{"a gap is bridged by the line", {C(0, 0, 0, 0), N, N, C(30, 30, 30, 30)}, 1, 0, 0, 100,
                  {{0, 5}, {5, 15}, {15, 25}, {25, 30}}},
        TraceCase{"empty columns at the ends stay empty", {N, C(1, 1, 1, 1), N}, 1, 0, 0, 100, {E, {1, 1}, E}},
        TraceCase{"held within the plot", {C(-5, 50, -5, 50)}, 1, 0, 0, 10, {{0, 10}}},
        // Screen rows grow downwards: larger values are higher up.
        TraceCase{"rows grow downwards", {C(10, 20, 10, 20)}, -1, 100, 0, 100, {{80, 90}}},
        TraceCase{"halves round up", {C(1, 1, 1, 1)}, 2.5, 0, 0, 100, {{3, 3}}}),
    CaseName);
// clang-format on

struct CoverCase {
    const char* name;
    std::vector<RowSpan> painted;   // in this order, on one column
    std::vector<RowSpan> parts;     // the pieces each paint reported, in order
    std::vector<RowSpan> afterward; // what the column then holds
};

class CoverTable : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CoverTable, PaintsEachRowOnce) {
    const CoverCase& c = GetParam();
    live::Coverage coverage(2);
    std::vector<RowSpan> parts;
    for (const RowSpan& s : c.painted)
        coverage.paint(1, s, [&](int top, int bottom) { parts.push_back({top, bottom}); });
    EXPECT_EQ(parts, c.parts);
    EXPECT_EQ(coverage.painted(1), c.afterward);
    EXPECT_TRUE(coverage.painted(0).empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Live, CoverTable,
    ::testing::Values(
        CoverCase{"first paint is whole", {{2, 5}}, {{2, 5}}, {{2, 5}}},
        CoverCase{"hidden entirely", {{2, 5}, {3, 4}}, {{2, 5}}, {{2, 5}}},
        CoverCase{"around a painted span", {{4, 5}, {0, 9}}, {{4, 5}, {0, 3}, {6, 9}}, {{0, 9}}},
        CoverCase{"touching spans merge", {{0, 2}, {3, 5}}, {{0, 2}, {3, 5}}, {{0, 5}}},
        CoverCase{"between two spans", {{0, 1}, {8, 9}, {1, 8}}, {{0, 1}, {8, 9}, {2, 7}}, {{0, 9}}},
        CoverCase{"apart stays apart", {{5, 6}, {0, 1}}, {{5, 6}, {0, 1}}, {{0, 1}, {5, 6}}},
        CoverCase{"across several", {{0, 0}, {2, 2}, {4, 4}, {1, 3}}, {{0, 0}, {2, 2}, {4, 4}, {1, 1}, {3, 3}}, {{0, 4}}},
        CoverCase{"an empty span paints nothing", {{3, 2}}, {}, {}}),
    CaseName);
// clang-format on

struct TicksCase {
    const char* name;
    double lo, hi;
    int most;
    std::vector<double> ticks;
};

class TicksTable : public ::testing::TestWithParam<TicksCase> {};

TEST_P(TicksTable, RoundStepsInsideTheRange) {
    const TicksCase& c = GetParam();
    EXPECT_EQ(live::AxisTicks(c.lo, c.hi, c.most), c.ticks);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Live, TicksTable,
    ::testing::Values(
        TicksCase{"steps of one", 0, 5, 5, {0, 1, 2, 3, 4, 5}},
        TicksCase{"steps of two", 0, 10, 5, {0, 2, 4, 6, 8, 10}},
        TicksCase{"steps of five", 3, 22, 5, {5, 10, 15, 20}},
        TicksCase{"steps of ten", 0, 41, 5, {0, 10, 20, 30, 40}},
        // Multiples of the step, not sums: 0.3 and not 0.30000000000000004.
        TicksCase{"tenths read as typed", 0.05, 0.55, 5, {0.1, 0.2, 0.3, 0.4, 0.5}},
        TicksCase{"across zero without a negative zero", -1.5, 1.5, 3, {-1, 0, 1}},
        TicksCase{"microvolts", -200063, 4000000, 5, {0, 1000000, 2000000, 3000000, 4000000}},
        TicksCase{"an empty range", 2, 2, 5, {}},
        TicksCase{"a reversed range", 3, 1, 5, {}},
        TicksCase{"no lines wanted", 0, 1, 0, {}}),
    CaseName);
// clang-format on

TEST(LiveTicks, TimeStepsAreWholeSecondsMinutesOrHours) {
    // The chart's windows with at most six intervals, then the edges.
    EXPECT_EQ(live::TimeStepMs(10'000, 6), 2'000);
    EXPECT_EQ(live::TimeStepMs(60'000, 6), 10'000);
    EXPECT_EQ(live::TimeStepMs(600'000, 6), 120'000);
    EXPECT_EQ(live::TimeStepMs(3'600'000, 6), 600'000);
    EXPECT_EQ(live::TimeStepMs(500, 6), 1'000) << "never below a second";
    EXPECT_EQ(live::TimeStepMs(90'000, 6), 15'000);
    EXPECT_EQ(live::TimeStepMs(48 * 3'600'000LL, 6), 8 * 3'600'000LL) << "whole hours beyond";
}

struct DisplayCase {
    const char* name;
    std::int32_t value;
    const char* scale;
    std::int32_t offset;
    std::optional<double> display;
};

class DisplayTable : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTable, ValueTimesScalePlusOffset) {
    const DisplayCase& c = GetParam();
    // A locale with a decimal comma must not change how the device's "." text reads.
    QLocale::setDefault(QLocale(QLocale::German));
    const auto got = live::DisplayValue(c.value, QString::fromUtf8(c.scale), c.offset);
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(got.has_value(), c.display.has_value());
    if (got) {
        EXPECT_DOUBLE_EQ(*got, *c.display);
    }
}

INSTANTIATE_TEST_SUITE_P(Live, DisplayTable,
                         ::testing::Values(DisplayCase{"unit scale", 512, "1", 0, 512.0},
                                           DisplayCase{"quarter scale", 8000, "0.25", 0, 2000.0},
                                           DisplayCase{"negative offset", 100, "1", -40, 60.0},
                                           DisplayCase{"spaces around", 10, " 0.5 ", 3, 8.0},
                                           DisplayCase{"exponent", 1000, "1e-3", 0, 1.0},
                                           DisplayCase{"negative value", -2000, "0.001", 0, -2.0},
                                           DisplayCase{"decimal comma is no number", 1, "0,25", 0, std::nullopt},
                                           DisplayCase{"empty scale", 1, "", 0, std::nullopt},
                                           DisplayCase{"a comma for empty", 1, ",", 0, std::nullopt},
                                           DisplayCase{"trailing letters", 1, "2x", 0, std::nullopt}),
                         CaseName);

TEST(LiveStale, TurnsGreyAfterThePeriodTheTimeoutAndOneTick) {
    ChannelSettings s;
    s.UpdateRate = 100; // period, ms
    s.Timeout = 250;
    const std::int64_t after = 100 + 250 + LinkSession::kTickMs;
    EXPECT_EQ(live::StaleAfterMs(s), after);
    // Rate 0 ("no reports") and negative settings add nothing.
    ChannelSettings off;
    off.UpdateRate = -1;
    off.Timeout = -5;
    EXPECT_EQ(live::StaleAfterMs(off), LinkSession::kTickMs);

    live::LiveValues v(8);
    EXPECT_TRUE(v.isStale(0, 0, s)) << "never reported";
    v.add(0, 1000, 5);
    EXPECT_FALSE(v.isStale(0, 1000, s));
    EXPECT_FALSE(v.isStale(0, 1000 + after, s)) << "exactly at the limit is still live";
    EXPECT_TRUE(v.isStale(0, 1000 + after + 1, s));
    v.add(0, 1500, 6);
    EXPECT_FALSE(v.isStale(0, 1000 + after + 1, s)) << "a new value makes it live again";
    EXPECT_TRUE(v.isStale(1, 1500, s)) << "outputs are apart";
    v.add(-1, 0, 1);
    v.add(16, 0, 1);
    // 12 bytes a point and 24 for the one block summary of 8 places.
    EXPECT_EQ(v.bytes(), 16u * (8u * 12u + 24u));
}

TEST(LiveCsv, RowsOfAScriptedReportSequence) {
    ChannelSettings speed;
    speed.Name = QStringLiteral("Engine Speed");
    speed.DisplayScale = QStringLiteral("0.25");
    ChannelSettings odd;
    odd.Name = QStringLiteral("Temp, \"oil\" °C");
    odd.DisplayScale = QStringLiteral("1");
    odd.DisplayOffset = -40;
    ChannelSettings cleared; // name and scale empty after an uninitialization
    QLocale::setDefault(QLocale(QLocale::French));
    const QByteArray rows = live::CsvHeader() + live::CsvRow(live::RowOf(0, 0, 8000, speed)) +
                            live::CsvRow(live::RowOf(1234, 12, 100, odd)) +
                            live::CsvRow(live::RowOf(60005, 15, -7, cleared)) +
                            live::CsvRow(live::RowOf(3600000, 0, 3, speed));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(rows, QByteArray("time_s,output,name,value_uV,display_value\r\n"
                               "0.000,1,\"Engine Speed\",8000,2000\r\n"
                               "1.234,13,\"Temp, \"\"oil\"\" \xc2\xb0"
                               "C\",100,60\r\n"
                               "60.005,16,\"\",-7,\r\n"
                               "3600.000,1,\"Engine Speed\",3,0.75\r\n"));
    EXPECT_EQ(live::FormatNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(live::FormatNumber(-1e-7), "-0.0000001");
    EXPECT_EQ(live::FormatNumber(1e6), "1000000");
    EXPECT_EQ(live::FormatNumber(1e20), "1e+20");
}

class LiveRecorder : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    static QByteArray Read(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    QTemporaryDir dir;
    ChannelSettings s = [] {
        ChannelSettings x;
        x.Name = QStringLiteral("Lambda");
        x.DisplayScale = QStringLiteral("0.5");
        return x;
    }();
};

TEST_F(LiveRecorder, HeaderFirstThenFlushedOnceASecond) {
    live::Recorder r;
    ASSERT_TRUE(r.start(path("a.csv"), 0));
    const QByteArray header = live::CsvHeader();
    // The header is on disk at once.
    EXPECT_EQ(Read(path("a.csv")), header);
    const QByteArray row1 = live::CsvRow(live::RowOf(100, 14, 10, s));
    ASSERT_TRUE(r.write(live::RowOf(100, 14, 10, s), 100));
    EXPECT_EQ(r.size(), header.size() + row1.size());
    EXPECT_EQ(Read(path("a.csv")), header) << "rows wait in the buffer within the second";
    ASSERT_TRUE(r.flushIfDue(999));
    EXPECT_EQ(Read(path("a.csv")), header);
    // A second after the last flush, without another row: a timer's flush writes it.
    ASSERT_TRUE(r.flushIfDue(1000));
    EXPECT_EQ(Read(path("a.csv")), header + row1);
    r.stop();
    EXPECT_FALSE(r.recording());

    // Recording again into the same file appends, without a second header.
    ASSERT_TRUE(r.start(path("a.csv"), 5000));
    ASSERT_TRUE(r.write(live::RowOf(0, 0, -4, s), 5000));
    r.stop();
    EXPECT_EQ(Read(path("a.csv")), header + row1 + "0.000,1,\"Lambda\",-4,-2\r\n");
    EXPECT_EQ(r.rows(), 1);
}

TEST_F(LiveRecorder, AFileThatCannotBeOpenedIsRefusedWithAReason) {
    live::Recorder r;
    EXPECT_FALSE(r.start(path("no/such/folder/x.csv"), 0));
    EXPECT_FALSE(r.error().isEmpty());
    EXPECT_FALSE(r.recording());
    EXPECT_FALSE(r.write(live::RowOf(0, 0, 1, s), 0));
}

// A disk that fills up stops the recording with the system's reason, also
// when the last write went through in part (which QFile's own buffer
// reported as "Unknown error"). Tests run as root and may mount a tmpfs.
TEST_F(LiveRecorder, AFullDiskStopsTheRecordingWithTheSystemsReason) {
    const QString disk = path("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=16k"), 0)
        << "mounting a tmpfs needs root: " << std::strerror(errno);
    struct Case {
        const char* name;
        QString file;
    };
    const Case cases[] = {
        {"/dev/full, which refuses every byte", QStringLiteral("/dev/full")},
        {"a small tmpfs that fills in the middle of a flush", disk + QStringLiteral("/a.csv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live::Recorder r;
        bool ok = r.start(c.file, 0);
        // A hundred rows a second: about 3 kB a flush, which the last free
        // page takes only in part.
        for (std::int64_t ms = 10; ok && ms < 100'000; ms += 10) ok = r.write(live::RowOf(ms, 0, 123456, s), ms);
        EXPECT_FALSE(ok) << "the disk never filled";
        EXPECT_FALSE(r.recording());
        EXPECT_EQ(r.error(), QStringLiteral("No space left on device"));
    }
    EXPECT_EQ(::umount(QFile::encodeName(disk).constData()), 0);
}

TEST(LiveSession, EveryLiveValueOfAnOutputReachesTheObserver) {
    Device device;
    RecordingView view{device};
    LinkSession session(device, view);
    FakeParser* fake = nullptr;
    auto handle = MakeFakeHandle(&fake);
    fake->Advise(&session);
    device.setControl(fake);
    std::vector<std::pair<int, std::int32_t>> seen;
    session.setLiveObserver([&](int i, std::int32_t v) { seen.emplace_back(i, v); });
    namespace ev = qz5::ev;
    // Before any read: the observer sees it though the tile does not.
    fake->fire(ev::Value, {host::Variant(std::int32_t(512)), host::Variant(std::int32_t(5))});
    fake->fire(ev::Value, {host::Variant(std::int32_t(1)), host::Variant(std::int32_t(17))}); // no output 17
    fake->fire(ev::Length, {host::Variant(std::int32_t(8)), host::Variant(std::int32_t(5))});
    device.ReadRequested = true;
    fake->fire(ev::Value, {host::Variant(std::int32_t(-3)), host::Variant(std::int32_t(16))});
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::int32_t>>{{4, 512}, {15, -3}}));
    EXPECT_EQ(view.log, QStringList{"value 15 -3"});
    device.setControl(nullptr);
}

} // namespace
} // namespace vcfg::test
