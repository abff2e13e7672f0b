/*
 * Paints the output tiles and the application icon from code and packs finished images into an
 * icon file. Everything drawn goes through Paint, which lays a background tile and then the symbol
 * of the kind on top. Draw runs it on a transparent image, and Pixmap calls Draw with the size
 * scaled to the screen. Positions are fractions of the tile, so one set of numbers serves each
 * size. IcoFile does no drawing: it encodes images one by one and joins the results under a common
 * directory.
 */
#include "outputicons.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <QtMath>

#include <cmath>

namespace vcfg::icons {

namespace {

// top and bottom are the ends of the background gradient, and trace is the colour of the symbol
// drawn over it.
struct Palette {
    QColor top, bottom, border, trace;
};

Palette PaletteOf(Kind k) {
    switch (k) {
    case Kind::Squarewave:
        return {QColor(0x2f, 0x6f, 0xd0), QColor(0x14, 0x3a, 0x80), QColor(0x0c, 0x25, 0x55), QColor(0xff, 0xd8, 0x40)};
    case Kind::Sinewave:
        return {QColor(0x22, 0xa5, 0x7a), QColor(0x0d, 0x5e, 0x45), QColor(0x07, 0x3c, 0x2c), QColor(0xff, 0xff, 0xff)};
    case Kind::NumericDisplay:
        return {QColor(0x3a, 0x3f, 0x47), QColor(0x16, 0x19, 0x1e), QColor(0x05, 0x06, 0x08), QColor(0xff, 0x5a, 0x36)};
    case Kind::Application:
        return {QColor(0x4b, 0x55, 0x63), QColor(0x23, 0x29, 0x33), QColor(0x10, 0x13, 0x18), QColor(0xff, 0xd8, 0x40)};
    case Kind::Default: break;
    }
    // Reached for Default, and for a value outside the enumeration, so the function returns a
    // palette in either case.
    return {QColor(0xb8, 0xbe, 0xc6), QColor(0x85, 0x8d, 0x98), QColor(0x5a, 0x61, 0x6b), QColor(0xf4, 0xf5, 0xf7)};
}

// Rounded tile with a vertical gradient and a faint grid: the common face.
void DrawBackground(QPainter& p, const QRectF& r, const Palette& pal, bool grid) {
    const qreal radius = r.width() * 0.18;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, pal.top);
    g.setColorAt(1, pal.bottom);
    // One unit at least, otherwise 1/32 of the tile width, so the border keeps its proportion on
    // large pictures.
    p.setPen(QPen(pal.border, std::max<qreal>(1.0, r.width() / 32.0)));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
    // Small tiles have no room for a grid. The width here is without the margin: a 24-pixel
    // picture leaves 22.5 and gets no grid, a 32-pixel one leaves 30 and gets it.
    if (!grid || r.width() < 24) return;
    QColor line(255, 255, 255, 38);
    p.setPen(QPen(line, 1));
    // Three lines each way, at the quarters of the tile. They end 2 units short of the edge to
    // keep clear of the border.
    for (int i = 1; i < 4; ++i) {
        const qreal x = r.left() + r.width() * i / 4.0;
        const qreal y = r.top() + r.height() * i / 4.0;
        p.drawLine(QPointF(x, r.top() + 2), QPointF(x, r.bottom() - 2));
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

QPen TracePen(const QColor& c, int size) {
    // A 48-pixel picture gets a 4-pixel trace; below 18 pixels the floor of 1.5 takes over so the
    // line stays visible.
    QPen pen(c, std::max(1.5, size / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void DrawSquare(QPainter& p, const QRectF& r, const QColor& c, int size) {
    const qreal l = r.left() + r.width() * 0.14, w = r.width() * 0.72;
    const qreal hi = r.top() + r.height() * 0.30, lo = r.top() + r.height() * 0.70;
    QPainterPath path(QPointF(l, lo));
    const qreal step = w / 4.0;
    // Each pass draws one vertical edge and the flat stretch after it. Even passes go up and odd
    // ones down, so four passes give two full periods that begin and end at the low level.
    for (int i = 0; i < 4; ++i) {
        const qreal x = l + step * i;
        const qreal y = (i % 2 == 0) ? lo : hi;
        const qreal ny = (i % 2 == 0) ? hi : lo;
        path.lineTo(x, y);
        path.lineTo(x, ny);
        path.lineTo(x + step, ny);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(TracePen(c, size));
    p.drawPath(path);
}

void DrawSine(QPainter& p, const QRectF& r, const QColor& c, int size) {
    const qreal l = r.left() + r.width() * 0.12, w = r.width() * 0.76;
    const qreal mid = r.center().y(), amp = r.height() * 0.24;
    QPainterPath path;
    const int n = 64;
    for (int i = 0; i <= n; ++i) {
        const qreal t = qreal(i) / n;
        // One and a half periods over the width. The sine is subtracted because y grows downwards,
        // so the curve rises first and has its first peak at t = 1/6.
        const QPointF pt(l + w * t, mid - amp * std::sin(t * 2 * M_PI * 1.5));
        if (i == 0) path.moveTo(pt);
        else path.lineTo(pt);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(TracePen(c, size));
    p.drawPath(path);
}

// Seven-segment digits; segments a..g as bits 0..6.
void DrawSegments(QPainter& p, const QRectF& cell, unsigned mask, const QColor& on) {
    // Segment thickness is 22 % of the digit width but at least one unit, so narrow digits keep
    // visible strokes.
    const qreal w = cell.width(), h = cell.height(), t = std::max<qreal>(1.0, w * 0.22);
    const qreal x0 = cell.left(), y0 = cell.top(), ym = y0 + h / 2;
    const QRectF seg[7] = {
        {x0 + t * 0.5, y0, w - t, t},                   // a
        {x0 + w - t, y0 + t * 0.5, t, h / 2 - t * 0.5}, // b
        {x0 + w - t, ym, t, h / 2 - t * 0.5},           // c
        {x0 + t * 0.5, y0 + h - t, w - t, t},           // d
        {x0, ym, t, h / 2 - t * 0.5},                   // e
        {x0, y0 + t * 0.5, t, h / 2 - t * 0.5},         // f
        {x0 + t * 0.5, ym - t / 2, w - t, t},           // g
    };
    // Unlit segments are still drawn, nearly transparent, as on a real display that is switched
    // off.
    QColor off = on;
    off.setAlpha(34);
    p.setPen(Qt::NoPen);
    for (int s = 0; s < 7; ++s) {
        // Bit s of the mask lights seg[s], so the order of the array above must stay in step with
        // the bits.
        p.setBrush((mask >> s) & 1 ? on : off);
        p.drawRoundedRect(seg[s], t * 0.3, t * 0.3);
    }
}

void DrawNumeric(QPainter& p, const QRectF& r, const QColor& c, int size) {
    // Digits "42" at small sizes, "420" from 32 pixels on.
    static const unsigned digit[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    const int shown[3] = {4, 2, 0};
    const int count = size >= 32 ? 3 : 2;
    const QRectF inner = r.adjusted(r.width() * 0.14, r.height() * 0.24, -r.width() * 0.14, -r.height() * 0.24);
    const qreal gap = inner.width() * 0.08;
    // The digits share what the gaps leave over. At 48 pixels the inner width is 32.4 and the gap
    // 2.592, so three digits get (32.4 - 5.184) / 3 = 9.072 each.
    const qreal cw = (inner.width() - gap * (count - 1)) / count;
    for (int i = 0; i < count; ++i)
        DrawSegments(p, QRectF(inner.left() + i * (cw + gap), inner.top(), cw, inner.height()), digit[shown[i]], c);
}

void DrawPlug(QPainter& p, const QRectF& r, const QColor& c, int size) {
    // A flat output trace with an open connector: "type not known".
    p.setPen(TracePen(c, size));
    // The painter still holds the gradient brush of the background; without this the connector
    // ring would be filled with it.
    p.setBrush(Qt::NoBrush);
    const qreal mid = r.center().y();
    p.drawLine(QPointF(r.left() + r.width() * 0.16, mid), QPointF(r.left() + r.width() * 0.60, mid));
    p.drawEllipse(QPointF(r.left() + r.width() * 0.72, mid), r.width() * 0.11, r.width() * 0.11);
}

} // namespace

QImage Draw(Kind kind, int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, so it must be cleared before the rounded corners can
    // show through.
    img.fill(Qt::transparent);
    QPainter p(&img);
    Paint(p, kind, size);
    p.end();
    // Painting is done on premultiplied pixels; callers get plain ARGB32.
    return img.convertToFormat(QImage::Format_ARGB32);
}

QPixmap Pixmap(Kind kind, int size) {
    const qreal dpr = qGuiApp->devicePixelRatio();
    // Rounded up so that a fractional scale never gives too few pixels: 25 logical pixels at 1.5
    // become 38. Needs a running QGuiApplication, from which the scale is read.
    QPixmap pm = QPixmap::fromImage(Draw(kind, qCeil(size * dpr)));
    pm.setDevicePixelRatio(dpr);
    return pm;
}

void Paint(QPainter& p, Kind kind, int size) {
    p.setRenderHint(QPainter::Antialiasing);
    // The margin leaves room for the outer half of the border, which is centred on the edge of r.
    // At 64 pixels the margin is 2 and the border 1.875 wide.
    const qreal m = std::max(0.5, size / 32.0);
    const QRectF r(m, m, size - 2 * m, size - 2 * m);
    const Palette pal = PaletteOf(kind);
    DrawBackground(p, r, pal, kind != Kind::NumericDisplay);
    switch (kind) {
    case Kind::Squarewave: DrawSquare(p, r, pal.trace, size); break;
    case Kind::Sinewave: DrawSine(p, r, pal.trace, size); break;
    case Kind::NumericDisplay: DrawNumeric(p, r, pal.trace, size); break;
    case Kind::Default: DrawPlug(p, r, pal.trace, size); break;
    case Kind::Application:
        // Moving top and bottom by the same amount shifts the tile without resizing it. The square
        // wave moves up by 16 % of the height and the sine down by 18 %, so both fit on one tile.
        DrawSquare(p, r.adjusted(0, -r.height() * 0.16, 0, -r.height() * 0.16), pal.trace, size);
        DrawSine(p, r.adjusted(0, r.height() * 0.18, 0, r.height() * 0.18), QColor(0x7f, 0xe0, 0xc0), size);
        break;
    }
}

QByteArray IcoFile(const QList<QImage>& images) {
    // Qt's writer makes one-image icon files; put several of its entries
    // into one directory so every size travels in one file.
    QList<QByteArray> entries, blobs;
    for (const QImage& img : images) {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "ico");
        if (!w.write(img)) return {};
        const QByteArray one = buf.data();
        // 22 bytes are the 6-byte header plus one 16-byte directory entry; anything shorter cannot
        // be read below.
        if (one.size() < 22) return {};
        // Within the entry, byte 8 holds the length of the image data and byte 12 its position in
        // the file, both little-endian.
        const quint32 size = qFromLittleEndian<quint32>(one.constData() + 6 + 8);
        const quint32 offset = qFromLittleEndian<quint32>(one.constData() + 6 + 12);
        if (offset + size > quint32(one.size())) return {};
        entries << one.mid(6, 16);
        blobs << one.mid(offset, size);
    }
    QByteArray out(6, '\0');
    qToLittleEndian<quint16>(0, out.data());
    qToLittleEndian<quint16>(1, out.data() + 2);
    qToLittleEndian<quint16>(quint16(images.size()), out.data() + 4);
    // Image data starts after the header and all entries: with seven images, at 6 + 7 * 16 = 118.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < entries.size(); ++i) {
        QByteArray e = entries[i];
        // The rest of the entry is kept as the writer made it. The position has to be replaced
        // because it referred to the one-image file, and it then advances by the length of each
        // image.
        qToLittleEndian<quint32>(quint32(blobs[i].size()), e.data() + 8);
        qToLittleEndian<quint32>(offset, e.data() + 12);
        out += e;
        offset += quint32(blobs[i].size());
    }
    // Same order as the entries, since the positions above were added up in that order.
    for (const QByteArray& b : blobs) out += b;
    return out;
}

const char* FileName(Kind kind) {
    switch (kind) {
    case Kind::Squarewave: return "Squarewave.ico";
    case Kind::Sinewave: return "Sinewave.ico";
    case Kind::NumericDisplay: return "NumericDisplay.ico";
    default: return "";
    }
}

} // namespace vcfg::icons
