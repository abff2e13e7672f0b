// Live values without a window: the ring, the reduction to pixel columns,
// display units, the stale rule, the CSV rows and the recorder's file, and
// the session handing every live value on.
#include "livevalues.h"

#include "fakeparser.h"
#include "linksession.h"
#include "parserctl.h"
#include "recordingview.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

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
constexpr Column C(std::int32_t lo, std::int32_t hi) { return Column{true, lo, hi}; }

INSTANTIATE_TEST_SUITE_P(
    Live, DecimateTable,
    ::testing::Values(
        DecimateCase{"no width", {{0, 1}}, 0, 10, 0, {}}, DecimateCase{"empty span", {{0, 1}}, 5, 5, 4, {}},
        DecimateCase{"no points", {}, 0, 10, 2, {N, N}},
        // [0,10) in 2 columns: 0..4 and 5..9; 10 itself is outside.
        DecimateCase{"column edges", {{0, 1}, {4, 7}, {5, -3}, {9, 2}, {10, 99}}, 0, 10, 2, {C(1, 7), C(-3, 2)}},
        DecimateCase{"points before the span are left out", {{-5, 100}, {1, 1}}, 0, 4, 2, {C(1, 1), N}},
        DecimateCase{"a gap stays empty", {{0, 5}, {9, 6}}, 0, 12, 4, {C(5, 5), N, N, C(6, 6)}},
        // More columns than points: each point in its own column, no interpolation.
        DecimateCase{"wider than the points", {{0, 1}, {1, 2}}, 0, 2, 4, {C(1, 1), N, C(2, 2), N}},
        DecimateCase{"extremes of the type", {{0, INT32_MIN}, {1, INT32_MAX}}, 0, 2, 1, {C(INT32_MIN, INT32_MAX)}}),
    CaseName);

TEST(LiveDecimate, AnHourAtFiftyPerSecondBecomesAtMostOneColumnPerPixel) {
    Ring r;
    // A saw of 200 points; each column (4.5 s, 225 points) holds a whole tooth.
    for (std::int64_t i = 0; i < 3600 * 50; ++i) r.push(i * 20, static_cast<std::int32_t>(i % 200));
    const auto columns = live::Decimate(r, 0, live::kLongestSpanMs, 800);
    ASSERT_EQ(columns.size(), 800u);
    for (const Column& c : columns) EXPECT_EQ(c, C(0, 199));
    EXPECT_EQ(live::RangeOf(columns)->max, 199);
    EXPECT_FALSE(live::RangeOf({N, N}));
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
    EXPECT_EQ(v.bytes(), 16u * 8u * 12u);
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

TEST_F(LiveRecorder, AFullDiskStopsTheRecordingWithAReason) {
    if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_FAIL() << "/dev/full is missing";
    live::Recorder r;
    // /dev/full takes the open and refuses every write.
    ASSERT_TRUE(!r.start(QStringLiteral("/dev/full"), 0) || !r.write(live::RowOf(0, 0, 1, s), 2000));
    EXPECT_FALSE(r.recording());
    EXPECT_FALSE(r.error().isEmpty());
}

TEST(LiveSession, EveryLiveValueOfAnOutputReachesTheObserver) {
    resetState();
    RecordingView view;
    LinkSession session(view);
    FakeParser* fake = nullptr;
    auto handle = MakeFakeHandle(&fake);
    fake->Advise(&session);
    state().QZ5Parser1 = fake;
    std::vector<std::pair<int, std::int32_t>> seen;
    session.setLiveObserver([&](int i, std::int32_t v) { seen.emplace_back(i, v); });
    namespace ev = qz5::ev;
    // Before any read: the observer sees it though the tile does not.
    fake->fire(ev::Value, {host::Variant(std::int32_t(512)), host::Variant(std::int32_t(5))});
    fake->fire(ev::Value, {host::Variant(std::int32_t(1)), host::Variant(std::int32_t(17))}); // no output 17
    fake->fire(ev::Length, {host::Variant(std::int32_t(8)), host::Variant(std::int32_t(5))});
    state().ReadRequested = true;
    fake->fire(ev::Value, {host::Variant(std::int32_t(-3)), host::Variant(std::int32_t(16))});
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::int32_t>>{{4, 512}, {15, -3}}));
    EXPECT_EQ(view.log, QStringList{"value 15 -3"});
    state().QZ5Parser1 = nullptr;
    resetState();
}

} // namespace
} // namespace vcfg::test
