#pragma once
#include <QString>

namespace vcfg::appinfo {
// The program's title: the main window's caption, the about box's title and
// the caption of the program's own message boxes.
inline QString Title() { return QStringLiteral("VantorConfig v2.0"); }
} // namespace vcfg::appinfo
