// Full draw of a 128 × 128 picture button in states 0, 2, 1 and 3, side by
// side with a Qt baseline: a QLabel showing the same pixmap through a
// QGraphicsDropShadowEffect, rendered the same way.
//   QT_QPA_PLATFORM=offscreen <build>/bin/bench_pictile_draw
#include "buttonctl/pictilectrl.h"
#include "buttonctl/samples.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include <benchmark/benchmark.h>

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
    b.control.SetState(static_cast<int>(state.range(0)));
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
    b.control.SetState(static_cast<int>(state.range(0)));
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
    int s = 0;
    for (auto _ : state) {
        s = 2 - s;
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
    b.control.SetState(static_cast<int>(state.range(0)));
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
    QImage picture = pictile::samplePicture(kSize).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < kSize; ++y) // the same transparency, as alpha
        for (int x = 0; x < kSize; ++x)
            if ((picture.pixel(x, y) & 0xFFFFFFu) == 0xFF00FFu) picture.setPixel(x, y, 0);
    label.setPixmap(QPixmap::fromImage(picture));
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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
