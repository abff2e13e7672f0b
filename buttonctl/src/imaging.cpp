#include "buttonctl/imaging.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace pictile::img {

// The pixel loops below are also built for AVX2, chosen at load time when
// the processor has it: the same integer arithmetic, twice the lanes.
#define WIDE_LANES [[gnu::target_clones("avx2", "default")]]

namespace {

// Colours are compared only after both sides went through here, so a differing alpha or filler
// byte can't make equal colours look unequal.
QRgb opaque(QRgb c) { return c | 0xFF000000u; }

// The largest smoothing whose sums fit the packed lanes of smooth().
constexpr int kMaxSmoothing = 89;

// The weights add up to 1000 and the 500 rounds to nearest, so greys keep their value: white gives
// (255000 + 500) / 1000 = 255.
int luma(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114 + 500) / 1000; }

bool isRgb32(const QImage& q) { return q.format() == QImage::Format_RGB32; }

// Mask rows: nullptr when the image has no region (everything inside).
const uchar* maskRow(const Image& im, int y) { return im.hasRegion() ? im.region.constScanLine(y) : nullptr; }

// Equal distances go to the lower index, because only a smaller distance replaces the best one. An
// empty palette would yield 0, an index that doesn't exist, so callers must rule that out first.
int nearestIndex(const QList<QRgb>& palette, int r, int g, int b) {
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < palette.size(); ++i) {
        const int dr = qRed(palette[i]) - r, dg = qGreen(palette[i]) - g, db = qBlue(palette[i]) - b;
        const int d = dr * dr * 3 + dg * dg * 4 + db * db * 2; // weighted towards what the eye sees
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

} // namespace

// Formats not listed count as 24, so an RGB32 picture reports 24 although each pixel takes four
// bytes.
int Image::bitsPerPixel() const {
    switch (pixels.format()) {
    case QImage::Format_Invalid: return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: return 8;
    default: return 24;
    }
}

// A width or height of zero or less gives a null picture, which callers can tell by isNull().
Image create(int width, int height, QRgb colour) {
    Image im;
    if (width <= 0 || height <= 0) return im;
    im.pixels = QImage(width, height, QImage::Format_RGB32);
    im.pixels.fill(opaque(colour));
    return im;
}

// The QImage is implicitly shared, so a conversion replaces only this picture's handle and leaves
// the caller's image as it was.
Image fromQImage(const QImage& q) {
    Image im;
    im.pixels = q;
    to24Bits(im);
    return im;
}

// Must run before scan lines are cast to QRgb: an 8-bit row holds one byte a pixel, and the cast
// would run past its end. The region is left alone, as the size doesn't change.
void to24Bits(Image& image) {
    if (image.isNull() || isRgb32(image.pixels)) return;
    image.pixels = image.pixels.convertToFormat(QImage::Format_RGB32);
}

void fill(Image& image, QRgb colour) {
    if (image.isNull()) return;
    if (!image.hasRegion()) {
        if (image.pixels.format() == QImage::Format_Grayscale8) image.pixels.fill(qGray(colour));
        else image.pixels.fill(opaque(colour));
        return;
    }
    // With a region single pixels are written as QRgb, so even a greyscale picture becomes RGB32
    // here, while without one it stays greyscale.
    to24Bits(image);
    const QRgb c = opaque(colour);
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.pixels.scanLine(y));
        const uchar* m = image.region.constScanLine(y);
        for (int x = 0; x < w; ++x)
            if (m[x]) row[x] = c;
    }
}

namespace {

WIDE_LANES void copyImpl(Image& dst, int x, int y, int w, int h, const Image& src, int sx, int sy, bool keyed,
                         QRgb key) {
    if (dst.isNull() || src.isNull()) return;
    // Clip the area to both images.
    if (sx < 0) {
        x -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        y -= sy;
        h += sy;
        sy = 0;
    }
    if (x < 0) {
        sx -= x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        sy -= y;
        h += y;
        y = 0;
    }
    w = std::min({w, dst.width() - x, src.width() - sx});
    h = std::min({h, dst.height() - y, src.height() - sy});
    if (w <= 0 || h <= 0) return;
    to24Bits(dst);
    const QImage s = isRgb32(src.pixels) ? src.pixels : src.pixels.convertToFormat(QImage::Format_RGB32);
    const QRgb k = opaque(key);
    for (int j = 0; j < h; ++j) {
        const auto* in = reinterpret_cast<const QRgb*>(s.constScanLine(sy + j)) + sx;
        auto* out = reinterpret_cast<QRgb*>(dst.pixels.scanLine(y + j)) + x;
        const uchar* m = maskRow(src, sy + j);
        if (m) m += sx;
        if (!m && !keyed) {
            std::memcpy(out, in, std::size_t(w) * sizeof(QRgb));
        } else if (!m) {
            for (int i = 0; i < w; ++i) {
                const QRgb c = opaque(in[i]);
                out[i] = c == k ? out[i] : c;
            }
        } else if (!keyed) {
            for (int i = 0; i < w; ++i) out[i] = m[i] ? opaque(in[i]) : out[i];
        } else {
            for (int i = 0; i < w; ++i) {
                const QRgb c = opaque(in[i]);
                out[i] = m[i] && c != k ? c : out[i];
            }
        }
    }
}

} // namespace

// The key passed on is ignored because keyed is false; the source's region still applies.
void copyRect(Image& dst, int x, int y, int w, int h, const Image& src, int sx, int sy) {
    copyImpl(dst, x, y, w, h, src, sx, sy, false, 0);
}

void keyedCopy(Image& dst, int x, int y, int w, int h, const Image& src, int sx, int sy, QRgb key) {
    copyImpl(dst, x, y, w, h, src, sx, sy, true, key);
}

// The match is exact, and any earlier region is replaced. A picture entirely of this colour gets
// an all-zero mask, which means nothing is inside, not that there is no region.
void setRegionNotColor(Image& image, QRgb colour) {
    if (image.isNull()) return;
    const int w = image.width(), h = image.height();
    QImage mask(w, h, QImage::Format_Grayscale8);
    const QRgb c = opaque(colour);
    // Only this local copy is converted, so an indexed or greyscale picture keeps its format.
    const QImage s = isRgb32(image.pixels) ? image.pixels : image.pixels.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(s.constScanLine(y));
        uchar* m = mask.scanLine(y);
        for (int x = 0; x < w; ++x) m[x] = opaque(in[x]) == c ? 0 : 255;
    }
    image.region = mask;
}

void setRegionRect(Image& image, const QRect& rect) {
    if (image.isNull()) return;
    image.region = QImage(image.width(), image.height(), QImage::Format_Grayscale8);
    image.region.fill(0);
    // A rectangle outside the picture intersects to a null QRect, whose top is 0 and bottom -1, so
    // the loop doesn't run and the region stays empty.
    const QRect r = rect.intersected(image.pixels.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) std::memset(image.region.scanLine(y) + r.left(), 255, r.width());
}

void clearRegion(Image& image) { image.region = QImage(); }

// Gives the smallest rectangle around the non-zero mask pixels. With columns 2 to 5 set in row 3
// and 1 to 3 in row 4, it spans columns 1 to 5 and rows 3 to 4. Without a region it is the whole
// picture, and with an all-zero mask an empty rectangle.
QRect regionBounds(const Image& image) {
    if (image.isNull()) return {};
    if (!image.hasRegion()) return image.pixels.rect();
    const int w = image.width(), h = image.height();
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const uchar* m = image.region.constScanLine(y);
        int first = 0;
        while (first < w && !m[first]) ++first;
        if (first == w) continue;
        // Needs no lower bound: the row has at least one set pixel, at first, where the search
        // stops at the latest.
        int last = w - 1;
        while (!m[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Spells out "no region" as a mask full of 255, so the result for a non-null picture can be used
// without testing for that case.
QImage regionMask(const Image& image) {
    if (image.isNull()) return {};
    if (image.hasRegion()) return image.region;
    QImage mask(image.width(), image.height(), QImage::Format_Grayscale8);
    mask.fill(255);
    return mask;
}

// A null mask removes the region, so that the whole picture counts as inside.
void setRegionFromMask(Image& image, const QImage& mask) {
    if (image.isNull()) return;
    if (mask.isNull()) {
        image.region = QImage();
        return;
    }
    QImage m = mask.format() == QImage::Format_Grayscale8 ? mask : mask.convertToFormat(QImage::Format_Grayscale8);
    // Readers index the mask with the picture's coordinates, so a differing size must not be
    // stored. The mask is placed at the top left without scaling: one 4 pixels wide on a picture 6
    // wide leaves columns 4 and 5 outside, and a larger one is cropped.
    if (m.size() != image.pixels.size()) {
        QImage sized(image.width(), image.height(), QImage::Format_Grayscale8);
        sized.fill(0);
        QPainter p(&sized);
        p.drawImage(0, 0, m);
        m = sized;
    }
    image.region = m;
}

void resize(Image& image, int width, int height, Resize mode) {
    if (image.isNull() || width <= 0 || height <= 0) return;
    if (image.pixels.size() == QSize(width, height)) return;
    to24Bits(image);
    image.pixels = image.pixels.scaled(width, height, Qt::IgnoreAspectRatio,
                                       mode == Resize::Resampled ? Qt::SmoothTransformation : Qt::FastTransformation);
    // Smooth scaling may return another format, while later code relies on RGB32 after a resize.
    if (image.pixels.format() != QImage::Format_RGB32)
        image.pixels = image.pixels.convertToFormat(QImage::Format_RGB32);
    // The region must follow to the new size. It is scaled without smoothing, since blended edge
    // values would be non-zero and so count as inside, widening the region.
    if (image.hasRegion())
        image.region = image.region.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

namespace {

// The sample points of Qt's smooth enlargement along one axis (its bilinear
// filter for a source of s pixels made d >= s long): for each destination
// pixel the source pixel and the weight (0…255) of the one after it, in
// 16.16 fixed point, centres aligned, the last source pixel unblended.
struct UpPoints {
    std::vector<int> index, weight;
    UpPoints(int s, int d) : index(std::size_t(d)), weight(std::size_t(d)) {
        std::int64_t val = std::int64_t(0x8000) * s / d - 0x8000;
        const std::int64_t inc = (std::int64_t(s) << 16) / d;
        for (int i = 0; i < d; ++i, val += inc) {
            const std::int64_t pos = val >> 16;
            index[std::size_t(i)] = int(std::max<std::int64_t>(0, pos));
            weight[std::size_t(i)] = pos < 0 || pos >= s - 1 ? 0 : int((val >> 8) & 0xff);
        }
    }
};

} // namespace

WIDE_LANES QImage resampledPart(const Image& image, int width, int height, const QRect& part, const QImage& mask) {
    const QRect r = part.intersected(QRect(0, 0, width, height));
    if (image.isNull() || r.isEmpty()) return {};
    const QImage& src = image.pixels;
    const int sw = src.width(), sh = src.height();
    // Only the enlargement of 32-bit pixels is done here; anything else is
    // Qt's own, made whole.
    if (!isRgb32(src) || width < sw || height < sh)
        return src.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32)
            .copy(r);
    const UpPoints xs(sw, width), ys(sh, height);
    // The source columns this part reads, one more for the blend partner.
    const int first = xs.index[std::size_t(r.left())];
    const int last = std::min(sw - 1, xs.index[std::size_t(r.right())] + 1);
    // Rows are blended channel by channel into 16-bit lanes (the compiler
    // does many an instruction); a pixel's four lanes are then one word, so
    // that its blend across is one multiply-add. Lanes hold at most
    // 255 × 256 and never carry into each other.
    constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
    std::vector<std::uint64_t> down(std::size_t(last - first + 1));
    QImage out(r.size(), QImage::Format_RGB32);
    const bool masked = mask.format() == QImage::Format_Grayscale8 && mask.size() == QSize(width, height);
    if (masked) out.fill(qRgb(0, 0, 0));
    // Each channel is blended down first (the pair of rows, truncated to 8
    // bits), then across: the order and truncation of Qt's filter.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int left = r.left(), right = r.right();
        if (masked) {
            const uchar* m = mask.constScanLine(y);
            while (left <= right && !m[left]) ++left;
            while (right >= left && !m[right]) --right;
            if (left > right) continue;
        }
        const int from = xs.index[std::size_t(left)];
        const int to = std::min(sw - 1, xs.index[std::size_t(right)] + 1);
        const int sy = ys.index[std::size_t(y)];
        const std::uint16_t dy = std::uint16_t(ys.weight[std::size_t(y)]), keep = std::uint16_t(256 - dy);
        const std::size_t begin = std::size_t(from - first) * 4, end = std::size_t(to - first + 1) * 4;
        const uchar* __restrict top = src.constScanLine(sy) + std::size_t(first) * 4;
        const uchar* __restrict bottom = dy ? src.constScanLine(sy + 1) + std::size_t(first) * 4 : top;
        auto* __restrict lanes = reinterpret_cast<std::uint16_t*>(down.data());
        for (std::size_t i = begin; i < end; ++i)
            lanes[i] = std::uint16_t(std::uint16_t(top[i] * keep + bottom[i] * dy) >> 8);
        auto* o = reinterpret_cast<std::uint32_t*>(out.scanLine(y - r.top())) + (left - r.left());
        for (int x = left; x <= right; ++x) {
            const std::size_t at = std::size_t(xs.index[std::size_t(x)] - first);
            const std::uint64_t dx = std::uint64_t(xs.weight[std::size_t(x)]);
            // With no weight the partner is not read (it may lie beyond the image).
            const std::uint64_t t = ((down[at] * (256 - dx) + down[dx ? at + 1 : at] * dx) >> 8) & kLanes;
            const std::uint64_t u = t | (t >> 8); // channels 0, 1 in the low half, 2, 3 in the high
            *o++ = std::uint32_t(u & 0xFFFF) | (std::uint32_t(u >> 16) & 0xFFFF0000u);
        }
    }
    return out;
}

namespace {

// smooth() of size 3, the one the looks use: the same means, rounded the
// same way ((sum + n / 2) / n over the n pixels that exist), computed on the
// bytes of a row at once, so that the compiler can do many lanes an
// instruction. Rows are summed three at a time down, then three pixels
// across; the original rows above and at the one being written are kept.
WIDE_LANES void smooth3(Image& image) {
    const int w = image.width(), h = image.height();
    // Only the rows and columns that hold the region are made, with the
    // original pixels around them as their neighbours.
    const QRect inside = regionBounds(image);
    if (inside.isEmpty()) return;
    const int c0 = std::max(0, inside.left() - 1), c1 = std::min(w - 1, inside.right() + 1);
    const int columns = c1 - c0 + 1;
    const std::size_t bytes = std::size_t(columns) * 4, offset = std::size_t(c0) * 4;
    std::vector<std::uint8_t> rows(2 * bytes);
    std::vector<std::uint16_t> sums(bytes);
    std::vector<QRgb> means(static_cast<std::size_t>(columns));
    // Plain pointers that alias nothing else, so the byte loops vectorise.
    std::uint8_t* __restrict above = rows.data();
    std::uint8_t* __restrict here = rows.data() + bytes;
    std::uint16_t* __restrict down = sums.data();
    auto* __restrict out = reinterpret_cast<std::uint8_t*>(means.data());
    if (inside.top() > 0) std::memcpy(above, image.pixels.constScanLine(inside.top() - 1) + offset, bytes);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        uchar* row = image.pixels.scanLine(y) + offset;
        std::memcpy(here, row, bytes);
        const uchar* __restrict below = y + 1 < h ? image.pixels.constScanLine(y + 1) + offset : nullptr;
        // One pass for the rows that exist.
        if (y > 0 && below)
            for (std::size_t i = 0; i < bytes; ++i) down[i] = std::uint16_t(above[i] + here[i] + below[i]);
        else if (y > 0)
            for (std::size_t i = 0; i < bytes; ++i) down[i] = std::uint16_t(above[i] + here[i]);
        else if (below)
            for (std::size_t i = 0; i < bytes; ++i) down[i] = std::uint16_t(here[i] + below[i]);
        else
            for (std::size_t i = 0; i < bytes; ++i) down[i] = here[i];
        const int count = 1 + (y > 0) + (below != nullptr);
        // Inside: three pixels across (the same channel lies 4 bytes away),
        // divided by n as a multiplication that keeps the high 16 bits: for
        // these sums (at most 255 n + n / 2) it is exact.
        const auto across = [&](auto n) {
            constexpr std::uint32_t reciprocal = n == 9 ? 7282 : n == 6 ? 10923 : 21846;
            for (std::size_t i = 4, last = bytes - 4; i < last; ++i) {
                const auto sum = std::uint16_t(down[i - 4] + down[i] + down[i + 4] + n / 2);
                out[i] = std::uint8_t((std::uint32_t(sum) * reciprocal) >> 16);
            }
        };
        if (columns >= 3) {
            if (count == 3) across(std::integral_constant<int, 9>());
            else if (count == 2) across(std::integral_constant<int, 6>());
            else across(std::integral_constant<int, 3>());
        }
        // The first and last columns made: at the image's edge they have one
        // neighbour across (none when w is 1); elsewhere they lie outside
        // the region and are only neighbours.
        // (An edge column's neighbour across is always among those made.)
        for (const int x : {c0, c1}) {
            if (x > 0 && x + 1 < w) continue;
            const bool left = x > c0, right = x < c1;
            const int n = (1 + left + right) * count;
            for (int k = 0; k < 4; ++k) {
                const std::size_t i = std::size_t(x - c0) * 4 + std::size_t(k);
                int sum = down[i];
                if (left) sum += down[i - 4];
                if (right) sum += down[i + 4];
                out[i] = std::uint8_t((sum + n / 2) / n);
            }
        }
        auto* __restrict target = reinterpret_cast<QRgb*>(row);
        const QRgb* __restrict mean = means.data();
        if (const uchar* __restrict m = image.hasRegion() ? image.region.constScanLine(y) + c0 : nullptr)
            for (int x = 0; x < columns; ++x) {
                const QRgb keep = QRgb(0) - QRgb(m[x] == 0); // all ones outside the region
                target[x] = ((mean[x] | 0xFF000000u) & ~keep) | (target[x] & keep);
            }
        else
            for (int x = 0; x < columns; ++x) target[x] = mean[x] | 0xFF000000u;
        std::swap(above, here);
    }
}

} // namespace

void smooth(Image& image, int size) {
    if (image.isNull() || size < 2) return;
    to24Bits(image);
    if (std::min(size, kMaxSmoothing) / 2 == 1) {
        smooth3(image);
        return;
    }
    const int r = std::min(size, kMaxSmoothing) / 2;
    const int span = 2 * r + 1;
    const int w = image.width(), h = image.height();
    // Separable box filter over packed pixels: the three channels side by
    // side in 21-bit lanes of one 64-bit word, so that one addition sums all
    // three (a lane holds the sum of up to 89 × 89 channel values). Each
    // row's horizontal sums go into a small ring of rows, then a running sum
    // goes down each column. Every output averages the pixels of its
    // neighbourhood that exist.
    constexpr int kLane = 21;
    constexpr std::uint64_t kLaneMask = (std::uint64_t(1) << kLane) - 1;
    const int ringRows = span + 1; // rows y - r - 1 … y + r
    std::vector<std::uint64_t> ring(std::size_t(ringRows) * w), packed(std::size_t(w) + 2 * r, 0);
    auto rowSums = [&](int y) { return ring.data() + std::size_t(y % ringRows) * w; };
    auto sumRow = [&](int y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.pixels.constScanLine(y));
        std::uint64_t* p = packed.data() + r; // zero margins of r on both sides
        for (int x = 0; x < w; ++x)
            p[x] = (std::uint64_t(qRed(in[x])) << 2 * kLane) | (std::uint64_t(qGreen(in[x])) << kLane) | qBlue(in[x]);
        std::uint64_t* s = rowSums(y);
        std::copy(packed.data(), packed.data() + w, s);
        for (int d = 1; d < span; ++d) {
            const std::uint64_t* from = packed.data() + d;
            for (int x = 0; x < w; ++x) s[x] += from[x];
        }
    };
    std::vector<int> countX(w);
    for (int x = 0; x < w; ++x) countX[x] = std::min(x + r, w - 1) - std::max(x - r, 0) + 1;
    // Division by the neighbourhood's size through a reciprocal: exact for
    // sums this small.
    std::vector<std::uint64_t> reciprocal(std::size_t(span) * span + 1, 0);
    for (std::size_t n = 1; n < reciprocal.size(); ++n) reciprocal[n] = (std::uint64_t(1) << 32) / n + 1;

    std::vector<std::uint64_t> column(w, 0);
    // Rows are summed before the output row they first serve is written, and
    // dropped from the ring only after the last one. Lanes never borrow: a
    // row leaves the column sum only after it entered it.
    auto addRow = [&](int y) {
        sumRow(y);
        const std::uint64_t* s = rowSums(y);
        for (int x = 0; x < w; ++x) column[x] += s[x];
    };
    auto dropRow = [&](int y) {
        const std::uint64_t* s = rowSums(y);
        for (int x = 0; x < w; ++x) column[x] -= s[x];
    };
    for (int y = 0; y < std::min(r, h); ++y) addRow(y);
    for (int y = 0; y < h; ++y) {
        if (y + r < h) addRow(y + r);
        if (y - r - 1 >= 0) dropRow(y - r - 1);
        const int cy = std::min(y + r, h - 1) - std::max(y - r, 0) + 1;
        auto* out = reinterpret_cast<QRgb*>(image.pixels.scanLine(y));
        const uchar* m = maskRow(image, y);
        for (int x = 0; x < w; ++x) {
            if (m && !m[x]) continue;
            const int n = countX[x] * cy;
            const std::uint64_t q = reciprocal[n];
            const std::uint64_t half = std::uint64_t(n / 2);
            const std::uint64_t sum = column[x];
            const std::uint64_t red = (((sum >> 2 * kLane) + half) * q) >> 32;
            const std::uint64_t green = ((((sum >> kLane) & kLaneMask) + half) * q) >> 32;
            const std::uint64_t blue = (((sum & kLaneMask) + half) * q) >> 32;
            out[x] = qRgb(int(red), int(green), int(blue));
        }
    }
}

// The amount is in thousandths: positive values move each channel that share of the way to white,
// negative ones towards black. For a channel of 100, an amount of 250 gives 139 and -250 gives 75.
void changeIntensity(Image& image, int amount) {
    if (image.isNull() || amount == 0) return;
    const int w = image.width(), h = image.height();
    // Beyond ±1000 the results would leave 0 to 255 and wrap round in the cast to uchar.
    amount = std::clamp(amount, -1000, 1000);
    std::array<uchar, 256> lut{};
    for (int v = 0; v < 256; ++v)
        lut[v] =
            static_cast<uchar>(amount > 0 ? v + ((255 - v) * amount + 500) / 1000 : (v * (1000 + amount) + 500) / 1000);
    // Greyscale stays greyscale, as each byte is itself an index into the table.
    if (image.pixels.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < h; ++y) {
            uchar* row = image.pixels.scanLine(y);
            const uchar* m = maskRow(image, y);
            for (int x = 0; x < w; ++x)
                if (!m || m[x]) row[x] = lut[row[x]];
        }
        return;
    }
    to24Bits(image);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.pixels.scanLine(y));
        const uchar* m = maskRow(image, y);
        for (int x = 0; x < w; ++x)
            if (!m || m[x]) row[x] = qRgb(lut[qRed(row[x])], lut[qGreen(row[x])], lut[qBlue(row[x])]);
    }
}

// Turns pixels in the region white where their brightness lies from low to high, both included,
// and black elsewhere. With low above high they all turn black.
void intensityDetect(Image& image, int low, int high) {
    if (image.isNull()) return;
    const int w = image.width(), h = image.height();
    to24Bits(image);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.pixels.scanLine(y));
        const uchar* m = maskRow(image, y);
        for (int x = 0; x < w; ++x) {
            if (m && !m[x]) continue;
            const int l = luma(row[x]);
            row[x] = (l >= low && l <= high) ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
}

// Black is the distance of the strongest channel from 255; the inks are relative to that channel.
// (200, 100, 50) gives k = 55, c = 0, m = 128 and y = 191. The planes cover the whole picture and
// carry no region.
CmykPlanes separateCmyk(const Image& image) {
    CmykPlanes p;
    if (image.isNull()) return p;
    Image src = image;
    to24Bits(src);
    const int w = src.width(), h = src.height();
    for (Image* plane : {&p.c, &p.m, &p.y, &p.k}) plane->pixels = QImage(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.pixels.constScanLine(y));
        uchar* c = p.c.pixels.scanLine(y);
        uchar* m = p.m.pixels.scanLine(y);
        uchar* ye = p.y.pixels.scanLine(y);
        uchar* k = p.k.pixels.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
            const int maxc = std::max({r, g, b});
            k[x] = static_cast<uchar>(255 - maxc);
            // Pure black has no strongest channel to divide by, so it is held by the black plane
            // alone.
            if (maxc == 0) {
                c[x] = m[x] = ye[x] = 0;
                continue;
            }
            c[x] = static_cast<uchar>(((maxc - r) * 255 + maxc / 2) / maxc);
            m[x] = static_cast<uchar>(((maxc - g) * 255 + maxc / 2) / maxc);
            ye[x] = static_cast<uchar>(((maxc - b) * 255 + maxc / 2) / maxc);
        }
    }
    return p;
}

// All four planes must exist and have the same size, otherwise the result is null.
Image mergeCmyk(const CmykPlanes& p) {
    Image out;
    if (p.c.isNull() || p.m.isNull() || p.y.isNull() || p.k.isNull()) return out;
    const int w = p.k.width(), h = p.k.height();
    if (p.c.pixels.size() != p.k.pixels.size() || p.m.pixels.size() != p.k.pixels.size() ||
        p.y.pixels.size() != p.k.pixels.size())
        return out;
    auto plane = [](const Image& im) {
        return im.pixels.format() == QImage::Format_Grayscale8 ? im.pixels
                                                               : im.pixels.convertToFormat(QImage::Format_Grayscale8);
    };
    const QImage c = plane(p.c), m = plane(p.m), ye = plane(p.y), k = plane(p.k);
    out.pixels = QImage(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.pixels.scanLine(y));
        const uchar *cr = c.constScanLine(y), *mr = m.constScanLine(y), *yr = ye.constScanLine(y),
                    *kr = k.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // v is the light the black plane lets through, and each ink takes its share of that.
            // The planes 0, 128, 191 and 55 give v = 200 and the colour (200, 100, 50) again.
            const int v = 255 - kr[x];
            row[x] =
                qRgb(((255 - cr[x]) * v + 127) / 255, ((255 - mr[x]) * v + 127) / 255, ((255 - yr[x]) * v + 127) / 255);
        }
    }
    return out;
}

// Works out for one colour what separateCmyk(), changeIntensity() by -250 on the black plane and
// mergeCmyk() would give, then tests its luma. The roundings are the same as there and must change
// together to keep agreeing. Among greys, 182 becomes 200 and passes, while 181 becomes 199 and
// fails.
bool lightAfterDarkening(QRgb colour) {
    const int r = qRed(colour), g = qGreen(colour), b = qBlue(colour);
    const int maxc = std::max({r, g, b});
    const int k = (255 - maxc) * 750 + 500; // the black plane darkened a quarter, ×1000
    const int v = 255 - k / 1000;
    auto channel = [&](int c) {
        const int ink = maxc == 0 ? 0 : ((maxc - c) * 255 + maxc / 2) / maxc;
        return ((255 - ink) * v + 127) / 255;
    };
    const int l = luma(qRgb(channel(r), channel(g), channel(b)));
    return l >= 200 && l <= 255;
}

// Leaves the input unchanged and returns a Mono picture for 1 bit, an Indexed8 one for any other
// depth. Palette entries past the first 2 or 256 are ignored, so that each index fits its pixel.
Image reduce(const Image& image, int bitsPerPixel, const QList<QRgb>& palette, bool dither) {
    Image out;
    if (image.isNull() || palette.isEmpty()) return out;
    const int entries = bitsPerPixel == 1 ? 2 : 256;
    QList<QRgb> table = palette.mid(0, entries);
    const int w = image.width(), h = image.height();
    QImage indexed(w, h, QImage::Format_Indexed8);
    indexed.setColorTable(table);
    const QImage src = isRgb32(image.pixels) ? image.pixels : image.pixels.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> cache;
    QRgb lastKey = 0;
    int lastIndex = -1; // runs of one colour are common
    // Looks at the previous colour, then the cache, and scans the palette only for a colour not
    // met before in this call.
    auto nearest = [&](int r, int g, int b) {
        const QRgb key = qRgb(r, g, b);
        if (lastIndex >= 0 && key == lastKey) return lastIndex;
        lastKey = key;
        auto it = cache.constFind(key);
        if (it != cache.constEnd()) return lastIndex = *it;
        lastIndex = nearestIndex(table, r, g, b);
        cache.insert(key, lastIndex);
        return lastIndex;
    };
    // Error rows for Floyd–Steinberg: this row and the next, one pixel of
    // margin on each side.
    std::vector<std::array<int, 3>> err(std::size_t(w) + 2, {0, 0, 0}), next(std::size_t(w) + 2, {0, 0, 0});
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uchar* o = indexed.scanLine(y);
        for (int x = 0; x < w; ++x) {
            int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
            if (dither) {
                // Errors are kept in sixteenths. If a 100 was mapped to 128, its error of -28
                // gives the right neighbour -196, which divides to -12, so a 100 there is matched
                // as 88.
                r = std::clamp(r + err[x + 1][0] / 16, 0, 255);
                g = std::clamp(g + err[x + 1][1] / 16, 0, 255);
                b = std::clamp(b + err[x + 1][2] / 16, 0, 255);
            }
            const int i = nearest(r, g, b);
            o[x] = static_cast<uchar>(i);
            if (!dither) continue;
            // The error is taken from the clamped value, which bounds it to the range of a
            // channel.
            const int e[3] = {r - qRed(table[i]), g - qGreen(table[i]), b - qBlue(table[i])};
            for (int k = 0; k < 3; ++k) {
                err[x + 2][k] += e[k] * 7;
                next[x][k] += e[k] * 3;
                next[x + 1][k] += e[k] * 5;
                next[x + 2][k] += e[k] * 1;
            }
        }
        if (dither) {
            err.swap(next);
            std::fill(next.begin(), next.end(), std::array<int, 3>{0, 0, 0});
        }
    }
    if (bitsPerPixel == 1) {
        QImage mono(w, h, QImage::Format_Mono);
        mono.setColorTable(table);
        mono.fill(0);
        for (int y = 0; y < h; ++y) {
            const uchar* in = indexed.constScanLine(y);
            uchar* bits = mono.scanLine(y); // most significant bit first
            // Only set bits are written, which is why the picture was cleared first. Pixel 10 is
            // in byte 1 under the mask 0x80 >> 2 = 0x20.
            for (int x = 0; x < w; ++x)
                if (in[x] & 1) bits[x >> 3] |= uchar(0x80 >> (x & 7));
        }
        out.pixels = mono;
    } else {
        out.pixels = indexed;
    }
    out.region = image.region;
    return out;
}

// Pixels keep their indices, so those using a replaced entry change colour at once. Entries
// falling outside the present table are skipped; the table never grows.
void setPaletteEntries(Image& image, int first, const QList<QRgb>& entries) {
    if (image.isNull() || image.bitsPerPixel() > 8 || image.pixels.format() == QImage::Format_Grayscale8) return;
    QList<QRgb> table = image.pixels.colorTable();
    for (int i = 0; i < entries.size(); ++i) {
        const int at = first + i;
        if (at < 0 || at >= table.size()) continue;
        table[at] = opaque(entries[i]);
    }
    image.pixels.setColorTable(table);
}

const QList<QRgb>& fixedPalette() {
    static const QList<QRgb> palette = [] {
        QList<QRgb> p;
        const QRgb first[10] = {qRgb(0, 0, 0),       qRgb(128, 0, 0),    qRgb(0, 128, 0),   qRgb(128, 128, 0),
                                qRgb(0, 0, 128),     qRgb(128, 0, 128),  qRgb(0, 128, 128), qRgb(192, 192, 192),
                                qRgb(192, 220, 192), qRgb(166, 202, 240)};
        const QRgb last[10] = {qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128), qRgb(255, 0, 0),
                               qRgb(0, 255, 0),     qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 0, 255),
                               qRgb(0, 255, 255),   qRgb(255, 255, 255)};
        for (QRgb c : first) p << c;
        // The colour cube starts at index 10, with r, g, b at 10 + 36r + 6g + b, so pure red is at
        // 190. Red is also among the last ten, but nearestIndex() finds the cube's entry first.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) p << qRgb(r * 51, g * 51, b * 51);
        // Twenty greys from 12 to 242 bring the total to 10 + 216 + 20 + 10 = 256, the full range
        // of a byte index.
        for (int i = 1; i <= 20; ++i) {
            const int v = i * 255 / 21;
            p << qRgb(v, v, v);
        }
        for (QRgb c : last) p << c;
        return p;
    }();
    return palette;
}

void drawFrame(QImage& image, const QRect& r, QRgb topLeft, QRgb bottomRight) {
    if (image.isNull() || r.width() <= 0 || r.height() <= 0) return;
    QPainter p(&image);
    const int x = r.x(), y = r.y(), cx = r.width(), cy = r.height();
    // The right and bottom edges are drawn last and in full length, so the top-right and
    // bottom-left corners take their colour.
    p.fillRect(x, y, cx - 1, 1, QColor::fromRgb(topLeft));
    p.fillRect(x, y, 1, cy - 1, QColor::fromRgb(topLeft));
    p.fillRect(x + cx - 1, y, 1, cy, QColor::fromRgb(bottomRight));
    p.fillRect(x, y + cy - 1, cx, 1, QColor::fromRgb(bottomRight));
}

void drawFrame(Image& image, const QRect& rect, QRgb topLeft, QRgb bottomRight) {
    if (image.isNull()) return;
    // QPainter can't draw on indexed images, so the picture is converted first.
    to24Bits(image);
    drawFrame(image.pixels, rect, topLeft, bottomRight);
}

// Matching pixels become fully transparent, whatever alpha they had; the others keep theirs.
QImage keyedOut(const QImage& image, QRgb key) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (opaque(row[x]) == opaque(key)) row[x] = 0;
    }
    return out;
}

void paint(QImage& device, const QRect& dest, const Image& src) {
    if (device.isNull() || src.isNull()) return;
    // Clips without scaling. A source 12 wide, painted into a 20 wide rectangle at x = -5, covers
    // device columns 0 to 6 and is read from its column 5 on.
    const QRect area = dest.intersected(device.rect()).intersected(QRect(dest.topLeft(), src.pixels.size()));
    if (area.isEmpty()) return;
    // QPainter can't draw on an Indexed8 device either, so each colour is matched to the device's
    // own table, which stays unchanged.
    if (device.format() == QImage::Format_Indexed8) {
        const QList<QRgb> table = device.colorTable();
        if (table.isEmpty()) return;
        const QImage s = isRgb32(src.pixels) ? src.pixels : src.pixels.convertToFormat(QImage::Format_RGB32);
        QHash<QRgb, int> cache;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(s.constScanLine(y - dest.y()));
            uchar* out = device.scanLine(y);
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb c = opaque(in[x - dest.x()]);
                auto it = cache.constFind(c);
                if (it == cache.constEnd()) it = cache.insert(c, nearestIndex(table, qRed(c), qGreen(c), qBlue(c)));
                out[x] = static_cast<uchar>(*it);
            }
        }
        return;
    }
    QPainter p(&device);
    // Source mode replaces the device's pixels instead of blending with them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(area.topLeft(), src.pixels, QRect(area.topLeft() - dest.topLeft(), area.size()));
}

} // namespace pictile::img
