// vantorctl records against both engines, as a user runs it: a library on
// the test PostgreSQL server and SQLite files, copied back and forth.
#include "configdb/library.h"
#include "configdb/pidtable.h"
#include "configdb/recordset.h"
#include "ctlrun.h"
#include "testing/pgserver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vcfg::db::Column;

using Result = vcfg::test::CtlRun;

class VantorctlRecords : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        server = testsupport::pg::CreateDatabase();
        ASSERT_FALSE(server.isEmpty());
    }
    void TearDown() override { testsupport::pg::DropDatabase(server); }

    Result Run(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VANTOR_DB"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        const Result r = vcfg::test::RunCtl({.program = QStringLiteral(VANTORCTL_EXE),
                                             .args = args,
                                             .env = env,
                                             .workingDirectory = dir.path(),
                                             .timeoutMs = 60000});
        EXPECT_FALSE(r.timedOut);
        return r;
    }

    // Every record's columns but the key, in table order.
    std::vector<std::vector<QString>> Records(const QString& library) {
        vcfg::db::RecordSet r;
        EXPECT_TRUE(r.open(library));
        std::vector<std::vector<QString>> rows;
        for (bool more = r.moveFirst(); more && r.hasCurrent(); more = r.moveNext()) {
            std::vector<QString> row;
            for (const vcfg::db::ColumnInfo& c : vcfg::db::Columns())
                if (c.column != Column::ID) row.push_back(r.field(c.column));
            rows.push_back(row);
        }
        return rows;
    }

    void Add(const QString& library, const std::vector<std::pair<Column, QString>>& fields) {
        vcfg::db::RecordSet r;
        ASSERT_TRUE(r.open(library));
        ASSERT_TRUE(r.addNew());
        for (const auto& [c, v] : fields) r.setField(c, v);
        ASSERT_TRUE(r.update());
    }

    QTemporaryDir dir;
    QString server;
};

TEST_F(VantorctlRecords, CopySqliteToServerAndBackIsEqual) {
    const QString first = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("first.db"));
    const QString back = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("back.db"));
    ASSERT_TRUE(vcfg::db::CreateLibrary(first));
    ASSERT_TRUE(vcfg::db::CreateLibrary(back));
    Add(first, {{Column::Name, "Engine Speed"},
                {Column::Index, "24"},
                {Column::OutputScale, "0.25"},
                {Column::UpdateRate, "-1"},
                {Column::Message, "7DF 02 01 0C"},
                {Column::Comments, "rpm \"x\""}});
    Add(first, {{Column::Name, QStringLiteral("Öltemperatur")}, {Column::DefaultValue, "-2147483648"}});
    Add(first, {{Column::Name, ""}}); // an empty name and no other value
    const auto original = Records(first);
    ASSERT_EQ(original.size(), 3u);

    Result r = Run({"records", "copy", "--from", first, "--to", server});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("3 record(s) added, 0 replaced, 0 skipped"))) << r.err.toStdString();
    EXPECT_EQ(Records(server), original);
    r = Run({"records", "copy", "--from", server, "--to", back});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(Records(back), original);

    // The same names again are skipped, letter case aside, and the target keeps its own.
    Add(first, {{Column::Name, "new one"}});
    r = Run({"records", "copy", "--from", first, "--to", server});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("\"Engine Speed\" is in"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("1 record(s) added, 0 replaced, 3 skipped"))) << r.err.toStdString();
    EXPECT_EQ(Records(server).size(), 4u);

    // With --replace a changed record overwrites the target's.
    {
        vcfg::db::RecordSet lib;
        ASSERT_TRUE(lib.open(first));
        lib.setField(Column::Name, QStringLiteral("ENGINE SPEED"));
        lib.setField(Column::Comments, QStringLiteral("changed"));
        ASSERT_TRUE(lib.update());
    }
    r = Run({"records", "copy", "--from", first, "--to", server, "--replace"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("0 record(s) added, 4 replaced, 0 skipped"))) << r.err.toStdString();
    EXPECT_EQ(Records(server), Records(first));
}

TEST_F(VantorctlRecords, ListReadsTheLibraryFromOptionEnvironmentOrFile) {
    Add(server, {{Column::Name, "On the server"}});
    Result r = Run({"records", "list", "--db", server});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("On the server\n"));
    // From [Database] URL= of VantorConfig.ini when neither --db nor VANTOR_DB is given.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("config/vantor")));
    QFile ini(dir.filePath(QStringLiteral("config/vantor/VantorConfig.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Database]\nURL=" + server.toUtf8() + "\n");
    ini.close();
    r = Run({"records", "list"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("On the server\n"));
}

// A library that cannot be opened is one line on standard error, named
// without its password; libpq's own message may run over several lines
// (a refused connection adds "Is the server running…?" on a line of its own).
TEST_F(VantorctlRecords, AMissingServerDatabaseIsNamedWithoutItsPasswordOnOneLine) {
    QString missing = server;
    missing.replace(QRegularExpression(QStringLiteral("/t_[0-9_]+")), QStringLiteral("/no_such_library"));
    missing.replace(QStringLiteral("//vantor@"), QStringLiteral("//vantor:s3cret@"));
    struct Case {
        const char* name;
        QString url;
        const char* reason; // a part of the driver's message
    };
    const Case cases[] = {
        {"a database the server does not have", missing, "no_such_library"},
        {"a server that refuses the connection",
         QStringLiteral("postgresql://vantor:s3cret@127.0.0.1:1/no_such_library"),
         "Connection refused; Is the server running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Run({"records", "list", "--db", c.url});
        EXPECT_EQ(r.exit, 2);
        EXPECT_TRUE(r.err.startsWith(QLatin1String("vantorctl: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("Could not locate Database: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.reason))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QLatin1String("s3cret"))) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(QLatin1Char('\n'))) << r.err.toStdString();
    }
}

// A library as a reviewable file: one section per record, read back equal.
TEST_F(VantorctlRecords, ExportThenImportIsEqual) {
    Add(server, {{Column::Name, "Engine Speed"},
                 {Column::Index, "24"},
                 {Column::OutputScale, "0.25"},
                 {Column::UpdateRate, "100"},
                 {Column::Options, "3"},
                 {Column::Comments, "rpm \"x\""}});
    Add(server, {{Column::Name, "Idle"}, {Column::UpdateRate, "-1"}, {Column::Timeout, ""}});
    const QString file = dir.filePath(QStringLiteral("library.txt"));
    Result r = Run({"records", "export", file, "--db", server});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QLatin1String("\n[Record \"Engine Speed\"]\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("UpdateRate = 10\n"))) << text.toStdString(); // the rate of 100 ms
    EXPECT_EQ(text.count(QLatin1String("[Record ")), 2);

    const QString copy = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("copy.db"));
    ASSERT_TRUE(vcfg::db::CreateLibrary(copy));
    r = Run({"records", "import", file, "--db", copy});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(Records(copy), Records(server));
    // A device settings file is no library.
    QFile device(dir.filePath(QStringLiteral("device.txt")));
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    device.write("[Output 1]\nLength = 8\n");
    device.close();
    r = Run({"records", "import", device.fileName(), "--db", copy});
    EXPECT_EQ(r.exit, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("[Record \"name\"] sections only"))) << r.err.toStdString();
}

// A record the library refuses: the insert or the update fails on either
// engine, and the line before "could not be written" names the engine's
// reason in its own words, the server's as SQLite's, without the failing
// row's dump and the SQLSTATE.
TEST_F(VantorctlRecords, AFailedWriteNamesTheEnginesReason) {
    const QString sqlite = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("lib.db"));
    ASSERT_TRUE(vcfg::db::CreateLibrary(sqlite));
    for (const QString& library : {server, sqlite}) Add(library, {{Column::Name, "Engine Speed"}});
    // A file made by another program, without the library's rules.
    const QString loose = dir.filePath(QStringLiteral("loose.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("loose"));
        db.setDatabaseName(loose);
        ASSERT_TRUE(db.open());
        QStringList columns;
        for (const vcfg::db::ColumnInfo& c : vcfg::db::Columns())
            columns << QStringLiteral("\"%1\" %2")
                           .arg(QLatin1String(c.name), c.column == Column::ID ? QStringLiteral("INTEGER PRIMARY KEY")
                                                                              : QStringLiteral("TEXT"));
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE \"PID Table\" (%1)").arg(columns.join(QStringLiteral(", ")))));
        ASSERT_TRUE(q.exec(
            QStringLiteral("INSERT INTO \"PID Table\" (Name, Comments) VALUES ('Long', '%1')").arg(QString(70, u'c'))));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("loose"));
    QFile file(dir.filePath(QStringLiteral("long.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Record \"Engine Speed\"]\nComments = \"" + QByteArray(70, 'c') +
               "\"\n[Record \"Long\"]\nComments = \"" + QByteArray(70, 'c') + "\"\n");
    file.close();
    struct Engine {
        const char* name;
        QString library;
        QString reason;
    };
    const Engine engines[] = {
        {"PostgreSQL", server, R"(new row for relation "PID Table" violates check constraint "Comments_length")"},
        {"SQLite", sqlite, "CHECK constraint failed: Comments_length"},
    };
    struct Way {
        const char* name;
        QStringList args; // the library follows
        QString record;
    };
    const Way ways[] = {
        {"import adds", {"records", "import", file.fileName(), "--db"}, "Long"},
        {"import replaces", {"records", "import", file.fileName(), "--replace", "--db"}, "Engine Speed"},
        {"copy adds", {"records", "copy", "--from", QStringLiteral("sqlite:") + loose, "--to"}, "Long"},
    };
    for (const Engine& e : engines) {
        const std::optional<vcfg::db::LibraryUrl> url = vcfg::db::ParseLibraryUrl(e.library);
        ASSERT_TRUE(url);
        const QString shown = vcfg::db::DisplayText(*url);
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(e.name) + ", " + w.name);
            const Result r = Run(w.args + QStringList{e.library});
            EXPECT_EQ(r.exit, 2);
            const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_GE(lines.size(), 2) << r.err.toStdString();
            EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("vantorctl: %1: %2").arg(shown, e.reason))
                << r.err.toStdString();
            EXPECT_EQ(lines.last(),
                      QStringLiteral("vantorctl: \"%1\" could not be written to %2; stopped").arg(w.record, shown));
        }
    }
}

} // namespace
