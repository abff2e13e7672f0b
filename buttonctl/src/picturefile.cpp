/*
 * Reads a picture file whole into memory and decodes it from those bytes, refusing a picture over
 * the pixel limit. A failed read or a refused picture returns before readable is set, with the
 * reason in error. Bytes that decode to no image still count as readable: the result then has a
 * null image and an error as well.
 */
#include "buttonctl/picturefile.h"

#include "host/wholefile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace pictile {

namespace {

bool within(QSize size, qint64 maxPixels) {
    // The product is taken in 64 bits: 30000 x 80000 is 2,400,000,000, which would overflow a
    // 32-bit int.
    return size.width() >= 0 && size.height() >= 0 && qint64(size.width()) * size.height() <= maxPixels;
}

QString tooLarge(const QString& path, QSize size, qint64 maxPixels) {
    return QStringLiteral("%1: the picture claims %2 x %3 pixels, more than the %4 a picture opened here may have")
        .arg(path)
        .arg(size.width())
        .arg(size.height())
        .arg(maxPixels);
}

} // namespace

PictureFile ReadPictureFile(const QString& path, qint64 maxPixels) {
    PictureFile out;
    std::string bytes, why;
    if (!host::ReadFileWhole(QFile::encodeName(path).toStdString(), bytes, &why)) {
        out.error = QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(why.c_str()));
        return out;
    }
    out.bytes = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The buffer works on out.bytes itself, which must not change while the reader uses it.
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    out.format = reader.format().toLower();
    // The header's claim is looked at before anything is decoded; a format
    // that cannot tell before decoding is checked on what it decoded.
    const QSize claimed = reader.size();
    if (claimed.isValid() && !within(claimed, maxPixels)) {
        out.error = tooLarge(path, claimed, maxPixels);
        return out;
    }
    QImage image = reader.read();
    if (!image.isNull() && !within(image.size(), maxPixels)) {
        out.error = tooLarge(path, image.size(), maxPixels);
        return out;
    }
    out.readable = true;
    if (image.isNull()) out.error = QStringLiteral("%1 is no picture").arg(path);
    out.image = std::move(image);
    return out;
}

} // namespace pictile
