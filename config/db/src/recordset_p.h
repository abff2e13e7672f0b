#pragma once
// Internals shared by the data layer's sources.
#include <QSqlError>
#include <QString>

namespace vcfg::db::detail {

// The one place where the engine's result codes become the error numbers of
// pidtable.h. opening: the error came from opening the file at path.
int EngineErrorOf(const QSqlError& error, bool opening = false, const QString& path = {});

// "file:<path>?mode=rw": opening through this URI never creates the file.
QString OpenUri(const QString& path, bool create = false);

// A column or table name quoted for SQL text (names are fixed, never input).
QString Quoted(const char* name);

} // namespace vcfg::db::detail
