#include "readable.h"

#include "a11y/a11y.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vcfg::readable {

namespace {
double Luminance(const QColor& c) {
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}
} // namespace

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor On(const QColor& wanted, const QColor& background) {
    // The floor of the look in use: body text's, or high contrast's 7:1.
    const double floor = std::max(kBodyText, a11y::TextContrastFloor());
    if (Contrast(wanted, background) >= floor) return wanted;
    // A little above the floor: frames and group boxes shade the window
    // colour slightly.
    const double kAim = floor + 0.5;
    // Move away from the background: towards white on a dark one.
    const bool lighten = Contrast(Qt::white, background) > Contrast(Qt::black, background);
    const QColor hsl = wanted.toHsl();
    QColor c = wanted;
    for (int l = hsl.lightness(); lighten ? l <= 255 : l >= 0; l += lighten ? 1 : -1) {
        c = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), l);
        if (Contrast(c, background) >= kAim) break;
    }
    return c.toRgb();
}

void SetTextColour(QWidget* w, const QColor& wanted) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, On(wanted, p.color(QPalette::Window)));
    w->setPalette(p);
}

} // namespace vcfg::readable
