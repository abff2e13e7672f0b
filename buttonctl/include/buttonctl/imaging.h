#pragma once
// The imaging layer of the image button: exactly the image operations its
// drawing relies on, over QImage. An Image is a picture plus an optional
// region (a set of its pixels) to which fills, copies and filters are
// limited. Every operation accepts a null image and then does nothing.
#include <QImage>
#include <QList>
#include <QRect>

namespace pictile::img {

// Pixels of exactly this colour are transparent (0x00FF00FF as a colour
// value of the control).
inline constexpr QRgb TransparencyKey = 0xFFFF00FFu;

struct Image {
    // Format_RGB32 stands for 24 bits per pixel, Format_Indexed8 for 8,
    // Format_Mono for 1 and Format_Grayscale8 for a separated colour plane.
    QImage pixels;
    // Null: no region. Otherwise Format_Grayscale8 of the image's size;
    // a pixel is inside when its mask value is not 0.
    QImage region;

    bool isNull() const { return pixels.isNull(); }
    int width() const { return pixels.width(); }
    int height() const { return pixels.height(); }
    int bitsPerPixel() const;
    bool hasRegion() const { return !region.isNull(); }
    bool inRegion(int x, int y) const { return !hasRegion() || region.constScanLine(y)[x] != 0; }
    QRgb pixel(int x, int y) const { return pixels.pixel(x, y) | 0xFF000000u; }
};

// A new 24-bit image filled with colour.
Image create(int width, int height, QRgb colour);
// An image of q; 8 bits per pixel or fewer become 24 bits, as the drawing
// converts every picture it loads.
Image fromQImage(const QImage& q);
// 24 bits per pixel; the region stays.
void to24Bits(Image& image);

// Fills the region (or the whole image) with colour.
void fill(Image& image, QRgb colour);
// Copies the w × h area of src at (sx, sy) to dst at (x, y), clipped to both
// images. When src has a region only its pixels inside the region are copied.
void copyRect(Image& dst, int x, int y, int w, int h, const Image& src, int sx, int sy);
// As copyRect, also skipping src pixels of the key colour: key-coloured
// pixels leave the destination unchanged.
void keyedCopy(Image& dst, int x, int y, int w, int h, const Image& src, int sx, int sy, QRgb key = TransparencyKey);

// Region operations.
void setRegionNotColor(Image& image, QRgb colour); // every pixel not of colour
void setRegionRect(Image& image, const QRect& rect);
void clearRegion(Image& image);
// Bounding rectangle of the region; the whole image when it has none, an
// empty rectangle when the region holds no pixel.
QRect regionBounds(const Image& image);
// A mask of the region (255 inside, 0 outside); all 255 without a region.
QImage regionMask(const Image& image);
void setRegionFromMask(Image& image, const QImage& mask);

enum class Resize { Plain, Resampled };
// Resizes pixels and region (the region always by nearest pixel).
void resize(Image& image, int width, int height, Resize mode);
// The part of image's pixels resampled to width × height that lies in part
// (clipped to that size): pixel for pixel what the resampled resize gives
// there, without making the rest. The region is not used. With a mask of
// width × height (Grayscale8), only the pixels of each row from its first to
// its last inside the mask are made; the others may hold anything.
QImage resampledPart(const Image& image, int width, int height, const QRect& part, const QImage& mask = {});

// Box smoothing of size × size (odd, at most 89) pixels: every pixel inside
// the region takes the mean of its neighbourhood within the image.
void smooth(Image& image, int size = 3);
// Intensity change by amount in −1000…1000 inside the region: a positive
// amount moves each channel that share of the way to white, a negative one
// that share of the way to black (±250: a quarter).
void changeIntensity(Image& image, int amount);
// Inside the region, pixels whose intensity (luma 0…255) lies in low…high
// become white, all others black.
void intensityDetect(Image& image, int low, int high);

// Separation into four planes of ink amounts (0 none … 255 full) with
// K = 255 − max(R, G, B); merging is its inverse. Planes are 8-bit grey.
struct CmykPlanes {
    Image c, m, y, k;
};
CmykPlanes separateCmyk(const Image& image);
Image mergeCmyk(const CmykPlanes& planes);
// The disabled look's test of one colour: whether it comes out white (light)
// from separateCmyk, changeIntensity(−250) of the black plane, mergeCmyk and
// intensityDetect(200, 255), computed directly.
bool lightAfterDarkening(QRgb colour);

// Reduction to 1 or 8 bits per pixel against the palette (nearest entry,
// Floyd–Steinberg error diffusion when dither is set). The region stays.
Image reduce(const Image& image, int bitsPerPixel, const QList<QRgb>& palette, bool dither);
// Replaces palette entries of an image of 8 bits per pixel or fewer.
void setPaletteEntries(Image& image, int first, const QList<QRgb>& entries);
// The fixed 256-entry palette: the 20 static colours of a palette display
// (10 first, 10 last), a 6 × 6 × 6 colour cube and 20 greys.
const QList<QRgb>& fixedPalette();

// A one-pixel 3-D frame along rect (top and left edges in topLeft, right and
// bottom edges in bottomRight), drawn through a painter on the image.
void drawFrame(Image& image, const QRect& rect, QRgb topLeft, QRgb bottomRight);
void drawFrame(QImage& image, const QRect& rect, QRgb topLeft, QRgb bottomRight);

// A picture for places that show transparency by alpha (icons, Qt's own
// widgets): key-coloured pixels become fully transparent, the rest opaque.
QImage keyedOut(const QImage& image, QRgb key = TransparencyKey);

// Paints src into device at dest's top-left (clipped to dest and device).
// A device of 8 bits per pixel keeps its colour table (the realised
// palette); each pixel takes the nearest entry.
void paint(QImage& device, const QRect& dest, const Image& src);

} // namespace pictile::img
