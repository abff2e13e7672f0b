#include "configcore/savefile.h"

#include "host/wholefile.h"

#include <QFile>
#include <QSaveFile>

namespace vcfg {

bool WriteFileWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    // flush() first: commit() does not notice when the last flush of its
    // buffer fails (a full disk) and would rename a short file over the old.
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush() && f.commit();
    if (!ok && error) *error = f.errorString();
    return ok;
}

bool ReadFileWhole(const QString& path, QByteArray* bytes, QString* why) {
    std::string data, reason;
    const bool ok = host::ReadFileWhole(QFile::encodeName(path).toStdString(), data, &reason);
    *bytes = ok ? QByteArray(data.data(), static_cast<qsizetype>(data.size())) : QByteArray();
    if (!ok && why) *why = QString::fromLocal8Bit(reason.c_str());
    return ok;
}

} // namespace vcfg
