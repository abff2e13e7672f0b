#pragma once
// Internals shared by the data layer's sources.
#include "configdb/library.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace vcfg::db::detail {

// The one place where the engine's result codes (SQLite's numbers,
// PostgreSQL's SQLSTATEs) become the error numbers of pidtable.h. opening:
// the error came from opening the library (for SQLite the file at path).
int EngineErrorOf(const QSqlError& error, Engine engine, bool opening = false, const QString& path = {});

// "file:<path>?mode=rw": opening through this URI never creates the file.
QString OpenUri(const QString& path, bool create = false);

// A column or table name quoted for SQL text (names are fixed, never input).
QString Quoted(const char* name);

// Adds connection `name` for the library and opens it (an SQLite file only
// when it exists, unless create). Check isOpen() and lastError().
QSqlDatabase Connect(const LibraryUrl& url, const QString& name, bool create = false);

// Creates the table (and its case-blind unique index on "Name") in an open
// PostgreSQL database; false with the server's reason.
bool CreatePostgresTable(QSqlDatabase& db, QString* why);

} // namespace vcfg::db::detail
