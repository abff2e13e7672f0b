/*
 * Paints the sample button pictures in code, so no image files are needed. One routine draws a
 * shaded disc with a play triangle and a highlight over a key-coloured square; two callers give it
 * different colours, and the icon is the first picture at 32 pixels passed through the keying
 * step.
 */
#include "buttonctl/samples.h"

#include "buttonctl/imaging.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace pictile {

namespace {

QImage button(int size, QColor light, QColor dark, QColor outline) {
    QImage im(size, size, QImage::Format_RGB32);
    im.fill(img::TransparencyKey);
    QPainter p(&im); // no antialiasing: every edge pixel is either key or picture
    const qreal m = size * 0.06;
    // At size 32 the margin is 1.92 and the disc spans 1.92 to 29.08, so its outline stays inside
    // and the corners keep the key colour.
    const QRectF disc(m, m, size - 2 * m - 1, size - 2 * m - 1);
    QRadialGradient g(disc.center() - QPointF(size * 0.15, size * 0.15), size * 0.6);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.setPen(QPen(outline, std::max(1.0, size / 32.0)));
    p.setBrush(g);
    p.drawEllipse(disc);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 255));
    QPainterPath play;
    const QPointF c = disc.center();
    const qreal r = size * 0.2;
    // The tip lies r right of centre and the base 0.6 r left, which nearly balances the triangle
    // on the disc.
    play.moveTo(c.x() - r * 0.6, c.y() - r);
    play.lineTo(c.x() + r, c.y());
    play.lineTo(c.x() - r * 0.6, c.y() + r);
    play.closeSubpath();
    p.drawPath(play);
    p.setBrush(QColor(235, 245, 255));
    p.drawEllipse(QRectF(disc.left() + size * 0.18, disc.top() + size * 0.1, size * 0.25, size * 0.12));
    return im;
}

} // namespace

QImage samplePicture(int size) { return button(size, QColor(120, 190, 255), QColor(20, 70, 170), QColor(10, 30, 80)); }

QImage sampleAlternatePicture(int size) {
    return button(size, QColor(150, 235, 140), QColor(30, 130, 40), QColor(10, 60, 20));
}

QImage controlIcon() { return img::keyedOut(samplePicture(32)); }

} // namespace pictile
