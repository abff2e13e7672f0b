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

// "100", "200" (from QT_SCALE_FACTOR) or "dark".
QString Name();

// The problems of a shown window, as shot, one line each; empty when it
// looks right.
QStringList Problems(QWidget& window, const QImage& shot);

// Shows the window, saves its picture and expects no problems.
void Check(QWidget& window, const char* name);

} // namespace looks
