#pragma once
// Sample pictures for galleries, the designer and benchmarks: drawn in code,
// on the transparency key, with hard (not blended) edges as colour-keyed
// bitmaps need them.
#include <QImage>

namespace pictile {

// A round "play" button, size × size pixels.
QImage samplePicture(int size = 64);
// The same button in another colour, as a picture of its own for a state.
QImage sampleAlternatePicture(int size = 64);
// The control's icon (32 × 32), with the key colour transparent (alpha).
QImage controlIcon();

} // namespace pictile
