// The Live Values chart as pixels: a series is one unbroken aliased line in
// its colour, bridged across pauses between reports, and where series cover
// the same pixels the later output is the one seen.
#include "liveview.h"

#include <QImage>

#include <gtest/gtest.h>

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
    LiveFeed feed;
    const std::int64_t now = feed.nowMs();
    // Three reports 4 s apart in a 10 s window: about 300 pixel columns
    // between them without a point.
    feed.addAt(0, now - 9000, 0);
    feed.addAt(0, now - 5000, 1000);
    feed.addAt(0, now - 1000, 0);
    LiveChart chart(feed);
    chart.setSpanMs(10'000);
    chart.setShown(0, true);
    const auto rows = RowsOf(Draw(chart), LiveChart::SeriesColour(0));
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
    LiveFeed feed;
    const std::int64_t now = feed.nowMs();
    // Dense reports that fill every column from the bottom to the top.
    for (std::int64_t t = now - 10'000; t <= now; t += 20)
        for (const int output : {0, 1}) feed.addAt(output, t, (t / 20) % 2 ? 1000 : 0);
    LiveChart chart(feed);
    chart.setSpanMs(10'000);
    chart.setShown(0, true);
    chart.setShown(1, true);
    QImage image = Draw(chart);
    EXPECT_GT(RowsOf(image, LiveChart::SeriesColour(1)).size(), 690u) << "nearly every column of the plot";
    EXPECT_TRUE(RowsOf(image, LiveChart::SeriesColour(0)).empty()) << "output 1 lies under output 2";

    chart.setShown(1, false);
    image = Draw(chart);
    EXPECT_GT(RowsOf(image, LiveChart::SeriesColour(0)).size(), 690u) << "nearly every column of the plot";
    EXPECT_TRUE(RowsOf(image, LiveChart::SeriesColour(1)).empty());
}

} // namespace
} // namespace vcfg::test
