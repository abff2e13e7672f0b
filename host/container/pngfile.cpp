/*
 * Wraps the caller's pixels in a QImage and saves that as a PNG.
 */
#include "pngfile.h"

#include <QImage>
#include <QString>

namespace host::container {

bool WritePng(const std::string& path, const PixelBuffer& pixels) {
    // stride counts pixels while QImage wants bytes per line, hence the 4.
    const QImage image(reinterpret_cast<const uchar*>(pixels.pixels), pixels.width, pixels.height,
                       static_cast<qsizetype>(pixels.stride) * 4, QImage::Format_ARGB32);
    return image.save(QString::fromStdString(path), "PNG");
}

} // namespace host::container
