#pragma once
// How Pictile fits a caption that does not wrap into its text rectangle.
#include <QFontMetrics>
#include <QString>

namespace pictile {

// The caption unchanged when it is at most width pixels wide. Otherwise its
// longest beginning that fits into width together with "...", followed by
// "..." ("..." alone when no beginning fits); beginnings are those left by
// dropping the last character again and again, a surrogate pair (or a lone
// low surrogate with the character before it) at a time.
//
// Widths are measured with metrics, each beginning on its own, as the draw
// always measured them; a beginning is never narrower than a shorter one,
// so the longest that fits is found by doubling and then halving its length:
// O(k log k) for a result of k characters, whatever the caption's length.
QString shortenCaption(const QString& caption, const QFontMetrics& metrics, int width);

} // namespace pictile
