// Full draw of a 128 × 128 picture button in states 0, 2, 1 and 3, side by
// side with a Qt baseline: a QLabel showing the same pixmap through a
// QGraphicsDropShadowEffect, rendered the same way; and the draw of a
// 20,000-character caption against a 20-character one, with their ratio.
//   QT_QPA_PLATFORM=offscreen <build>/bin/bench_pictile_draw
//   QT_QPA_PLATFORM=offscreen <build>/bin/bench_pictile_draw --benchmark_filter=Caption
#include "buttonctl/imaging.h"
#include "buttonctl/pictilectrl.h"
#include "buttonctl/samples.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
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
// every draw, so the background is captured and the look built anew.
void BM_PictileDrawCold(benchmark::State& state) {
    PictureButton b;
    b.control.SetState(pictile::ButtonState(state.range(0)));
    QImage device = containerBackground();
    for (auto _ : state) {
        b.control.BackgroundChanged();
        b.control.DrawTo(device, device.rect());
        benchmark::DoNotOptimize(device.constBits());
    }
}
BENCHMARK(BM_PictileDrawCold)->Arg(0)->Arg(2)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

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
// control, both measured in this run.
class CaptionRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* picture : {"1", "0"}) {
            const std::string tail = std::string("/picture:") + picture;
            const auto shortRun = times.find("BM_PictileCaptionDraw/chars:20" + tail);
            const auto longRun = times.find("BM_PictileCaptionDraw/chars:20000" + tail);
            if (shortRun == times.end() || longRun == times.end() || shortRun->second <= 0) continue;
            std::printf("caption draw %s a picture, 20000 against 20 characters: %.2f times as long "
                        "(must stay under 10)\n",
                        *picture == '1' ? "with" : "without", longRun->second / shortRun->second);
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CaptionRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
