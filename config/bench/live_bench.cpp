// The live values under an hour of a busy device: sixteen outputs reporting
// 50 times a second (2.88 million points). The memory the rings hold, the
// cost of one appended point, and a full redraw of the Live Values chart at
// its one-hour window with all sixteen outputs shown, rendered offscreen into
// a QImage (the target is 5 ms at 1600 × 960, and a cost linear in the area:
// the counter s_per_Gpx, seconds per 10^9 pixels, stays flat from 800 × 480 to 3200 × 1600), also
// with each output on its own scale and with the cursor shown.
#include "configcore/configstate.h"
#include "configcore/device.h"
#include "liveview.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using vcfg::live::LiveValues;
constexpr int kOutputs = vcfg::kOutputCount;
constexpr std::int64_t kPointsPerOutput = 3600 * 50;
constexpr std::int64_t kStepMs = 20;

std::int32_t Wave(std::int64_t i, int output) {
    return static_cast<std::int32_t>((i * 7919 + output * 104729) % 5000000);
}

// Appending: the ring is full after the first hour, so every later append
// also drops the oldest point — the steady state of a long session.
void BM_LiveAppend(benchmark::State& st) {
    LiveValues values;
    std::int64_t i = 0;
    for (auto _ : st) {
        for (int o = 0; o < kOutputs; ++o) values.add(o, i * kStepMs, Wave(i, o));
        ++i;
    }
    st.SetItemsProcessed(st.iterations() * kOutputs);
    st.counters["ring_MiB"] = double(values.bytes()) / (1024.0 * 1024.0);
    st.counters["points_held"] = double(values.ring(0).size()) * kOutputs;
}
BENCHMARK(BM_LiveAppend)->Iterations(2 * kPointsPerOutput);

// The reduction alone: an hour of all sixteen outputs to the chart's width.
void BM_LiveDecimateHour(benchmark::State& st) {
    LiveValues values;
    for (std::int64_t i = 0; i < kPointsPerOutput; ++i)
        for (int o = 0; o < kOutputs; ++o) values.add(o, i * kStepMs, Wave(i, o));
    const int width = static_cast<int>(st.range(0));
    for (auto _ : st)
        for (int o = 0; o < kOutputs; ++o)
            benchmark::DoNotOptimize(vcfg::live::Decimate(values.ring(o), 0, kPointsPerOutput * kStepMs, width));
}
BENCHMARK(BM_LiveDecimateHour)->Arg(800)->Arg(1600)->Unit(benchmark::kMillisecond);

// One hour for all sixteen outputs, then a full redraw of the chart window
// at its one-hour window, all outputs shown.
// The same chart with its lines drawn in the palette's colours, each output
// on its own scale, or with the cursor's readings over it.
void RedrawHour(benchmark::State& st, vcfg::LiveChart::Scale scale, bool cursor) {
    vcfg::Device device;
    vcfg::LiveFeed feed(device);
    // The feed's clock starts now; the hour before it is negative time.
    const std::int64_t start = -3600 * 1000;
    for (std::int64_t i = 0; i < kPointsPerOutput; ++i)
        for (int o = 0; o < kOutputs; ++o) feed.addAt(o, start + i * kStepMs, Wave(i, o));
    for (int o = 0; o < kOutputs; ++o) device.ChannelTable[o].DisplayScale = QStringLiteral("0.001");

    vcfg::LiveChart chart(feed);
    chart.resize(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    chart.setSpanMs(3600 * 1000);
    for (int o = 0; o < kOutputs; ++o) chart.setShown(o, true);
    chart.setPaused(true); // the same hour on every round
    chart.setScale(scale);
    if (cursor) chart.setCursorAt(chart.plotRect().center());
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    {
        // Fonts and glyph caches load on the first paint, not on every one.
        QPainter warm(&image);
        chart.render(&warm);
    }
    for (auto _ : st) {
        QPainter p(&image);
        chart.render(&p);
        benchmark::DoNotOptimize(image.constBits());
    }
    st.counters["points"] = double(kPointsPerOutput) * kOutputs;
    st.counters["ring_MiB"] = double(feed.values().bytes()) / (1024.0 * 1024.0);
    // Time per pixel of the window: flat when the cost is linear in the area.
    st.counters["s_per_Gpx"] =
        benchmark::Counter(double(st.iterations()) * double(chart.width()) * chart.height() / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_LiveChartRedrawHour(benchmark::State& st) { RedrawHour(st, vcfg::LiveChart::Scale::Shared, false); }
void BM_LiveChartRedrawHourOwnScales(benchmark::State& st) { RedrawHour(st, vcfg::LiveChart::Scale::PerOutput, false); }
void BM_LiveChartRedrawHourWithCursor(benchmark::State& st) { RedrawHour(st, vcfg::LiveChart::Scale::Shared, true); }
BENCHMARK(BM_LiveChartRedrawHourOwnScales)
    ->ArgNames({"width", "height"})
    ->Args({1600, 960})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveChartRedrawHourWithCursor)
    ->ArgNames({"width", "height"})
    ->Args({1600, 960})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveChartRedrawHour)
    ->ArgNames({"width", "height"})
    ->Args({800, 480})
    ->Args({1600, 480})
    ->Args({1600, 960})
    ->Args({3200, 960})
    ->Args({3200, 1600})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
