#pragma once
// The pictures the main window shows as it starts (its icon, the tiles'
// default picture), drawn by icons::Draw when the program was built
// (vantor-mkicons --source): drawing them at start took its painter's path
// code into the start, a millisecond of it.
#include "outputicons.h"

#include <cstdint>

namespace vcfg::icons {

// Draw(kind, size), taken from the build's pictures where they hold it.
QImage StartImage(Kind kind, int size);
// Pixmap(kind, size) the same way.
QPixmap StartPixmap(Kind kind, int size);

namespace startpictures {
struct Drawn {
    Kind kind;
    int size;
    const std::uint32_t* argb; // size × size, row by row
};
// Made by vantor-mkicons --source.
extern const Drawn kDrawn[];
extern const int kDrawnCount;
} // namespace startpictures

} // namespace vcfg::icons
