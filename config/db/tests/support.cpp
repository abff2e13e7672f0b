#include "support.h"

#include "configdb/frmdatabase.h"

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
QString Q(const char* name) { return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"'); }

template <typename F>
void WithDb(const QString& file, F f) {
    const QString conn = QStringLiteral("test-direct");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        f(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}
} // namespace

Record Named(const QString& name, Record more) {
    more[Column::Name] = name;
    return more;
}

void MakeTable(const std::vector<Record>& records, const QString& file) {
    QString why;
    ASSERT_TRUE(vcfg::db::CreateDatabase(file, &why)) << why.toStdString();
    WithDb(file, [&](QSqlDatabase& db) {
        for (const Record& r : records) {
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

std::vector<Record> ReadTable(const QString& file) {
    std::vector<Record> rows;
    WithDb(file, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM \"PID Table\" ORDER BY \"ID\"")));
        while (q.next()) {
            Record r;
            for (const vcfg::db::ColumnInfo& c : vcfg::db::Columns()) r[c.column] = q.value(QLatin1String(c.name));
            rows.push_back(r);
        }
    });
    return rows;
}

std::vector<QString> TableNames(const QString& file) {
    std::vector<QString> names;
    for (const Record& r : ReadTable(file)) names.push_back(r.value(Column::Name).toString());
    return names;
}

QStringList DataErrorLabels(const prompt::ScriptedPrompter::Shown& shown) {
    // The box's labels in child order: the banner, then Label1 to Label4.
    return shown.labels.mid(shown.labels.size() - 4);
}

void UnloadWindows() {
    vcfg::db::UnloadDataBase();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void DatabaseTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    previousDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    vcfg::resetState();
    vcfg::state().QZ5Parser1 = &parser;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void DatabaseTest::TearDown() {
    UnloadWindows();
    vcfg::state().QZ5Parser1 = nullptr;
    vcfg::resetState();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QDir::setCurrent(previousDir);
}

void DatabaseTest::UseCommaLocale() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    vcfg::state().DecimalIsDot = false;
}

} // namespace testsupport
