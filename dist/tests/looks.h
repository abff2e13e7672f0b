#pragma once
// Windows as a desktop shows them: at the scale and in the look the
// environment asks for (QT_SCALE_FACTOR=2; VANTOR_LOOK=dark for Fusion with
// a dark palette). Check() saves a window for a person to look at
// (<build>/screenshots/looks/<look>/<name>.png) and fails the test for what
// a person would see as broken: a text cut off by its widget or by the
// window's edge, or a text whose colour hardly differs from what is behind it.
#include <QString>
#include <QStringList>

class QImage;
class QWidget;

namespace looks {

// "100", "200" (from QT_SCALE_FACTOR), "dark", "high-contrast-100" and
// "high-contrast-200" (VANTOR_LOOK=high-contrast: View, High Contrast), or
// "high-contrast-dark" (high contrast on a dark desktop: white on black).
QString Name();

// The problems of a shown window, as shot, one line each; empty when it
// looks right.
QStringList Problems(QWidget& window, const QImage& shot);

// What keyboard and screen-reader users would meet: a focusable control
// without an accessible name, a Tab chain that misses a control or never
// comes back, a focus that is not seen. One line each.
QStringList KeyboardProblems(QWidget& window);

// Shows the window, saves its picture and expects no problems (those of
// the picture and those of the keyboard).
void Check(QWidget& window, const char* name);

} // namespace looks
