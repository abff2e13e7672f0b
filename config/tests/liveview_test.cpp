// The Live Values chart as pixels: a series is one unbroken aliased line in
// its colour, bridged across pauses between reports, and where series cover
// the same pixels the later output is the one seen. A tile's trend: a soft
// line in the live or the stale colour, drawn anew only when it gained a
// pixel column.
#include "liveview.h"
#include "configcore/device.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace vcfg::test {
namespace {

// The rows of each pixel column that show `colour`.
std::map<int, std::pair<int, int>> RowsOf(const QImage& image, QColor colour) {
    std::map<int, std::pair<int, int>> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != colour.rgb()) continue;
            auto [it, added] = rows.try_emplace(x, y, y);
            if (!added) it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
        }
    return rows;
}

QImage Draw(LiveChart& chart) {
    chart.resize(800, 400);
    chart.setPaused(true); // the same moment for every look
    return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(LiveChartPixels, ATraceIsOneUnbrokenLineAcrossPausesBetweenReports) {
    Device device;
    LiveFeed feed(device);
    const std::int64_t now = feed.nowMs();
    // Three reports 4 s apart in a 10 s window: about 300 pixel columns
    // between them without a point.
    feed.addAt(0, now - 9000, 0);
    feed.addAt(0, now - 5000, 1000);
    feed.addAt(0, now - 1000, 0);
    LiveChart chart(feed);
    chart.setSpanMs(10'000);
    chart.setShown(0, true);
    const auto rows = RowsOf(Draw(chart), chart.seriesColour(0));
    ASSERT_FALSE(rows.empty());
    const int left = rows.begin()->first, right = rows.rbegin()->first;
    EXPECT_GE(right - left, 500) << "eight of the ten seconds are drawn";
    EXPECT_EQ(int(rows.size()), right - left + 1) << "no column between the ends is left out";
    // Neighbouring columns touch, so the line has no vertical gap either.
    int peak = left;
    for (auto it = std::next(rows.begin()); it != rows.end(); ++it) {
        const auto& [top, bottom] = it->second;
        const auto& [prevTop, prevBottom] = std::prev(it)->second;
        EXPECT_LE(top, prevBottom + 1) << "column " << it->first;
        EXPECT_GE(bottom, prevTop - 1) << "column " << it->first;
        if (top < rows.at(peak).first) peak = it->first;
    }
    // The highest value was reported halfway between the ends.
    EXPECT_NEAR(peak, (left + right) / 2, 2);
}

TEST(LiveChartPixels, TheLaterOutputIsSeenWhereSeriesOverlap) {
    Device device;
    LiveFeed feed(device);
    const std::int64_t now = feed.nowMs();
    // Dense reports that fill every column from the bottom to the top.
    for (std::int64_t t = now - 10'000; t <= now; t += 20)
        for (const int output : {0, 1}) feed.addAt(output, t, (t / 20) % 2 ? 1000 : 0);
    LiveChart chart(feed);
    chart.setSpanMs(10'000);
    chart.setShown(0, true);
    chart.setShown(1, true);
    QImage image = Draw(chart);
    EXPECT_GT(RowsOf(image, chart.seriesColour(1)).size(), 690u) << "nearly every column of the plot";
    EXPECT_TRUE(RowsOf(image, chart.seriesColour(0)).empty()) << "output 1 lies under output 2";

    chart.setShown(1, false);
    image = Draw(chart);
    EXPECT_GT(RowsOf(image, chart.seriesColour(0)).size(), 690u) << "nearly every column of the plot";
    EXPECT_TRUE(RowsOf(image, chart.seriesColour(1)).empty());
}

// The palettes the chart is drawn on: the style's light one, and the dark
// one desktops set for a dark theme (DarkPalette).
struct PaletteCase {
    const char* name;
    std::function<QPalette()> palette;
};

class SeriesColours : public ::testing::TestWithParam<PaletteCase> {};

// Every line and legend text stands out from the plot's background and the
// window's by 3:1, in its output's hue. The hues as they are fall short:
// output 5 on white at 1.6, output 16 on the dark plot at 1.1.
TEST_P(SeriesColours, EveryOutputStandsOutInItsHue) {
    const QPalette palette = GetParam().palette();
    for (int i = 0; i < kOutputCount; ++i) {
        SCOPED_TRACE(i + 1);
        const QColor c = LiveChart::SeriesColour(i, palette);
        EXPECT_GE(LiveChart::Contrast(c, palette.color(QPalette::Base)), LiveChart::kMinContrast)
            << c.name().toStdString();
        EXPECT_GE(LiveChart::Contrast(c, palette.color(QPalette::Window)), LiveChart::kMinContrast)
            << c.name().toStdString();
        if (c.hsvSaturation() > 0) {
            const int drift = std::abs(c.hsvHue() - LiveChart::SeriesHue(i).hsvHue());
            EXPECT_LE(std::min(drift, 360 - drift), 3) << c.name().toStdString();
        }
    }
    // The legend's texts in the same colours.
    Device device;
    LiveFeed feed(device);
    LiveValuesWindow window(feed);
    window.setPalette(palette);
    for (int i = 0; i < kOutputCount; ++i) {
        auto* box = window.findChild<QCheckBox*>(QStringLiteral("chkOutput%1").arg(i + 1));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->palette().color(QPalette::WindowText).rgb(), window.chart()->seriesColour(i).rgb()) << i + 1;
        EXPECT_EQ(window.chart()->seriesColour(i).rgb(), LiveChart::SeriesColour(i, palette).rgb()) << i + 1;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(LiveChart, SeriesColours, ::testing::Values(
    PaletteCase{"light", [] { return QApplication::style()->standardPalette(); }},
    PaletteCase{"white", [] { QPalette p; p.setColor(QPalette::Base, Qt::white); p.setColor(QPalette::Window, Qt::white); return p; }},
    PaletteCase{"dark", DarkPalette}),
    [](const ::testing::TestParamInfo<PaletteCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST(LiveChartContrast, IsTheRatioOfRelativeLuminances) {
    EXPECT_DOUBLE_EQ(LiveChart::Contrast(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(LiveChart::Contrast(Qt::white, Qt::black), 21.0);
    EXPECT_DOUBLE_EQ(LiveChart::Contrast(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
    // #767676 on white is the well-known 4.54:1.
    EXPECT_NEAR(LiveChart::Contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

// In high contrast neighbouring outputs (and every fourth apart) differ in
// their line's pattern too, so hue is not all that tells them apart; the
// first is solid.
TEST(LiveChartPatterns, NeighboursDifferBeyondTheirColour) {
    auto pattern = [](int index) {
        QString on;
        for (int x = 0; x < 240; ++x) on += LiveChart::PatternShows(index, x) ? QLatin1Char('#') : QLatin1Char('.');
        return on;
    };
    EXPECT_FALSE(pattern(0).contains(QLatin1Char('.')));
    for (int i = 0; i + 1 < 16; ++i) EXPECT_NE(pattern(i), pattern(i + 1)) << "outputs " << i + 1 << ", " << i + 2;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) EXPECT_NE(pattern(i), pattern(j)) << "patterns " << i << ", " << j;
}

// The height of output `index`'s line in the plot, in pixel rows.
int LineHeight(const QImage& image, const QColor& colour) {
    const auto rows = RowsOf(image, colour);
    int top = image.height(), bottom = -1;
    for (const auto& [x, span] : rows) top = std::min(top, span.first), bottom = std::max(bottom, span.second);
    return bottom - top;
}

// A small output beside a large one: on the shared axis it is a flat line
// at the bottom, on its own scale it fills the plot's height as the large
// one does; the axis then counts per cent.
TEST(LiveChartScale, EachOutputOnItsOwnScaleFillsThePlot) {
    Device device;
    LiveFeed feed(device);
    const std::int64_t now = feed.nowMs();
    for (std::int64_t t = now - 9'000; t <= now; t += 100) {
        const bool up = (t / 1000) % 2;
        feed.addAt(0, t, up ? 12'000'000 : 0);
        feed.addAt(1, t, up ? 0 : 1'000); // the other way, so neither hides the other
    }
    LiveChart chart(feed);
    chart.setSpanMs(10'000);
    chart.setShown(0, true);
    chart.setShown(1, true);
    QImage image = Draw(chart);
    const int plot = LineHeight(image, chart.seriesColour(0));
    EXPECT_GT(plot, 300);
    EXPECT_LT(LineHeight(image, chart.seriesColour(1)), 3) << "flattened at the bottom";

    chart.setScale(LiveChart::Scale::PerOutput);
    image = Draw(chart);
    EXPECT_GE(LineHeight(image, chart.seriesColour(0)), plot - 2);
    EXPECT_GE(LineHeight(image, chart.seriesColour(1)), plot - 2);
}

// The cursor: a line across the plot where the pointer is, reading the time
// and each shown output's value there; it goes when the pointer leaves.
TEST(LiveChartCursor, ReadsTimeAndValueWhereThePointerIs) {
    Device device;
    LiveFeed feed(device);
    const std::int64_t now = feed.nowMs();
    // A point every second, half a second off the cursor's time.
    for (std::int64_t t = now - 9'500; t <= now; t += 1000) feed.addAt(2, t, std::int32_t((now - t) / 10));
    LiveChart chart(feed);
    chart.setSpanMs(10'000);
    chart.setShown(2, true);
    chart.resize(800, 400);
    chart.setPaused(true);
    EXPECT_TRUE(chart.cursorLines().isEmpty());
    const QImage before = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The pointer moves to the middle of the plot: five seconds before the end.
    const QRect plot = chart.plotRect();
    ASSERT_GT(plot.width(), 600);
    const int x = plot.left() + plot.width() / 2;
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 200), QPointF(x, 200), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &move);
    const QStringList lines = chart.cursorLines();
    ASSERT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines[0], "-5.0 s");
    EXPECT_TRUE(lines[1].startsWith("Output 3 ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("(550 \u00b5V)")) << lines[1].toStdString();

    // Drawn: a line in the text colour down the plot at the pointer's column.
    const QImage after = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb text = chart.palette().color(QPalette::Text).rgb();
    int shown = 0;
    for (int y = 0; y < after.height(); ++y) shown += after.pixel(x, y) == text && before.pixel(x, y) != text;
    EXPECT_GT(shown, 250);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&chart, &leave);
    EXPECT_TRUE(chart.cursorLines().isEmpty());
}

// A trend of one output as the tile shows it, with its paints counted.
struct Trend : QObject {
    Device device;
    LiveFeed feed{device};
    TrendView view{feed, 0};
    int paints = 0;
    Trend() {
        view.resize(96, 22);
        view.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
    // Waits until the present is at least `ms` before the trend's next
    // column, so that what follows happens within one column.
    void awayFromColumnEdge(std::int64_t ms) {
        constexpr std::int64_t kColumns = 93; // 96 pixels less the margins
        const auto toNext = [&] {
            const std::int64_t now = feed.nowMs();
            return ((now * kColumns / TrendView::kSpanMs) + 1) * TrendView::kSpanMs / kColumns - now;
        };
        while (toNext() < ms) QTest::qWait(5);
    }
    QImage picture() { return view.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

// The rows of each pixel column that show `colour` at any strength over the
// window's grey: its hue, with some saturation left.
std::map<int, std::pair<int, int>> LineRows(const QImage& image, QColor colour) {
    std::map<int, std::pair<int, int>> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 64) continue;
            if (std::abs(c.hsvHue() - colour.hsvHue()) > 4 || c.hsvSaturation() < 40) continue;
            auto [it, added] = rows.try_emplace(x, y, y);
            if (!added) it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
        }
    return rows;
}

TEST(TrendPixels, ARisingMinuteRunsFromBottomLeftToTopRightInTheLiveColour) {
    Trend t;
    QPalette pal = t.view.palette();
    pal.setColor(QPalette::Highlight, QColor(0x30, 0x60, 0xD0));
    t.view.setPalette(pal);
    const std::int64_t now = t.feed.nowMs();
    for (std::int64_t ago = 59'000; ago >= 0; ago -= 100) t.feed.addAt(0, now - ago, std::int32_t(60'000 - ago));
    t.view.refresh(false);
    const auto rows = LineRows(t.picture(), pal.color(QPalette::Highlight));
    ASSERT_GE(rows.size(), 80u) << "nearly every column of the minute";
    const auto& [firstTop, firstBottom] = rows.begin()->second;
    const auto& [lastTop, lastBottom] = rows.rbegin()->second;
    EXPECT_GE(firstBottom, 17) << "the oldest value at the bottom";
    EXPECT_LE(lastTop, 4) << "the newest at the top";
    for (const auto& [x, span] : rows)
        EXPECT_LE(span.second - span.first, 3) << "a thin line at column " << x << ", not a fill";
}

TEST(TrendPixels, AStaleOutputIsDrawnInTheDisabledTextColour) {
    Trend t;
    QPalette pal = t.view.palette();
    pal.setColor(QPalette::Highlight, QColor(0x30, 0x60, 0xD0));
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0xD0, 0x30, 0x30)); // a hue of its own to tell
    t.view.setPalette(pal);
    const std::int64_t now = t.feed.nowMs();
    for (std::int64_t ago = 30'000; ago >= 10'000; ago -= 100) t.feed.addAt(0, now - ago, std::int32_t(ago % 700));
    t.view.refresh(true);
    QImage image = t.picture();
    EXPECT_GT(LineRows(image, QColor(0xD0, 0x30, 0x30)).size(), 20u);
    EXPECT_TRUE(LineRows(image, QColor(0x30, 0x60, 0xD0)).empty());
    t.view.refresh(false);
    image = t.picture();
    EXPECT_TRUE(LineRows(image, QColor(0xD0, 0x30, 0x30)).empty()) << "live again: drawn anew at once";
    EXPECT_GT(LineRows(image, QColor(0x30, 0x60, 0xD0)).size(), 20u);
}

TEST(TrendRepaints, OnlyAGainedColumnOrAChangeOfStalenessDrawsTheTrendAnew) {
    Trend t;
    t.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.view));
    t.feed.add(0, 100);
    t.view.refresh(false);
    QTest::qWait(20);
    t.awayFromColumnEdge(300);
    t.view.refresh(false);
    QTest::qWait(20);
    const int paints = t.paints, draws = t.view.draws();
    // Ticks within one column: a new value waits for its column to be complete.
    for (int tick = 0; tick < 3; ++tick) {
        t.feed.add(0, 200 + tick);
        t.view.refresh(false);
        QTest::qWait(20);
    }
    EXPECT_EQ(t.paints, paints) << "no repaint while the minute shows the same columns";
    EXPECT_EQ(t.view.draws(), draws);
    // Turning stale is shown at once.
    t.view.refresh(true);
    QTest::qWait(20);
    EXPECT_GT(t.paints, paints);
    EXPECT_EQ(t.view.draws(), draws + 1);
    // The next column.
    QTest::qWait(int(TrendView::kSpanMs / 93) + 20);
    t.view.refresh(true);
    QTest::qWait(20);
    EXPECT_GE(t.view.draws(), draws + 2);
}

TEST(TrendRepaints, AnOutputWithoutValuesIsNotRepaintedAsTimeGoesOn) {
    Trend t;
    t.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.view));
    t.view.refresh(true);
    QTest::qWait(20);
    const int paints = t.paints;
    for (int tick = 0; tick < 3; ++tick) {
        QTest::qWait(int(TrendView::kSpanMs / 93) + 5); // a column a tick
        t.view.refresh(true);
    }
    QTest::qWait(20);
    EXPECT_EQ(t.paints, paints);
}

} // namespace
} // namespace vcfg::test
