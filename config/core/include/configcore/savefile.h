#pragma once
// Files the configurator writes for the user are written whole or not at all;
// files it reads are read whole within a bound or not at all.
#include <QByteArray>
#include <QString>

namespace vcfg {

// Writes `bytes` to a temporary file beside `path` and renames it over the
// old one. On failure the old file is left as it was and `error`, when
// given, says why.
bool WriteFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Reads a regular file (or a link to one) of at most 16 MiB whole, as
// host::ReadFileWhole does: a FIFO, a device, a folder, a socket or a larger
// file is refused before anything is read. On failure `bytes` is empty and
// `why`, when given, holds the reason (the file is the caller's to name).
bool ReadFileWhole(const QString& path, QByteArray* bytes, QString* why = nullptr);

} // namespace vcfg
