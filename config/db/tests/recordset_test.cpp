// The data layer on both engines (a real SQLite file, a real PostgreSQL
// server): opening, table order and moves, the validate / write / error
// sequence, what the engine refuses, and two programs editing one library.
#include "configdb/recordset.h"
#include "support.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <tuple>

namespace {

using namespace testsupport;
using vcfg::db::Column;
using vcfg::db::RecordSet;
namespace engine = vcfg::db::engine;
namespace action = vcfg::db::action;

using vcfg::db::Engine;

// Records the events of a record set in order: "V<n>", "R", "E<n>".
void Watch(RecordSet& r, QStringList& events) {
    QObject::connect(&r, &RecordSet::validate, [&events](int a) { events << QStringLiteral("V%1").arg(a); });
    QObject::connect(&r, &RecordSet::reposition, [&events] { events << QStringLiteral("R"); });
    QObject::connect(&r, &RecordSet::error,
                     [&events](int e, const QString&) { events << QStringLiteral("E%1").arg(e); });
}

Engine EngineOf(Engine e) { return e; }
template <typename T>
Engine EngineOf(const std::tuple<Engine, T>& p) {
    return std::get<0>(p);
}

// The suite runs once per engine: the parameter (or its first part) names it.
template <typename Param>
class LibraryTest : public DatabaseTest, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        UseLibrary(EngineOf(this->GetParam()));
    }
    void Watch(RecordSet& r) { ::Watch(r, events); }
    QStringList events;
};

class RecordSetTest : public LibraryTest<Engine> {};
INSTANTIATE_TEST_SUITE_P(Engines, RecordSetTest, kEngines, [](const auto& i) { return EngineName(i); });

class SqliteFileTest : public DatabaseTest {
protected:
    void Watch(RecordSet& r) { ::Watch(r, events); }
    QStringList events;
};

TEST_F(SqliteFileTest, OpeningAMissingFileReportsItAndNeverCreatesIt) {
    RecordSet r;
    Watch(r);
    EXPECT_FALSE(r.open(library));
    EXPECT_EQ(events, QStringList{QStringLiteral("E%1").arg(engine::FileNotFound)});
    EXPECT_FALSE(r.isOpen());
    EXPECT_FALSE(QFile::exists(QStringLiteral("vantor.db")));
    // Nothing to move on.
    EXPECT_FALSE(r.moveFirst());
    EXPECT_EQ(r.absolutePosition(), -1);
}

TEST_F(SqliteFileTest, AFileWithoutTheTableIsAnotherError) {
    QFile f(QStringLiteral("vantor.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // an empty file is an empty database
    f.close();
    RecordSet r;
    Watch(r);
    EXPECT_FALSE(r.open(library));
    EXPECT_EQ(events, QStringList{QStringLiteral("E%1").arg(engine::TableNotFound)});
}

TEST_P(RecordSetTest, MovesFollowTableOrder) {
    MakeTable({Named("A"), Named("B"), Named("C")}, library);
    RecordSet r;
    ASSERT_TRUE(r.open(library));
    EXPECT_EQ(r.recordCount(), 3);
    EXPECT_EQ(r.absolutePosition(), 0);
    EXPECT_EQ(r.field(Column::Name), QStringLiteral("A"));

    EXPECT_TRUE(r.moveLast());
    EXPECT_EQ(r.field(Column::Name), QStringLiteral("C"));
    EXPECT_TRUE(r.moveNext()); // past the last: end of table, no current record
    EXPECT_TRUE(r.eof());
    EXPECT_EQ(r.absolutePosition(), -1);
    EXPECT_FALSE(r.moveNext());
    EXPECT_TRUE(r.movePrevious());
    EXPECT_EQ(r.field(Column::Name), QStringLiteral("C"));

    EXPECT_TRUE(r.moveFirst());
    EXPECT_TRUE(r.movePrevious());
    EXPECT_TRUE(r.bof());
    EXPECT_TRUE(r.moveNext());
    EXPECT_EQ(r.absolutePosition(), 0);

    EXPECT_TRUE(r.move(2));
    EXPECT_EQ(r.field(Column::Name), QStringLiteral("C"));
    EXPECT_TRUE(r.setAbsolutePosition(1));
    EXPECT_EQ(r.field(Column::Name), QStringLiteral("B"));
    EXPECT_FALSE(r.setAbsolutePosition(3));

    const auto mark = r.bookmark();
    ASSERT_TRUE(mark);
    r.moveFirst();
    EXPECT_TRUE(r.gotoBookmark(*mark));
    EXPECT_EQ(r.field(Column::Name), QStringLiteral("B"));

    const std::vector<QString> names = r.columnTexts(Column::Name);
    EXPECT_EQ(names, (std::vector<QString>{"A", "B", "C"}));
}

TEST_P(RecordSetTest, FieldsShowColumnsAsTextAndEmptyForNoValue) {
    MakeTable({Named("A", {{Column::Index, 24}, {Column::OutputScale, "0.25"}})}, library);
    RecordSet r;
    ASSERT_TRUE(r.open(library));
    EXPECT_EQ(r.field(Column::Index), QStringLiteral("24"));
    EXPECT_EQ(r.field(Column::OutputScale), QStringLiteral("0.25"));
    EXPECT_EQ(r.field(Column::Length), QString(""));
    EXPECT_FALSE(r.field(Column::ID).isEmpty());
}

TEST_P(RecordSetTest, LeavingAChangedRecordValidatesThenWrites) {
    MakeTable({Named("A", {{Column::OutputScale, "1"}}), Named("B")}, library);
    RecordSet r;
    ASSERT_TRUE(r.open(library));
    Watch(r);
    // A handler of the write step may still correct a field.
    QObject::connect(&r, &RecordSet::validate, [&](int a) {
        if (a == action::WriteRecord) r.setField(Column::OutputScale, QStringLiteral("0.5"));
    });
    r.setField(Column::OutputScale, QStringLiteral("0,5"));
    ASSERT_TRUE(r.moveNext());
    EXPECT_EQ(events, (QStringList{"V3", "V29", "R"}));
    EXPECT_EQ(ReadTable(library)[0][Column::OutputScale].toString(), QStringLiteral("0.5"));

    // An unchanged record is left without the write step.
    events.clear();
    r.moveFirst();
    EXPECT_EQ(events, (QStringList{"V1", "R"}));
}

struct RefusalCase {
    const char* name;
    Column column;
    const char* text;
    int error;
};

class Refusals : public LibraryTest<std::tuple<Engine, RefusalCase>> {};

TEST_P(Refusals, EngineRefusesAndNothingIsLost) {
    const RefusalCase& c = std::get<1>(GetParam());
    MakeTable({Named("A", {{Column::Index, 8}}), Named("B", {{Column::Index, 9}})}, library);
    const std::vector<Record> before = ReadTable(library);
    RecordSet r;
    ASSERT_TRUE(r.open(library));
    Watch(r);
    r.setField(c.column, QString::fromUtf8(c.text));
    EXPECT_FALSE(r.moveNext());
    EXPECT_TRUE(events.contains(QStringLiteral("E%1").arg(c.error))) << events.join(' ').toStdString();
    // The move did not happen and the typed text is still there to correct.
    EXPECT_EQ(r.absolutePosition(), 0);
    EXPECT_EQ(r.field(c.column), QString::fromUtf8(c.text));
    EXPECT_EQ(ReadTable(library), before);
    // Dropping the change lets the user go on.
    r.cancelUpdate();
    EXPECT_TRUE(r.moveNext());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Columns, Refusals,
    ::testing::Combine(kEngines, ::testing::Values(
        RefusalCase{"letters_in_whole_number", Column::Index, "abc", engine::InvalidValue},
        RefusalCase{"decimal_in_whole_number", Column::OutputOffset, "1.5", engine::InvalidValue},
        RefusalCase{"beyond_32_bits", Column::Timeout, "2147483648", engine::InvalidValue},
        RefusalCase{"period_beyond_16_bits", Column::UpdateRate, "40000", engine::InvalidValue},
        RefusalCase{"text_of_51_characters", Column::Comments, "123456789012345678901234567890123456789012345678901",
                    engine::FieldTooSmall},
        RefusalCase{"duplicate_name", Column::Name, "B", engine::DuplicateValue},
        RefusalCase{"duplicate_name_other_case", Column::Name, "b", engine::DuplicateValue})),
    [](const auto& i) { return EngineName(std::get<0>(i.param)) + "_" + std::get<1>(i.param).name; });
// clang-format on

TEST_P(RecordSetTest, ValuesAreBoundNeverSpliced) {
    MakeTable({Named("A")}, library);
    RecordSet r;
    ASSERT_TRUE(r.open(library));
    const QString hostile = QStringLiteral("x'); DROP TABLE \"PID Table\"; --");
    r.setField(Column::Comments, hostile);
    ASSERT_TRUE(r.update());
    EXPECT_FALSE(r.findFirst(Column::Name, QStringLiteral("A' OR '1'='1")));
    EXPECT_EQ(ReadTable(library).at(0)[Column::Comments].toString(), hostile);
}

TEST_P(RecordSetTest, AddNewAppendsAndReturnsToThePreviousRecord) {
    MakeTable({Named("A"), Named("B")}, library);
    RecordSet r;
    ASSERT_TRUE(r.open(library));
    r.moveFirst();
    ASSERT_TRUE(r.addNew());
    EXPECT_TRUE(r.isNewRecord());
    EXPECT_EQ(r.absolutePosition(), -1);
    r.setField(Column::Name, QStringLiteral("N"));
    r.setField(Column::Index, QStringLiteral("16"));
    ASSERT_TRUE(r.update());
    EXPECT_EQ(r.field(Column::Name), QStringLiteral("A"));
    EXPECT_EQ(r.recordCount(), 3);
    r.moveLast();
    EXPECT_EQ(r.field(Column::Name), QStringLiteral("N"));
    EXPECT_EQ(ReadTable(library).back()[Column::Index].toInt(), 16);

    // A new record left untouched is dropped.
    r.addNew();
    r.moveFirst();
    EXPECT_EQ(r.recordCount(), 3);
    EXPECT_EQ(TableNames(library).size(), 3u);
}

TEST_P(RecordSetTest, AfterDeleteTheNextMoveFindsTheFollower) {
    MakeTable({Named("A"), Named("B"), Named("C")}, library);
    RecordSet r;
    ASSERT_TRUE(r.open(library));
    r.setAbsolutePosition(1);
    ASSERT_TRUE(r.deleteRecord());
    EXPECT_EQ(r.absolutePosition(), -1);
    EXPECT_FALSE(r.eof());
    ASSERT_TRUE(r.moveNext());
    EXPECT_EQ(r.field(Column::Name), QStringLiteral("C"));
    EXPECT_EQ(TableNames(library), (std::vector<QString>{"A", "C"}));

    r.moveFirst();
    ASSERT_TRUE(r.deleteRecord());
    ASSERT_TRUE(r.movePrevious()); // nothing before the deleted first record
    EXPECT_TRUE(r.bof());
}

TEST_P(RecordSetTest, FindFirstMatchesLetterCase) {
    MakeTable({Named("Oil"), Named("pump")}, library);
    RecordSet r;
    ASSERT_TRUE(r.open(library));
    EXPECT_TRUE(r.findFirst(Column::Name, QStringLiteral("pump")));
    EXPECT_EQ(r.absolutePosition(), 1);
    EXPECT_FALSE(r.findFirst(Column::Name, QStringLiteral("Pump")));
    EXPECT_TRUE(r.eof());
}

// Two technicians with the same library open: the second save of a record
// the first one changed must not overwrite it.
TEST_P(RecordSetTest, ASaveOverSomeoneElsesChangeIsRefusedAndReloaded) {
    MakeTable({Named("A", {{Column::Comments, "old"}}), Named("B")}, library);
    RecordSet first, second;
    ASSERT_TRUE(first.open(library));
    ASSERT_TRUE(second.open(library));
    Watch(second);

    first.setField(Column::Comments, QStringLiteral("first"));
    ASSERT_TRUE(first.update());
    second.setField(Column::Comments, QStringLiteral("second"));
    EXPECT_FALSE(second.update());
    EXPECT_TRUE(events.contains(QStringLiteral("E%1").arg(engine::ChangedElsewhere))) << events.join(' ').toStdString();
    // The table kept the first save; the second program now shows it.
    EXPECT_EQ(ReadTable(library).at(0)[Column::Comments].toString(), QStringLiteral("first"));
    EXPECT_EQ(second.field(Column::Comments), QStringLiteral("first"));
    EXPECT_FALSE(second.isChanged());
    // Saving again, now over the current version, goes through.
    second.setField(Column::Comments, QStringLiteral("second"));
    EXPECT_TRUE(second.update());
    EXPECT_EQ(ReadTable(library).at(0)[Column::Comments].toString(), QStringLiteral("second"));
    // And the first program is the one that is behind now: its delete is refused too.
    EXPECT_FALSE(first.deleteRecord());
    EXPECT_EQ(TableNames(library).size(), 2u);
}

TEST_P(RecordSetTest, ASaveOfARecordDeletedElsewhereAddsNothingBack) {
    MakeTable({Named("A"), Named("B"), Named("C")}, library);
    RecordSet first, second;
    ASSERT_TRUE(first.open(library));
    ASSERT_TRUE(second.open(library));
    Watch(second);
    ASSERT_TRUE(first.setAbsolutePosition(1));
    ASSERT_TRUE(first.deleteRecord());

    ASSERT_TRUE(second.setAbsolutePosition(1));
    second.setField(Column::Comments, QStringLiteral("edited"));
    EXPECT_FALSE(second.moveNext());
    EXPECT_TRUE(events.contains(QStringLiteral("E%1").arg(engine::ChangedElsewhere)));
    EXPECT_EQ(TableNames(library), (std::vector<QString>{"A", "C"}));
    // The record list was read again: the one after the deleted record is shown.
    EXPECT_EQ(second.recordCount(), 2);
    EXPECT_EQ(second.field(Column::Name), QStringLiteral("C"));
}

TEST_P(RecordSetTest, RequeryShowsRecordsAddedElsewhereAndKeepsTheCurrentOne) {
    MakeTable({Named("A"), Named("B")}, library);
    RecordSet r;
    ASSERT_TRUE(r.open(library));
    ASSERT_TRUE(r.moveLast());
    Exec(library, QStringLiteral("INSERT INTO \"PID Table\" (\"Name\") VALUES (?)"), {QStringLiteral("C")});
    EXPECT_EQ(r.recordCount(), 2); // not before it is asked for
    ASSERT_TRUE(r.requery());
    EXPECT_EQ(r.recordCount(), 3);
    EXPECT_EQ(r.field(Column::Name), QStringLiteral("B"));
    EXPECT_EQ(r.columnTexts(Column::Name), (std::vector<QString>{"A", "B", "C"}));
}

// Files made before records carried a version still open and save; only a
// record deleted elsewhere can be told.
TEST_F(SqliteFileTest, AFileWithoutRowVersionsStillSaves) {
    MakeTable({Named("A"), Named("B")});
    Exec(QStringLiteral("vantor.db"), QStringLiteral("ALTER TABLE \"PID Table\" DROP COLUMN \"Row Version\""));
    RecordSet r;
    ASSERT_TRUE(r.open(QStringLiteral("vantor.db")));
    Watch(r);
    r.setField(Column::Comments, QStringLiteral("kept"));
    ASSERT_TRUE(r.update());
    EXPECT_EQ(ReadTable().at(0)[Column::Comments].toString(), QStringLiteral("kept"));
    Exec(QStringLiteral("vantor.db"), QStringLiteral("DELETE FROM \"PID Table\" WHERE \"Name\" = 'A'"));
    r.setField(Column::Comments, QStringLiteral("lost?"));
    EXPECT_FALSE(r.update());
    EXPECT_EQ(events.filter(QStringLiteral("E")), QStringList{QStringLiteral("E%1").arg(engine::ChangedElsewhere)});
    EXPECT_EQ(TableNames(), std::vector<QString>{"B"});
}

class ServerTest : public DatabaseTest {
protected:
    void Watch(RecordSet& r) {
        QObject::connect(&r, &RecordSet::error, [this](int e, const QString& text) {
            events << QStringLiteral("E%1").arg(e);
            texts << text;
        });
    }
    QStringList events, texts;
};

TEST_F(ServerTest, AnEmptyDatabaseGetsTheTableWithItsRules) {
    UseLibrary(Engine::PostgreSQL);
    RecordSet r;
    Watch(r);
    ASSERT_TRUE(r.open(library)) << texts.join(' ').toStdString();
    EXPECT_EQ(r.recordCount(), 0);
    EXPECT_EQ(r.location(), library);
    ASSERT_TRUE(r.addNew());
    r.setField(Column::Name, QStringLiteral("Oil"));
    ASSERT_TRUE(r.update());
    ASSERT_TRUE(r.addNew());
    r.setField(Column::Name, QStringLiteral("OIL")); // unique regardless of letter case
    EXPECT_FALSE(r.update());
    EXPECT_EQ(events, QStringList{QStringLiteral("E%1").arg(engine::DuplicateValue)});
    // Opening it again finds the table made the first time.
    RecordSet again;
    ASSERT_TRUE(again.open(library));
    EXPECT_EQ(again.recordCount(), 1);
}

TEST_F(ServerTest, AMissingDatabaseIsNotFoundWithTheServersReason) {
    UseLibrary(Engine::PostgreSQL);
    QString missing = library;
    missing.replace(QRegularExpression(QStringLiteral("/t_[0-9_]+")), QStringLiteral("/no_such_library"));
    RecordSet r;
    Watch(r);
    EXPECT_FALSE(r.open(missing));
    EXPECT_EQ(events, QStringList{QStringLiteral("E%1").arg(engine::FileNotFound)});
    EXPECT_TRUE(texts.value(0).contains(QLatin1String("no_such_library"))) << texts.join(' ').toStdString();
}

TEST_F(ServerTest, NoServerAtTheSocketIsNotFound) {
    RecordSet r;
    Watch(r);
    EXPECT_FALSE(r.open(QStringLiteral("postgresql://vantor@/vantor?host=") + dir.path()));
    EXPECT_EQ(events, QStringList{QStringLiteral("E%1").arg(engine::FileNotFound)});
    EXPECT_FALSE(texts.value(0).isEmpty());
}

TEST_F(ServerTest, AUserWithoutPermissionIsToldSo) {
    UseLibrary(Engine::PostgreSQL);
    MakeTable({Named("A")}, library);
    // Roles belong to the whole server: one of this process's own.
    const QString role = QStringLiteral("visitor_%1").arg(QCoreApplication::applicationPid());
    Exec(library, QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
    Exec(library, QStringLiteral("GRANT SELECT ON \"PID Table\" TO %1").arg(role));
    QString asVisitor = library;
    asVisitor.replace(QStringLiteral("//vantor@"), QStringLiteral("//%1@").arg(role));
    RecordSet r;
    Watch(r);
    ASSERT_TRUE(r.open(asVisitor)) << texts.join(' ').toStdString();
    r.setField(Column::Comments, QStringLiteral("x"));
    EXPECT_FALSE(r.update());
    EXPECT_EQ(events, QStringList{QStringLiteral("E%1").arg(engine::PermissionDenied)});
    EXPECT_TRUE(texts.value(0).contains(QLatin1String("permission denied"))) << texts.join(' ').toStdString();
    r.cancelUpdate();
    r.close();
    Exec(library, QStringLiteral("DROP OWNED BY %1").arg(role));
    Exec(library, QStringLiteral("DROP ROLE %1").arg(role));
}

} // namespace
