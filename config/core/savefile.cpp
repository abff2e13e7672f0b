#include "savefile.h"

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

} // namespace vcfg
