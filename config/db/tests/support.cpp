/*
 * Lets the database tests fill, change and read a library's "PID Table" directly, without the
 * windows under test. MakeTable, ReadTable and Exec all work through WithDb, which opens a
 * separate connection for the one call. DatabaseTest moves the process into a temporary directory
 * and sets the locale, and UseLibrary then chooses the engine and, for a server, publishes the
 * library through the environment. These settings belong to the whole process, so TearDown has to
 * put them back before the next test.
 */
#include "support.h"

#include "configdb/frmdatabase.h"
#include "testing/pgserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace testsupport {

using vcfg::db::Column;

namespace {
// Quoting lets a column name with a space, such as Row Version, stand as one SQL identifier.
QString Q(const char* name) { return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"'); }

template <typename F>
void WithDb(const QString& library, F f) {
    // One fixed name serves all calls, so f must not call back into WithDb: adding a connection
    // under a name in use replaces the open one.
    const QString conn = QStringLiteral("test-direct");
    const std::optional<vcfg::db::LibraryUrl> url = vcfg::db::ParseLibraryUrl(library);
    ASSERT_TRUE(url) << library.toStdString();
    {
        // The handle lives in an inner block because Qt wants every copy gone before
        // removeDatabase. A failed ASSERT inside f leaves only f, so closing and removal still
        // follow.
        QSqlDatabase db;
        if (url->engine == vcfg::db::Engine::SQLite) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            db.setDatabaseName(url->path);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
            db.setHostName(url->host);
            db.setUserName(url->user);
            db.setDatabaseName(url->database);
        }
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        f(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}
} // namespace

// The name is set last and wins over a Name already present in the other values.
Record Named(const QString& name, Record more) {
    more[Column::Name] = name;
    return more;
}

void MakeTable(const std::vector<Record>& records, const QString& library) {
    QString why;
    ASSERT_TRUE(vcfg::db::CreateLibrary(library, &why)) << why.toStdString();
    WithDb(library, [&](QSqlDatabase& db) {
        for (const Record& r : records) {
            // Names, marks and bound values all follow the record's own order, which keeps them
            // paired: a record with Name and Comments gives two names and "?,?". Columns left out
            // take the table's defaults, and a record needs at least one column to form a valid
            // statement.
            QStringList names, marks;
            for (auto it = r.begin(); it != r.end(); ++it) {
                names << Q(vcfg::db::Info(it.key()).name);
                marks << QStringLiteral("?");
            }
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("INSERT INTO \"PID Table\" (%1) VALUES (%2)").arg(names.join(','), marks.join(',')));
            for (const QVariant& v : r) q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    });
}

std::vector<Record> ReadTable(const QString& library) {
    std::vector<Record> rows;
    WithDb(library, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // Ordering by ID gives a fixed row order, which tests rely on when they take the first or
        // last row.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM \"PID Table\" ORDER BY \"ID\"")));
        while (q.next()) {
            Record r;
            // Values are fetched by column name, so the order of columns in the table does not
            // matter.
            for (const vcfg::db::ColumnInfo& c : vcfg::db::Columns()) r[c.column] = q.value(QLatin1String(c.name));
            rows.push_back(r);
        }
    });
    return rows;
}

// Values are bound by position, the first to the first question mark.
void Exec(const QString& library, const QString& statement, const QVariantList& values) {
    WithDb(library, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (values.isEmpty()) { // statements such as CREATE ROLE cannot be prepared
            ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
            return;
        }
        q.prepare(statement);
        for (const QVariant& v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    });
}

std::string EngineName(vcfg::db::Engine engine) { return engine == vcfg::db::Engine::SQLite ? "SQLite" : "PostgreSQL"; }
std::string EngineName(const ::testing::TestParamInfo<vcfg::db::Engine>& info) { return EngineName(info.param); }

std::vector<QString> TableNames(const QString& library) {
    std::vector<QString> names;
    for (const Record& r : ReadTable(library)) names.push_back(r.value(Column::Name).toString());
    return names;
}

QStringList DataErrorLabels(const prompt::ScriptedPrompter::Shown& shown) {
    // The box's labels in child order: the banner, then Label1 to Label4.
    return shown.labels.mid(shown.labels.size() - 4);
}

void UnloadWindows() {
    vcfg::db::UnloadDataBase();
    // Carries out deletions postponed with deleteLater now, as no event loop runs between tests to
    // do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void DatabaseTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // Must be read before the change of directory below, or TearDown would return to the temporary
    // one.
    previousDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    savedDecimalIsDot = vcfg::state().DecimalIsDot;
    device.setControl(&parser);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void DatabaseTest::UseLibrary(vcfg::db::Engine engine) {
    if (engine == vcfg::db::Engine::SQLite) {
        library = QStringLiteral("vantor.db");
        // Leaves before the environment variable is set, so the windows find the SQLite library by
        // their own default.
        return;
    }
    serverDatabase = testsupport::pg::CreateDatabase();
    ASSERT_FALSE(serverDatabase.isEmpty());
    library = serverDatabase;
    // The windows find the library as the program does.
    qputenv(vcfg::db::kLibraryVariable, library.toUtf8());
}

void DatabaseTest::TearDown() {
    // Windows go first: PostgreSQL refuses to drop a database while another session is connected
    // to it.
    UnloadWindows();
    qunsetenv(vcfg::db::kLibraryVariable);
    testsupport::pg::DropDatabase(serverDatabase);
    device.setControl(nullptr);
    vcfg::state().DecimalIsDot = savedDecimalIsDot; // UseCommaLocale's
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QDir::setCurrent(previousDir);
}

// Both settings change together, so that a quarter is written 0,25 by Qt and by the program's own
// state. Call it after SetUp, which sets the default locale to US English.
void DatabaseTest::UseCommaLocale() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    vcfg::state().DecimalIsDot = false;
}

} // namespace testsupport
