#pragma once
// Picture files opened by path (the gallery's --picture, the picture page's
// Browse): read whole within the shared file bound, and decoded only when
// the size the file's header claims lies within a pixel count, so that a
// small file claiming a huge picture costs neither time nor memory.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace pictile {

// The most pixels a picture opened by path may have where it is drawn once
// (4096 x 4096: 64 MiB decoded).
inline constexpr qint64 kMaxOpenedPicturePixels = qint64(4096) * 4096;

struct PictureFile {
    QByteArray bytes;      // the file as it is
    QByteArray format;     // as the image reader names it ("bmp", "ico", "png"…), lower case
    QImage image;          // decoded; null when the file is refused or does not decode
    bool readable = false; // read whole, and its size lies within the bound
    QString error;         // "cannot read PATH: reason", or why the picture is refused
    bool ok() const { return !image.isNull(); }
};

// Reads and decodes a picture file of at most maxPixels pixels (width ×
// height as the header claims them and as they decode).
PictureFile ReadPictureFile(const QString& path, qint64 maxPixels);

} // namespace pictile
