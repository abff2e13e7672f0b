#pragma once
// Files the configurator writes for the user are written whole or not at all.
#include <QByteArray>
#include <QString>

namespace vcfg {

// Writes `bytes` to a temporary file beside `path` and renames it over the
// old one. On failure the old file is left as it was and `error`, when
// given, says why.
bool WriteFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace vcfg
