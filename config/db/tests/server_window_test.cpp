// The parameter table window over either engine: which library it names,
// two technicians saving the same record, records others add, and a server
// database that cannot be found.
#include "configdb/frmdatabase.h"
#include "support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>

namespace {

using namespace testsupport;
using vcfg::state;
using vcfg::db::Column;
using vcfg::db::Engine;
using vcfg::db::frmDataBase;
using vcfg::db::LoadDataBase;

const QString kChanged = QStringLiteral("This record was changed by someone else; it has been reloaded.");

class WindowOnEngine : public DatabaseTest, public ::testing::WithParamInterface<Engine> {
protected:
    // The base SetUp goes first because it makes the temporary directory current. The SQLite
    // library that UseLibrary picks is a relative file name, so it would otherwise land in
    // whatever directory the test program was started from.
    void SetUp() override {
        DatabaseTest::SetUp();
        UseLibrary(GetParam());
    }
};
INSTANTIATE_TEST_SUITE_P(Engines, WindowOnEngine, kEngines, [](const auto& i) { return EngineName(i); });

// The direct update raises "Row Version" along with "Comments", so by the time the window saves,
// the row differs from the one it loaded in both columns.
TEST_P(WindowOnEngine, ASaveOverSomeoneElsesChangeSaysSoAndShowsTheirValues) {
    MakeTable({Named("Oil", {{Column::Comments, "as read"}}), Named("Coolant")}, library);
    frmDataBase& w = LoadDataBase(recordLibrary);
    ASSERT_TRUE(w.usable());
    // Another technician saves the same record meanwhile.
    Exec(library,
         QStringLiteral("UPDATE \"PID Table\" SET \"Comments\" = ?, \"Row Version\" = \"Row Version\" + 1 "
                        "WHERE \"Name\" = ?"),
         {QStringLiteral("theirs"), QStringLiteral("Oil")});
    w.txtFields[19]->setText(QStringLiteral("mine"));
    w.cmdMoveLast->click(); // leaving the record writes it
    EXPECT_EQ(prompts.texts(), QStringList{kChanged});
    // Coolant is the last record, so still seeing Oil shows that the move was given up together
    // with the save.
    EXPECT_EQ(w.txtFields[1]->text(), QStringLiteral("Oil"));
    EXPECT_EQ(w.txtFields[19]->text(), QStringLiteral("theirs"));
    EXPECT_EQ(ReadTable(library).at(0)[Column::Comments].toString(), QStringLiteral("theirs"));
    // The user's next save is made over what was shown.
    w.txtFields[19]->setText(QStringLiteral("mine"));
    w.cmdMoveLast->click();
    // The prompts were not cleared, so a count of one is the earlier message and the second save
    // raised none.
    EXPECT_EQ(prompts.texts().size(), 1);
    EXPECT_EQ(ReadTable(library).at(0)[Column::Comments].toString(), QStringLiteral("mine"));
}

TEST_P(WindowOnEngine, RecordsAddedElsewhereAppearOnRefreshAndInTheNextRecordList) {
    MakeTable({Named("A"), Named("B")}, library);
    frmDataBase& w = LoadDataBase(recordLibrary);
    Exec(library, QStringLiteral("INSERT INTO \"PID Table\" (\"Name\") VALUES (?)"), {QStringLiteral("C")});
    // C went in behind the window's back after loading, so the count can reach 3 only by reading
    // the table again.
    w.cmdRefresh->click();
    EXPECT_EQ(w.records().recordCount(), 3);
    EXPECT_EQ(w.HScroll1->maximum(), 3);
    EXPECT_EQ(w.RecordLabel->text(), QStringLiteral("Record: 1 of 3"));
    Exec(library, QStringLiteral("INSERT INTO \"PID Table\" (\"Name\") VALUES (?)"), {QStringLiteral("D")});
    ASSERT_TRUE(vcfg::db::RebuildRecordList(recordLibrary));
    // D was added after the refresh, so the rebuild has to read the table itself. The list holds
    // two empty entries after the four names.
    EXPECT_EQ(recordLibrary.RecordNames(), (QStringList{"A", "B", "C", "D", "", ""}));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_P(WindowOnEngine, TheWindowNamesTheLibraryNeverItsPassword) {
    MakeTable({Named("A")}, library);
    QString withPassword = library;
    // The SQLite name has no such part and stays as it is, so only the server run carries a
    // password.
    withPassword.replace(QStringLiteral("//vantor@"), QStringLiteral("//vantor:s3cret@"));
    qputenv(vcfg::db::kLibraryVariable, withPassword.toUtf8());
    frmDataBase& w = LoadDataBase(recordLibrary);
    ASSERT_TRUE(w.usable());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("PID Table"));
    const QString expected = GetParam() == Engine::SQLite ? QStringLiteral("sqlite:vantor.db") : library;
    EXPECT_EQ(w.lblLibrary->text(), QStringLiteral("Library: ") + expected);
}

// A plain TEST_F, since only a server library has a database name to look up.
TEST_F(DatabaseTest, AServerDatabaseThatCannotBeFoundSaysWhyOnASecondLine) {
    UseLibrary(Engine::PostgreSQL);
    QString missing = library;
    // Only the database name is swapped, so host and user still lead to the running server.
    // TearDown drops the real database by the name kept in serverDatabase.
    missing.replace(QRegularExpression(QStringLiteral("/t_[0-9_]+")), QStringLiteral("/no_such_library"));
    qputenv(vcfg::db::kLibraryVariable, missing.toUtf8());
    frmDataBase& w = LoadDataBase(recordLibrary);
    EXPECT_FALSE(w.usable());
    EXPECT_TRUE(recordLibrary.DatabaseSaveBlocked);
    ASSERT_EQ(prompts.texts().size(), 1);
    const QStringList lines = prompts.texts().at(0).split(QLatin1Char('\n'));
    // The server's own message may run over several lines, so two is the minimum.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("Could not locate Database"));
    EXPECT_TRUE(lines.at(1).contains(QLatin1String("no_such_library"))) << lines.at(1).toStdString();
}

} // namespace
