/*
 * Supplies the 8-point dialog font and measures a given font's average letter width, rounded to
 * the nearest pixel, and its height, each at least 1.
 */
#include "buttonctl/dialogunits.h"

#include <QFontMetrics>

namespace pictile {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX = std::max(1, (letters / 26 + 1) / 2);
    baseY = std::max(1, fm.height());
}

QFont dialogFont() {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    return f;
}

} // namespace pictile
