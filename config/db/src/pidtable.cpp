#include "configdb/pidtable.h"

#include "recordset_p.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>

#include <atomic>

namespace vcfg::db {

namespace {

constexpr ColumnKind KindOf(const ChannelField& f) {
    switch (f.kind) {
    case FieldKind::Text: return ColumnKind::Text;
    case FieldKind::Scale: return ColumnKind::Scale;
    case FieldKind::Real: return ColumnKind::Whole16; // the period
    case FieldKind::Whole: break;
    }
    return ColumnKind::Whole32;
}

} // namespace

const std::array<ColumnInfo, kColumnCount>& Columns() {
    static const std::array<ColumnInfo, kColumnCount> columns = [] {
        std::array<ColumnInfo, kColumnCount> c{};
        c[0] = {Column::ID, "ID", ColumnKind::Key};
        for (int p = 1; p < kColumnCount; ++p) {
            const ChannelField& f = *FieldOfColumn(p); // every place has its setting (channelfield.cpp)
            c[p] = {static_cast<Column>(p), f.column, KindOf(f)};
        }
        return c;
    }();
    return columns;
}

const ColumnInfo& Info(Column c) { return Columns()[static_cast<int>(c)]; }

namespace detail {

QString Quoted(const char* name) { return QLatin1Char('"') + QString::fromLatin1(name) + QLatin1Char('"'); }

QString OpenUri(const QString& path, bool create) {
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) +
           (create ? QStringLiteral("?mode=rwc") : QStringLiteral("?mode=rw"));
}

namespace {

int SqliteErrorOf(const QSqlError& error, bool opening, const QString& path) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (opening) return QFileInfo::exists(path) ? engine::CannotOpen : engine::FileNotFound;
    if (!ok) return engine::Other;
    switch (code) {
    case 2067: // SQLITE_CONSTRAINT_UNIQUE
    case 1555: // SQLITE_CONSTRAINT_PRIMARYKEY
        return engine::DuplicateValue;
    case 275: // SQLITE_CONSTRAINT_CHECK: the column checks below name their kind
        return error.databaseText().contains(QLatin1String("_length")) ? engine::FieldTooSmall : engine::InvalidValue;
    case 1299: // SQLITE_CONSTRAINT_NOTNULL
    case 20:   // SQLITE_MISMATCH
        return engine::InvalidValue;
    case 1: // SQLITE_ERROR: a missing table reads "no such table"
        return error.databaseText().contains(QLatin1String("no such table")) ? engine::TableNotFound : engine::Other;
    default: break;
    }
    // The extended codes carry their primary code in the low byte.
    switch (code & 0xff) {
    case 5: // SQLITE_BUSY: still locked after the busy time-out
    case 6: // SQLITE_LOCKED
        return engine::Busy;
    case 8: // SQLITE_READONLY
        return engine::ReadOnly;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return engine::NotADatabase;
    case 14: // SQLITE_CANTOPEN
        return engine::CannotOpen;
    default: return engine::Other;
    }
}

int PostgresErrorOf(const QSqlError& error) {
    const QString state = error.nativeErrorCode();
    const QString text = error.databaseText();
    if (state.isEmpty()) {
        // A connection that failed carries no SQLSTATE, only the client's
        // message: a refused login is a permission, anything else (no
        // server, no such database, the connection lost) means the library
        // cannot be found.
        if (text.contains(QLatin1String("role \"")) && text.contains(QLatin1String("does not exist")))
            return engine::PermissionDenied;
        for (const char* refusal :
             {"authentication failed", "no pg_hba.conf entry", "permission denied", "no password supplied"})
            if (text.contains(QLatin1String(refusal))) return engine::PermissionDenied;
        return engine::FileNotFound;
    }
    if (state == u"23505") return engine::DuplicateValue; // unique_violation
    if (state == u"23514")                                // check_violation: the constraint's name carries its kind
        return text.contains(QLatin1String("_length")) ? engine::FieldTooSmall : engine::InvalidValue;
    if (state == u"22001") return engine::FieldTooSmall;                           // string_data_right_truncation
    if (state == u"23502" || state.startsWith(u"22")) return engine::InvalidValue; // not null, data exceptions
    if (state == u"42P01") return engine::TableNotFound;
    if (state == u"42501" || state.startsWith(u"28")) return engine::PermissionDenied;
    if (state == u"25006") return engine::ReadOnly; // read_only_sql_transaction (a standby, a read-only user)
    // Serialization failure, deadlock, lock not available, lock time-out.
    if (state == u"40001" || state == u"40P01" || state == u"55P03" || state == u"57014") return engine::Busy;
    // No such database; the connection lost or refused; the server going down.
    if (state == u"3D000" || state.startsWith(u"08") || state.startsWith(u"57P")) return engine::FileNotFound;
    return engine::Other;
}

} // namespace

int EngineErrorOf(const QSqlError& error, Engine engine, bool opening, const QString& path) {
    return engine == Engine::SQLite ? SqliteErrorOf(error, opening, path) : PostgresErrorOf(error);
}

QSqlDatabase Connect(const LibraryUrl& url, const QString& name, bool create) {
    if (url.engine == Engine::SQLite) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Read-write through a URI without the create mode: a missing file
        // is reported, never made.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=2000"));
        db.setDatabaseName(OpenUri(url.path, create));
        db.open();
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setDatabaseName(url.database);
    if (!url.host.isEmpty()) db.setHostName(url.host);
    if (url.port > 0) db.setPort(url.port);
    if (!url.user.isEmpty()) db.setUserName(url.user);
    // Without a password the client looks in PGPASSWORD and ~/.pgpass.
    if (!url.password.isEmpty()) db.setPassword(url.password);
    QString options = QStringLiteral("connect_timeout=10;application_name=vantor");
    if (!url.sslmode.isEmpty()) options += QStringLiteral(";sslmode=") + url.sslmode;
    db.setConnectOptions(options);
    if (db.open()) {
        // As SQLite's busy time-out: a record another session holds locked
        // is waited for this long, then reported as busy.
        QSqlQuery(db).exec(QStringLiteral("SET lock_timeout = '2s'"));
    }
    return db;
}

bool CreatePostgresTable(QSqlDatabase& db, QString* why) {
    QStringList defs;
    for (const ColumnInfo& c : Columns()) {
        const QString q = Quoted(c.name);
        const QString n = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_'));
        switch (c.kind) {
        case ColumnKind::Key:
            defs << q + QStringLiteral(" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
            break;
        case ColumnKind::Text:
        case ColumnKind::Scale:
            defs << q + QStringLiteral(" text%1 CONSTRAINT \"%2_length\" CHECK (char_length(%3) <= %4)")
                            .arg(c.column == Column::Name ? QStringLiteral(" NOT NULL") : QString(), n, q)
                            .arg(kTextLimit);
            break;
        case ColumnKind::Whole32: defs << q + QStringLiteral(" integer"); break;
        case ColumnKind::Whole16:
            defs
                << q + QStringLiteral(" integer CONSTRAINT \"%1_whole\" CHECK (%2 BETWEEN -32768 AND 32767)").arg(n, q);
            break;
        }
    }
    defs << Quoted(kVersionColumn) + QStringLiteral(" integer NOT NULL DEFAULT 1");
    // One transaction: the table and its name index appear together.
    if (!db.transaction()) {
        if (why) *why = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    const bool ok =
        q.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(Quoted(kTableName), defs.join(QStringLiteral(", ")))) &&
        // Names are unique without regard to letter case, as on SQLite.
        q.exec(QStringLiteral("CREATE UNIQUE INDEX \"PID Table_Name_unique\" ON %1 (lower(%2))")
                   .arg(Quoted(kTableName), Quoted("Name")));
    if (!ok) {
        if (why) *why = q.lastError().text();
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        if (why) *why = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace detail

namespace {

// The CHECK constraints make the engine itself refuse what the table must
// not hold, whoever writes to the file. Constraint names carry their kind,
// which the engine repeats in its message.
QString ColumnDefinition(const ColumnInfo& c) {
    const QString q = detail::Quoted(c.name);
    const QString n = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_'));
    switch (c.kind) {
    case ColumnKind::Key: return q + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    case ColumnKind::Text:
    case ColumnKind::Scale: { // the program checks scales before it writes them
        QString def = q + QStringLiteral(" TEXT");
        // Names are unique without regard to letter case, as the record
        // list and its duplicate check treat them.
        if (c.column == Column::Name) def += QStringLiteral(" NOT NULL UNIQUE COLLATE NOCASE");
        return def + QStringLiteral(
                         " CONSTRAINT \"%1_length\" CHECK (%2 IS NULL OR (typeof(%2) = 'text' AND length(%2) <= %3))")
                         .arg(n, q)
                         .arg(kTextLimit);
    }
    case ColumnKind::Whole32:
    case ColumnKind::Whole16: {
        const bool w16 = c.kind == ColumnKind::Whole16;
        return q + QStringLiteral(" INTEGER CONSTRAINT \"%1_whole\" CHECK (%2 IS NULL OR (typeof(%2) = 'integer' AND "
                                  "%2 BETWEEN %3 AND %4))")
                       .arg(n, q)
                       .arg(w16 ? -32768 : -2147483648LL)
                       .arg(w16 ? 32767 : 2147483647LL);
    }
    }
    return q;
}

} // namespace

bool CreateDatabase(const QString& path, QString* error) {
    auto failWith = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Claim the name first: an existing file is never opened, let alone
    // changed, and two creators cannot both succeed.
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return failWith(QFileInfo::exists(path)
                                ? QStringLiteral("%1 already exists").arg(path)
                                : QStringLiteral("cannot create %1: %2").arg(path, f.errorString()));
    }
    static std::atomic<int> serial{0};
    const QString conn = QStringLiteral("vantor-create-%1").arg(serial++);
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        db.setDatabaseName(detail::OpenUri(path));
        if (!db.open()) {
            why = db.lastError().text();
        } else {
            QStringList defs;
            for (const ColumnInfo& c : Columns()) defs << ColumnDefinition(c);
            defs << detail::Quoted(kVersionColumn) + QStringLiteral(" INTEGER NOT NULL DEFAULT 1");
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                            .arg(detail::Quoted(kTableName), defs.join(QStringLiteral(", ")))))
                why = q.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(conn);
    if (!why.isEmpty()) {
        QFile::remove(path);
        return failWith(QStringLiteral("cannot create the table in %1: %2").arg(path, why));
    }
    return true;
}

bool CreateLibrary(const QString& url, QString* error) {
    const std::optional<LibraryUrl> parsed = ParseLibraryUrl(url, error);
    if (!parsed) return false;
    if (parsed->engine == Engine::SQLite) return CreateDatabase(parsed->path, error);
    static std::atomic<int> serial{0};
    const QString conn = QStringLiteral("vantor-create-pg-%1").arg(serial++);
    QString why;
    {
        QSqlDatabase db = detail::Connect(*parsed, conn);
        if (!db.isOpen()) why = db.lastError().text();
        else detail::CreatePostgresTable(db, &why);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    if (why.isEmpty()) return true;
    if (error) *error = QStringLiteral("cannot create the table in %1: %2").arg(DisplayText(*parsed), why);
    return false;
}

} // namespace vcfg::db
