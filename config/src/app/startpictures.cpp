/*
 * Serves pictures from the table made at build time, matching kind and exact pixel size, and draws
 * one only when the table has no such entry.
 */
#include "startpictures.h"

#include <QGuiApplication>
#include <QtMath>

namespace vcfg::icons {

QImage StartImage(Kind kind, int size) {
    for (int i = 0; i < startpictures::kDrawnCount; ++i) {
        const startpictures::Drawn& d = startpictures::kDrawn[i];
        if (d.kind == kind && d.size == size)
            return QImage(reinterpret_cast<const uchar*>(d.argb), size, size, size * 4, QImage::Format_ARGB32);
    }
    return Draw(kind, size);
}

QPixmap StartPixmap(Kind kind, int size) {
    const qreal dpr = qGuiApp->devicePixelRatio();
    // The lookup is in device pixels, rounded up: size 20 at a ratio of 1.5 asks for 30, and
    // setting the ratio makes it 20 wide again.
    QPixmap pm = QPixmap::fromImage(StartImage(kind, qCeil(size * dpr)));
    pm.setDevicePixelRatio(dpr);
    return pm;
}

} // namespace vcfg::icons
