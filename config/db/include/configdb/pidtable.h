#pragma once
// The parameter table "PID Table" of the parameter library: its columns, the
// engine error numbers the windows react to, and creating a new library.
// The columns, their names and kinds come from the settings table
// (channelfield.h); the enum below only names their places.
#include "configcore/channelfield.h"

#include <QString>

#include <array>

namespace vcfg::db {

inline constexpr char kTableName[] = "PID Table";
inline constexpr char kDefaultFile[] = "vantor.db"; // in the working directory
inline constexpr int kTextLimit = 50;               // characters of a text column

// Columns in the table's order, as ChannelField::columnPosition gives it.
enum class Column : int {
    ID,
    Name,
    Comments,
    Index,
    Length,
    Filter,
    StorageType,
    Message,
    UpdateRate,
    Timeout,
    DisplayOffset,
    DisplayScale,
    OutputOffset,
    OutputScale,
    DefaultValue,
    SourceChannel,
    Options,
    OutputType,
    OutputMode,
};
inline constexpr int kColumnCount = ColumnCount();
static_assert(static_cast<int>(Column::OutputMode) + 1 == kColumnCount, "a place for every column");

// Beside the columns above: a number every write of a record raises, so a
// save of a record someone else changed since it was read is refused.
// Files made before it existed lack it; their records are then only
// guarded against having been deleted.
inline constexpr char kVersionColumn[] = "Row Version";

enum class ColumnKind {
    Key,     // assigned by the database, never written by the program
    Text,    // at most kTextLimit characters, stored as typed
    Scale,   // a Text holding a decimal number with "." as the separator, or empty
    Whole32, // signed 32-bit whole number, or empty
    Whole16, // signed 16-bit whole number, or empty (the update period)
};

struct ColumnInfo {
    Column column;
    const char* name; // the column's name in the table
    ColumnKind kind;
};

const std::array<ColumnInfo, kColumnCount>& Columns();
const ColumnInfo& Info(Column c);
// The column a setting is kept in (shared by the auxiliary value and Options).
constexpr Column ColumnOf(const ChannelField& field) { return static_cast<Column>(field.columnPosition); }

// Error numbers of the database engine as the windows see them.
namespace engine {
inline constexpr int NoCurrentRecord = 3021;
inline constexpr int DuplicateValue = 3022; // a second equal value in a unique column
inline constexpr int FileNotFound = 3024;   // the database file does not exist
inline constexpr int CannotOpen = 3051;     // exists but cannot be opened (permissions, locked)
inline constexpr int TableNotFound = 3078;
inline constexpr int FieldTooSmall = 3163; // a text longer than its column allows
inline constexpr int InvalidValue = 3421;  // a value of the wrong kind (letters in a number)
inline constexpr int ReadOnly = 3027;      // the file or its folder may not be written
inline constexpr int Busy = 3260;          // another program holds the file locked for writing
inline constexpr int NotADatabase = 3343;  // the file is no database, or a damaged one
inline constexpr int Other = 3146;         // anything else the engine refused
inline constexpr int PermissionDenied = 3033; // the server refused this user
inline constexpr int InvalidLocation = 3044;  // the library's URL cannot be read
inline constexpr int ChangedElsewhere = 3197; // the record was changed or deleted since it was read
} // namespace engine

// Creates a new database file at path holding the empty table. Never touches
// an existing file: fails when path exists. On failure returns false and,
// when error is given, says why.
bool CreateDatabase(const QString& path, QString* error = nullptr);

// Creates the library a URL names (library.h): an SQLite file as
// CreateDatabase does; on PostgreSQL the table in the existing database,
// failing when the table exists. The password is never part of the error.
bool CreateLibrary(const QString& url, QString* error = nullptr);

} // namespace vcfg::db
