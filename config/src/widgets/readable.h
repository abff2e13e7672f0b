#pragma once
// Fixed design colours kept legible on whatever window the desktop's theme
// gives: a colour chosen for a light window (the status line's green, red
// and blue) keeps its hue and is made lighter or darker until it stands out
// from the background as body text must.
#include <QColor>

class QWidget;

namespace vcfg::readable {

// Contrast ratio of two colours, 1 to 21, as accessibility guidelines
// define it; body text wants at least kBodyText.
double Contrast(const QColor& a, const QColor& b);
inline constexpr double kBodyText = 4.5;

// wanted itself when it reads on background (at 7:1 in high contrast); otherwise the colour of the
// same hue, lighter on a dark background and darker on a light one, that is
// nearest to it and reads with a little to spare (black or white tinted with
// the hue at worst).
QColor On(const QColor& wanted, const QColor& background);

// Gives w's text the colour On(wanted, the window background w is drawn on).
void SetTextColour(QWidget* w, const QColor& wanted);

} // namespace vcfg::readable
