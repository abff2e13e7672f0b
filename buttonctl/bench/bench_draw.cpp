// Full draw of a 128 × 128 picture button, side by side with a Qt baseline: a
// QLabel showing the same pixmap through a QGraphicsDropShadowEffect,
// rendered the same way. The cold draw (nothing reused) runs for states 0–4,
// ButtonType 0–3 and Transparent on and off, and its CPU time is printed
// against the baseline's at the end (the goal: at most 0.5). Also the draw of
// a 20,000-character caption against a 20-character one, with their ratio.
//   QT_QPA_PLATFORM=offscreen <build>/bin/bench_pictile_draw
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   QT_QPA_PLATFORM=offscreen <build>/bin/bench_pictile_draw --benchmark_filter='Cold|DropShadow'
//   QT_QPA_PLATFORM=offscreen <build>/bin/bench_pictile_draw --benchmark_filter=Caption
#include "buttonctl/imaging.h"
#include "buttonctl/pictilectrl.h"
#include "buttonctl/samples.h"
#include "testing/benchreport.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 128;

QImage containerBackground() {
    QImage im(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) im.setPixel(x, y, ((x / 8 + y / 8) & 1) ? 0xFFB8C8B8u : 0xFFE8F0E8u);
    return im;
}

struct PictureButton {
    CPictileCtrl control;
    PictureButton() {
        control.setPictureUp(QPixmap::fromImage(pictile::samplePicture(kSize)));
        control.SetText(u"");
    }
};

// The draw itself, onto a device that holds the container's background.
void BM_PictileDraw(benchmark::State& state) {
    PictureButton b;
    b.control.SetState(pictile::ButtonState(state.range(0)));
    QImage device = containerBackground();
    b.control.DrawTo(device, device.rect()); // the first draw captures the background
    for (auto _ : state) {
        b.control.DrawTo(device, device.rect());
        benchmark::DoNotOptimize(device.constBits());
    }
}
BENCHMARK(BM_PictileDraw)->Arg(0)->Arg(2)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// The same with nothing reused: the container's background changes before
// every draw, so the background is captured and the look built anew. The
// ButtonType's preset applies, then Transparent; the picture stays shown
// (the push button's preset would hide it).
void BM_PictileDrawCold(benchmark::State& state) {
    PictureButton b;
    b.control.SetButtonType(pictile::ButtonType(state.range(1)));
    b.control.SetTransparent(state.range(2) != 0);
    b.control.SetDisplayPicture(true);
    b.control.SetState(pictile::ButtonState(state.range(0)));
    QImage device = containerBackground();
    for (auto _ : state) {
        b.control.BackgroundChanged();
        b.control.DrawTo(device, device.rect());
        benchmark::DoNotOptimize(device.constBits());
    }
}
BENCHMARK(BM_PictileDrawCold)
    ->ArgNames({"state", "type", "transparent"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

// The hover redraw: the pointer comes and goes, 0 -> 2 -> 0 -> …
void BM_PictileHoverRedraw(benchmark::State& state) {
    PictureButton b;
    QImage device = containerBackground();
    b.control.DrawTo(device, device.rect());
    using pictile::ButtonState;
    ButtonState s = ButtonState::Up;
    for (auto _ : state) {
        s = s == ButtonState::Up ? ButtonState::Highlighted : ButtonState::Up;
        b.control.SetState(s);
        b.control.DrawTo(device, device.rect());
        benchmark::DoNotOptimize(device.constBits());
    }
}
BENCHMARK(BM_PictileHoverRedraw)->Unit(benchmark::kMicrosecond);

// The widget's own paint, rendered like the baseline below.
void BM_PictileWidgetRender(benchmark::State& state) {
    PictureButton b;
    b.control.resize(kSize, kSize);
    b.control.SetState(pictile::ButtonState(state.range(0)));
    QImage target(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    b.control.render(&target);
    for (auto _ : state) {
        b.control.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PictileWidgetRender)->Arg(0)->Arg(2)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// Baseline: QLabel + QGraphicsDropShadowEffect with the same pixmap.
void BM_QtLabelDropShadow(benchmark::State& state) {
    QLabel label;
    // The same transparency, as alpha.
    label.setPixmap(QPixmap::fromImage(pictile::img::keyedOut(pictile::samplePicture(kSize))));
    label.resize(kSize, kSize);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(3);
    shadow->setColor(QColor(0x40, 0x40, 0x40));
    label.setGraphicsEffect(shadow);
    QImage target = containerBackground();
    label.render(&target);
    for (auto _ : state) {
        label.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_QtLabelDropShadow)->Unit(benchmark::kMicrosecond);

// A caption of state.range(0) characters, shortened to the control's width
// at every draw (the hover redraw draws it again and again), on the picture
// button (state.range(1) 1) or on a plain caption-only control (0), whose
// draw costs least besides the caption. The shortening measures beginnings
// of the caption, never all of it once one is too wide, so a long caption
// costs little more than a short one.
void BM_PictileCaptionDraw(benchmark::State& state) {
    PictureButton b;
    if (state.range(1) == 0) b.control.SetPicture(CPictileCtrl::Up, nullptr);
    std::u16string caption;
    const std::u16string words = u"Start the pump and wait ";
    while (caption.size() < static_cast<std::size_t>(state.range(0))) caption += words;
    caption.resize(static_cast<std::size_t>(state.range(0)));
    b.control.SetText(caption);
    QImage device = containerBackground();
    b.control.DrawTo(device, device.rect());
    for (auto _ : state) {
        b.control.DrawTo(device, device.rect());
        benchmark::DoNotOptimize(device.constBits());
    }
}
BENCHMARK(BM_PictileCaptionDraw)
    ->ArgNames({"chars", "picture"})
    ->Args({20, 1})
    ->Args({20000, 1})
    ->Args({20, 0})
    ->Args({20000, 0})
    ->Unit(benchmark::kMicrosecond);

// Prints each long caption's draw time against the short one's on the same
// control, and each cold draw's CPU time against the Qt baseline's, all
// measured in this run (the median of repetitions when there are some;
// --benchmark_enable_random_interleaving=true interleaves them).
void PrintRatios(const vantor::bench::CollectingReporter& runs) {
    std::FILE* out = runs.ratioStream();
    using Times = vantor::bench::CollectingReporter::Times;
    for (const char* picture : {"1", "0"}) {
        const std::string tail = std::string("/picture:") + picture;
        Times shortRun, longRun;
        if (!runs.median("BM_PictileCaptionDraw/chars:20" + tail, &shortRun) ||
            !runs.median("BM_PictileCaptionDraw/chars:20000" + tail, &longRun) || shortRun.real <= 0)
            continue;
        std::fprintf(out,
                     "caption draw %s a picture, 20000 against 20 characters: %.2f times as long "
                     "(must stay under 10)\n",
                     *picture == '1' ? "with" : "without", longRun.real / shortRun.real);
    }
    Times baseline;
    if (!runs.median("BM_QtLabelDropShadow", &baseline) || baseline.cpu <= 0) return;
    double worst = 0;
    int count = 0;
    std::fprintf(out,
                 "\ncold draw against the Qt baseline (%.1f us CPU), goal at most 0.50:\n"
                 "state type transparent      us   ratio\n",
                 baseline.cpu);
    for (const std::string& name : runs.names()) {
        int state = 0, type = 0, transparent = 0;
        if (std::sscanf(name.c_str(), "BM_PictileDrawCold/state:%d/type:%d/transparent:%d", &state, &type,
                        &transparent) != 3)
            continue;
        Times t;
        runs.median(name, &t);
        const double ratio = t.cpu / baseline.cpu;
        worst = std::max(worst, ratio);
        ++count;
        std::fprintf(out, "%5d %4d %11d %7.1f %7.2f\n", state, type, transparent, t.cpu, ratio);
    }
    if (count) std::fprintf(out, "worst of %d cold draws: %.2f of the baseline\n", count, worst);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vantor::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
