// The imaging layer, one operation at a time on small images with known pixels.
#include "buttonctl/imaging.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace pictile::img;

namespace {

constexpr QRgb K = TransparencyKey;
// qRgb sets alpha to 255, so an expected value matches only a pixel that reads back as opaque.
const QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), W = qRgb(255, 255, 255), X = qRgb(0, 0, 0);

// An image from rows of pixels.
Image pixels(std::initializer_list<std::initializer_list<QRgb>> rows) {
    // The first row sets the width, so there must be at least one row. A shorter row after it
    // would keep black, the fill of create, at its end.
    const int h = int(rows.size()), w = int(rows.begin()->size());
    Image im = create(w, h, X);
    int y = 0;
    for (const auto& row : rows) {
        int x = 0;
        for (QRgb c : row) im.pixels.setPixel(x++, y, c);
        ++y;
    }
    return im;
}

std::vector<QRgb> row(const Image& im, int y) {
    // A vector lets one EXPECT_EQ compare a whole row of pixels, and a failure prints all of them.
    std::vector<QRgb> r;
    for (int x = 0; x < im.width(); ++x) r.push_back(im.pixel(x, y));
    return r;
}

TEST(Imaging, RegionsFromAColourRectanglesAndMasks) {
    Image im = pixels({{K, K, K, K}, {K, R, G, K}, {K, K, B, K}});
    EXPECT_EQ(regionBounds(im), im.pixels.rect()) << "no region: the whole image";
    // The region becomes the pixels that differ from K: (1,1), (2,1) and (2,2). Its bounds are the
    // 2 x 2 square around them, so (1,2) lies within the bounds and still outside the region.
    setRegionNotColor(im, K);
    EXPECT_EQ(regionBounds(im), QRect(1, 1, 2, 2));
    EXPECT_TRUE(im.inRegion(1, 1));
    EXPECT_FALSE(im.inRegion(1, 2));
    const QImage mask = regionMask(im);
    EXPECT_EQ(qGray(mask.pixel(2, 2)), 255);
    EXPECT_EQ(qGray(mask.pixel(0, 0)), 0);

    Image other = create(4, 3, W);
    // The region travels through the mask to another image, where fill must obey it: two pixels
    // change in row 1 and only one in row 2, which a region kept as a mere rectangle would get
    // wrong.
    setRegionFromMask(other, mask);
    fill(other, R);
    EXPECT_EQ(row(other, 1), (std::vector<QRgb>{W, R, R, W}));
    EXPECT_EQ(row(other, 2), (std::vector<QRgb>{W, W, R, W}));

    setRegionRect(other, QRect(0, 0, 1, 3));
    EXPECT_EQ(regionBounds(other), QRect(0, 0, 1, 3));
    // Each pixel is K, so the region exists but holds nothing. That must stay distinct from having
    // no region, which stands for the whole image.
    Image none = create(2, 2, K);
    setRegionNotColor(none, K);
    EXPECT_TRUE(regionBounds(none).isEmpty()) << "a region without pixels";
}

TEST(Imaging, CopiesHonourTheSourceRegionTheKeyAndTheEdges) {
    const Image src = pixels({{R, K}, {K, G}});
    struct Row {
        const char* name;
        int x, y, w, h, sx, sy;
        bool keyed;
        std::vector<QRgb> row0, row1;
    };
    // The fields are the destination corner, the size and the source corner. With the destination
    // at (2,1) in a 3 x 2 image, only source pixel (0,0), R, still fits. With it at (-1,-1),
    // source pixel (1,1), G, is the one that lands on (0,0), so clipping on the left or top must
    // move the source point too.
    const Row rows[] = {
        {"plain copy", 0, 0, 2, 2, 0, 0, false, {R, K, W}, {K, G, W}},
        {"keyed copy leaves key pixels", 0, 0, 2, 2, 0, 0, true, {R, W, W}, {W, G, W}},
        {"offset destination, clipped at the edge", 2, 1, 2, 2, 0, 0, true, {W, W, W}, {W, W, R}},
        {"from a source point", 0, 0, 1, 1, 1, 1, false, {G, W, W}, {W, W, W}},
        {"negative destination clips the source", -1, -1, 2, 2, 0, 0, false, {G, W, W}, {W, W, W}},
    };
    for (const auto& r : rows) {
        Image dst = create(3, 2, W);
        if (r.keyed) keyedCopy(dst, r.x, r.y, r.w, r.h, src, r.sx, r.sy);
        else copyRect(dst, r.x, r.y, r.w, r.h, src, r.sx, r.sy);
        EXPECT_EQ(row(dst, 0), r.row0) << r.name;
        EXPECT_EQ(row(dst, 1), r.row1) << r.name;
    }
    // A source region limits the copy as well as the key does.
    Image limited = pixels({{R, B}, {K, G}});
    // The region is the left column, R over K. B and G fall to the region and K falls to the key,
    // so R alone reaches the destination.
    setRegionRect(limited, QRect(0, 0, 1, 2));
    Image dst = create(2, 2, W);
    keyedCopy(dst, 0, 0, 2, 2, limited, 0, 0);
    EXPECT_EQ(row(dst, 0), (std::vector<QRgb>{R, W}));
    EXPECT_EQ(row(dst, 1), (std::vector<QRgb>{W, W}));
}

TEST(Imaging, ResizePlainAndResampled) {
    Image im = pixels({{X, W}, {W, X}});
    Image plain = im;
    resize(plain, 4, 4, Resize::Plain);
    EXPECT_EQ(row(plain, 0), (std::vector<QRgb>{X, X, W, W})); // nearest pixel
    Image smooth = im;
    resize(smooth, 4, 4, Resize::Resampled);
    // The exact blend is left open; a value strictly between black and white is enough to tell
    // resampling from picking the nearest pixel.
    const int mid = qRed(smooth.pixel(1, 1));
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 255); // blended
    // Both axes double from 2 to 4, so the region of one pixel must grow to 2 x 2 along with the
    // image.
    setRegionRect(im, QRect(0, 0, 1, 1));
    resize(im, 4, 4, Resize::Plain);
    EXPECT_EQ(regionBounds(im), QRect(0, 0, 2, 2)) << "the region follows";
}

TEST(Imaging, SmoothingAveragesTheNeighbourhoodInsideTheRegion) {
    Image im = create(3, 3, X);
    // All other pixels are black and add nothing to the sums. The centre becomes 90/9, 180/9 and
    // 9/9; a corner, with four pixels in reach, becomes 90/4, 180/4 and 9/4, rounded to 23, 45 and
    // 2.
    im.pixels.setPixel(1, 1, qRgb(90, 180, 9));
    Image whole = im;
    smooth(whole, 3);
    EXPECT_EQ(whole.pixel(1, 1), qRgb(10, 20, 1)); // 9 pixels
    EXPECT_EQ(whole.pixel(0, 0), qRgb(23, 45, 2)); // a corner has 4 (22.5 rounds up)
    setRegionRect(im, QRect(0, 0, 1, 1));
    smooth(im, 3);
    EXPECT_EQ(im.pixel(1, 1), qRgb(90, 180, 9)) << "outside the region: untouched";
    // The same value as without a region: the coloured centre lies outside the region, yet it
    // still counts as a neighbour. The region limits what is written, not what is read.
    EXPECT_EQ(im.pixel(0, 0), qRgb(23, 45, 2));
}

// The mean of every pixel's neighbourhood that exists, (sum + n / 2) / n a
// channel, as a reference for the row-at-once smoothing of size 3.
Image NaiveSmooth3(const Image& im) {
    // Results go into a copy while the sums read the unchanged input; otherwise pixels already
    // smoothed would leak into the means of those after them. The copy also gives pixels outside
    // the region their old value.
    Image out = im;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
            if (!im.inRegion(x, y)) continue;
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Only the edges of the image drop a neighbour, not the region. In an image of
                    // at least 2 x 2 pixels n is 4 at a corner; in one of a single pixel it is 1,
                    // so the division is never by zero.
                    if (x + dx < 0 || y + dy < 0 || x + dx >= im.width() || y + dy >= im.height()) continue;
                    const QRgb c = im.pixel(x + dx, y + dy);
                    r += qRed(c), g += qGreen(c), b += qBlue(c), ++n;
                }
            out.pixels.setPixel(x, y, qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    return out;
}

// Pseudo-random pixels, the same for the same seed.
Image randomPixels(int width, int height, std::uint32_t seed) {
    Image im = create(width, height, X);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps by definition, so the sequence is repeatable. The lowest
            // byte of the seed is left unused, as the low bits of such a generator repeat after
            // few steps.
            seed = seed * 1103515245u + 12345u;
            im.pixels.setPixel(x, y, qRgb(int(seed >> 24), int((seed >> 16) & 255), int((seed >> 8) & 255)));
        }
    return im;
}

struct SmoothingCase {
    // This becomes the last part of the test's name, so it must be unique within the suite and
    // hold only letters, digits and underscores.
    const char* name;
    int width, height;
    QRect region; // none when empty
};

class SmoothingOfSize3 : public ::testing::TestWithParam<SmoothingCase> {};

// Edges and corners take fewer neighbours, and rows of one pixel or
// columns of one have none beside them; the region limits what changes.
TEST_P(SmoothingOfSize3, IsTheMeanOfTheNeighbourhoodEverywhere) {
    const SmoothingCase c = GetParam();
    Image im = randomPixels(c.width, c.height, 12345);
    if (!c.region.isEmpty()) setRegionRect(im, c.region);
    // The reference has to be made first, because smooth changes the image in place.
    const Image expected = NaiveSmooth3(im);
    smooth(im, 3);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) ASSERT_EQ(im.pixel(x, y), expected.pixel(x, y)) << "pixel " << x << "," << y;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Imaging, SmoothingOfSize3, ::testing::Values(
    SmoothingCase{"one_pixel",               1,  1, {}},
    SmoothingCase{"one_row",                 7,  1, {}},
    SmoothingCase{"one_column",              1,  6, {}},
    SmoothingCase{"two_by_two",              2,  2, {}},
    SmoothingCase{"picture_size",          128, 96, {}},
    SmoothingCase{"odd_with_region",        17,  9, QRect(1, 0, 16, 9)}, // all but the first column
    // Only the rows and columns around the region are made; what lies
    // outside them must stay and still serve as neighbours.
    SmoothingCase{"region_inside",          40, 30, QRect(9, 5, 20, 13)},
    SmoothingCase{"region_last_column",     12,  8, QRect(11, 2, 1, 4)},
    SmoothingCase{"region_one_pixel",       12,  8, QRect(0, 7, 1, 1)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ResampledPartCase {
    const char* name;
    int width, height;     // the source
    int toWidth, toHeight; // the resampled size
    // In coordinates of the resampled image, not of the source. It may reach beyond the edge.
    QRect part;
    bool disc = false; // only a disc of the resampled size is asked for
};

class ResampledPart : public ::testing::TestWithParam<ResampledPartCase> {};

// The part must be Qt's own smooth resize there, bit for bit: the checked
// look's fingerprints rest on it. Random pixels, so that any difference in
// the weights, their order or their rounding shows.
TEST_P(ResampledPart, IsQtsSmoothResizePixelForPixel) {
    const ResampledPartCase c = GetParam();
    Image im = randomPixels(c.width, c.height, 4242);
    const QImage whole = im.pixels.scaled(c.toWidth, c.toHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The result is expected to have the clipped size: the part at (30,30) of 40 x 40 in a 44 x 44
    // image leaves 14 x 14 pixels.
    const QRect clipped = c.part.intersected(whole.rect());
    // A null mask asks for the whole part. A mask covers the whole resampled size, not just the
    // part, and is therefore read at the same coordinates as the reference image.
    QImage mask;
    if (c.disc) {
        mask = QImage(c.toWidth, c.toHeight, QImage::Format_Grayscale8);
        mask.fill(0);
        QPainter p(&mask);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(mask.rect().adjusted(3, 2, -4, -1));
    }
    const QImage part = resampledPart(im, c.toWidth, c.toHeight, c.part, mask);
    ASSERT_EQ(part.size(), clipped.size());
    int inside = 0;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) {
            // Pixel (0,0) of the part is the clipped corner in the whole image, for instance (7,9)
            // in checked_look_128.
            const QPoint at = clipped.topLeft() + QPoint(x, y);
            // Nothing is required of pixels where the mask is 0, so they are not compared.
            if (!mask.isNull() && qGray(mask.pixel(at)) == 0) continue;
            ++inside;
            ASSERT_EQ(part.pixel(x, y), whole.pixel(at)) << "pixel " << at.x() << "," << at.y();
        }
    // Guards against a case that passes because its part or disc left no pixel to compare.
    EXPECT_GT(inside, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Imaging, ResampledPart, ::testing::Values(
    ResampledPartCase{"checked_look_128",     128, 128, 140, 140, QRect(7, 9, 128, 128)},
    ResampledPartCase{"checked_look_odd",      57,  33,  62,  36, QRect(3, 2, 57, 33)},
    ResampledPartCase{"whole_image",           20,  10,  22,  11, QRect(0, 0, 22, 11)},
    ResampledPartCase{"part_beyond_the_edge",  40,  40,  44,  44, QRect(30, 30, 40, 40)},
    ResampledPartCase{"twice_the_size",         9,   7,  18,  14, QRect(1, 1, 15, 12)},
    ResampledPartCase{"one_axis_unchanged",    16,  12,  16,  13, QRect(0, 0, 16, 13)},
    ResampledPartCase{"one_pixel_wide",         1,   8,   1,   8, QRect(0, 0, 1, 8)},
    ResampledPartCase{"smaller_is_qts_own",    30,  30,  21,  25, QRect(2, 2, 15, 20)},
    ResampledPartCase{"inside_a_disc",        128, 128, 140, 140, QRect(7, 9, 128, 128), true},
    ResampledPartCase{"disc_beyond_the_edge",  40,  40,  44,  44, QRect(30, 30, 40, 40), true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Imaging, IntensityChangesAQuarterOfTheWay) {
    Image im = pixels({{qRgb(200, 100, 0), W}});
    Image darker = im;
    // Each channel moves a quarter of the way to black: 200 to 150, 100 to 75, 255 to 191.
    changeIntensity(darker, -250);
    EXPECT_EQ(darker.pixel(0, 0), qRgb(150, 75, 0));
    EXPECT_EQ(darker.pixel(1, 0), qRgb(191, 191, 191));
    Image lighter = im;
    setRegionRect(lighter, QRect(0, 0, 1, 1));
    // Here the way is towards white: 200 + 55/4 gives 214, 100 + 155/4 gives 139 and 0 + 255/4
    // gives 64, each rounded to the nearest.
    changeIntensity(lighter, 250);
    EXPECT_EQ(lighter.pixel(0, 0), qRgb(214, 139, 64));
    EXPECT_EQ(lighter.pixel(1, 0), W) << "outside the region";
}

TEST(Imaging, IntensityDetectionTurnsLightWhiteAndTheRestBlack) {
    // 199 and 200 stand on either side of the lower bound, which itself counts as light, as does
    // the upper bound 255. Yellow's plain channel mean is only 170, so a test by that mean would
    // turn it black.
    Image im = pixels({{qRgb(199, 199, 199), qRgb(200, 200, 200), W, qRgb(255, 255, 0), B}});
    setRegionRect(im, QRect(0, 0, 4, 1));
    intensityDetect(im, 200, 255);
    EXPECT_EQ(row(im, 0), (std::vector<QRgb>{X, W, W, W, B})); // yellow is light; blue lies outside the region
}

TEST(Imaging, CmykSeparationAndMergeRoundTrip) {
    const Image im = pixels({{qRgb(10, 200, 90), W, X, qRgb(255, 0, 0), qRgb(20, 70, 170)}});
    // The planes hold amounts of ink, 0 for none and 255 for full, the reverse of brightness.
    const CmykPlanes p = separateCmyk(im);
    EXPECT_EQ(qGray(p.k.pixels.pixel(1, 0)), 0);   // white: no black ink
    EXPECT_EQ(qGray(p.k.pixels.pixel(2, 0)), 255); // black: all black ink
    EXPECT_EQ(qGray(p.c.pixels.pixel(3, 0)), 0);   // red: no cyan…
    EXPECT_EQ(qGray(p.m.pixels.pixel(3, 0)), 255); // …full magenta
    const Image back = mergeCmyk(p);
    for (int x = 0; x < im.width(); ++x) {
        const QRgb a = im.pixel(x, 0), b = back.pixel(x, 0);
        // The limit of 3 is for the three channel differences added together, which leaves room
        // for integer rounding in the two conversions.
        EXPECT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 3)
            << "pixel " << x;
    }
}

// The disabled look decides light or dark per colour in one step; it must
// agree with the operations it stands for on every colour of a dense grid
// (all 16,777,216 would take too long here), the extremes included.
TEST(Imaging, TheOneStepLightnessTestAgreesWithThePlaneOperations) {
    std::vector<int> levels;
    for (int v = 0; v < 256; v += 5) levels.push_back(v);
    levels.push_back(254);
    levels.push_back(255);
    const int n = int(levels.size());
    // Each row holds one level of red, and x = g * n + b covers every pair of green and blue. With
    // 52 multiples of 5 and the two levels added, n is 54, so 157,464 pixels are compared.
    Image im = create(n * n, n, X);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) im.pixels.setPixel(g * n + b, r, qRgb(levels[r], levels[g], levels[b]));
    CmykPlanes planes = separateCmyk(im);
    // Only the black plane is changed; the other three go into the merge as they were separated.
    // The detection then leaves just black and white, so comparing with W below reads off the
    // verdict.
    changeIntensity(planes.k, -250);
    Image chain = mergeCmyk(planes);
    intensityDetect(chain, 200, 255);
    int light = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) {
            const bool expected = chain.pixel(x, y) == W;
            light += expected;
            ASSERT_EQ(lightAfterDarkening(im.pixel(x, y)), expected) << std::hex << im.pixel(x, y);
        }
    // Both verdicts must occur in the grid, or a function with one constant answer could pass.
    EXPECT_GT(light, 0);
    EXPECT_LT(light, n * n * n);
}

TEST(Imaging, ReductionAgainstAPaletteKeepsTheRegionAndCanDither) {
    Image im = pixels({{W, X, qRgb(250, 250, 250), qRgb(10, 10, 10)}});
    setRegionRect(im, QRect(0, 0, 2, 1));
    // The palette order sets the indexes, white 0 and black 1. The region is carried over but does
    // not limit the reduction: the near white and near black pixels outside it get their indexes
    // too.
    Image mono = reduce(im, 1, {W, X}, false);
    EXPECT_EQ(mono.bitsPerPixel(), 1);
    EXPECT_EQ(mono.pixels.pixelIndex(0, 0), 0);
    EXPECT_EQ(mono.pixels.pixelIndex(1, 0), 1);
    EXPECT_EQ(mono.pixels.pixelIndex(2, 0), 0);
    EXPECT_EQ(regionBounds(mono), QRect(0, 0, 2, 1));
    // New entries recolour every pixel that uses them without touching an index, so former whites
    // turn into K and former blacks into grey, also outside the region. Converting to 24 bits then
    // fixes those colours in the pixels.
    setPaletteEntries(mono, 0, {K, qRgb(0x80, 0x80, 0x80)});
    to24Bits(mono);
    EXPECT_EQ(row(mono, 0), (std::vector<QRgb>{K, qRgb(0x80, 0x80, 0x80), K, qRgb(0x80, 0x80, 0x80)}));

    // A flat mid grey against black and white: dithering mixes both, the
    // plain reduction takes one.
    Image grey = create(16, 16, qRgb(128, 128, 128));
    const Image flat = reduce(grey, 8, {X, W}, false);
    const Image dithered = reduce(grey, 8, {X, W}, true);
    int whiteFlat = 0, whiteDithered = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Black is entry 0 and white entry 1, so adding up the indexes counts the white
            // pixels.
            whiteFlat += flat.pixels.pixelIndex(x, y);
            whiteDithered += dithered.pixels.pixelIndex(x, y);
        }
    // 128 is almost equally far from black and white, so either is accepted, as long as all 256
    // pixels agree.
    EXPECT_TRUE(whiteFlat == 0 || whiteFlat == 256);
    // Grey 128 is about half of 255, so about half of the 256 pixels should be white.
    EXPECT_NEAR(whiteDithered, 128, 16);
}

TEST(Imaging, TheFixedPaletteHas256EntriesWithTheStaticColours) {
    // Most entries here are checked by position, since an indexed pixel stores only the position
    // and would change colour if entries moved. The grey 0x80 may stand anywhere.
    const QList<QRgb>& p = fixedPalette();
    ASSERT_EQ(p.size(), 256);
    EXPECT_EQ(p[0], X);
    EXPECT_EQ(p[255], W);
    EXPECT_EQ(p[7], qRgb(192, 192, 192));
    EXPECT_EQ(p[253], qRgb(255, 0, 255)); // the key colour is exact
    EXPECT_TRUE(p.contains(qRgb(0x80, 0x80, 0x80)));
}

TEST(Imaging, FramesDrawTopLeftAndBottomRightEdges) {
    Image im = create(4, 3, X);
    // The first colour takes the top and left edges, the second the bottom and right. Where they
    // meet, at the top right and bottom left corners, the second wins; the inside stays as it was.
    drawFrame(im, QRect(0, 0, 4, 3), W, R);
    EXPECT_EQ(row(im, 0), (std::vector<QRgb>{W, W, W, R}));
    EXPECT_EQ(row(im, 1), (std::vector<QRgb>{W, X, X, R}));
    EXPECT_EQ(row(im, 2), (std::vector<QRgb>{R, R, R, R}));
}

TEST(Imaging, PaintingIntoDevicesOfEveryDepth) {
    const Image src = pixels({{R, G}, {B, qRgb(250, 0, 0)}});
    QImage rgb(3, 3, QImage::Format_ARGB32);
    rgb.fill(W);
    // Source pixel (0,0) goes to the rectangle's corner (1,1), and what lies outside the rectangle
    // keeps its white.
    paint(rgb, QRect(1, 1, 2, 2), src);
    EXPECT_EQ(rgb.pixel(1, 1), R);
    EXPECT_EQ(rgb.pixel(2, 2), qRgb(250, 0, 0));
    EXPECT_EQ(rgb.pixel(0, 0), W);

    // A palette display keeps its palette: each pixel takes the nearest entry.
    QImage indexed(2, 2, QImage::Format_Indexed8);
    // White at index 0 fills the device first, so the indexes 1 to 3 found below can only come
    // from paint.
    indexed.setColorTable({W, R, G, B});
    indexed.fill(0);
    paint(indexed, QRect(0, 0, 2, 2), src);
    EXPECT_EQ(indexed.colorTable().size(), 4);
    EXPECT_EQ(indexed.pixelIndex(0, 0), 1);
    EXPECT_EQ(indexed.pixelIndex(1, 0), 2);
    EXPECT_EQ(indexed.pixelIndex(0, 1), 3);
    EXPECT_EQ(indexed.pixelIndex(1, 1), 1); // near red
}

TEST(Imaging, NullImagesAreLeftAlone) {
    // A default-made image is null. Each operation must return without touching pixels, and resize
    // must not turn it into a real 3 x 3 image.
    Image none;
    fill(none, R);
    smooth(none);
    changeIntensity(none, 250);
    resize(none, 3, 3, Resize::Plain);
    setRegionNotColor(none, K);
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(regionBounds(none).isEmpty());
    Image dst = create(2, 2, W);
    // A null source copies nothing, even though the size asked for is 2 x 2, and the destination
    // stays white.
    keyedCopy(dst, 0, 0, 2, 2, none, 0, 0);
    EXPECT_EQ(dst.pixel(0, 0), W);
}

} // namespace
