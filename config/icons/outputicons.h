#pragma once
// The pictures of the output tiles, drawn rather than shipped as artwork so
// they stay crisp at every size. mkicons writes them into the .ico files that
// sit beside the program; the main window draws the default picture and the
// about box picture directly.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPixmap>

class QPainter;

namespace vcfg::icons {

enum class Kind { Squarewave, Sinewave, NumericDisplay, Default, Application };

// One square picture of the given kind and side length in pixels.
QImage Draw(Kind kind, int size);
// The picture for a widget: size logical pixels square, drawn at the
// screen's pixel density so it stays sharp on a scaled desktop.
QPixmap Pixmap(Kind kind, int size);
// The same drawing on any paint device (an SVG file for the icon theme),
// into the square (0, 0, size, size).
void Paint(QPainter& p, Kind kind, int size);

// A Windows icon file holding the given images (each at most 256 pixels
// square), in that order. Empty on failure.
QByteArray IcoFile(const QList<QImage>& images);

// File name beside the program for a kind that has one ("Squarewave.ico"…);
// empty for Default and Application.
const char* FileName(Kind kind);

} // namespace vcfg::icons
