#pragma once
// Dialog units: layouts given in them scale with the dialog's font, a
// horizontal unit being a quarter of the font's average character width and
// a vertical unit an eighth of its height.
#include <QFont>
#include <QRect>

namespace pictile {

struct DialogUnits {
    int baseX = 6;  // average character width in pixels
    int baseY = 13; // character height in pixels
    explicit DialogUnits(const QFont& font);
    int x(int units) const { return (units * baseX + 2) / 4; }
    int y(int units) const { return (units * baseY + 4) / 8; }
    QRect rect(int left, int top, int width, int height) const {
        return QRect(x(left), y(top), x(left + width) - x(left), y(top + height) - y(top));
    }
};

// The font dialogs of the control are laid out in: MS Sans Serif, 8 points
// (or what the system substitutes for it).
QFont dialogFont();

} // namespace pictile
