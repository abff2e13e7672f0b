// The data layer on real SQLite files: opening, table order and moves, the
// validate / write / error sequence, and what the engine refuses.
#include "configdb/recordset.h"
#include "support.h"

#include <QFile>

namespace {

using namespace testsupport;
using vcfg::db::Column;
using vcfg::db::RecordSet;
namespace engine = vcfg::db::engine;
namespace action = vcfg::db::action;

class RecordSetTest : public DatabaseTest {
protected:
    // Records the events of a record set in order: "V<n>", "R", "E<n>".
    void Watch(RecordSet& r) {
        QObject::connect(&r, &RecordSet::validate, [this](int a) { events << QStringLiteral("V%1").arg(a); });
        QObject::connect(&r, &RecordSet::reposition, [this] { events << QStringLiteral("R"); });
        QObject::connect(&r, &RecordSet::error,
                         [this](int e, const QString&) { events << QStringLiteral("E%1").arg(e); });
    }
    QStringList events;
};

TEST_F(RecordSetTest, OpeningAMissingFileReportsItAndNeverCreatesIt) {
    RecordSet r;
    Watch(r);
    EXPECT_FALSE(r.open(QStringLiteral("vantor.db")));
    EXPECT_EQ(events, QStringList{QStringLiteral("E%1").arg(engine::FileNotFound)});
    EXPECT_FALSE(r.isOpen());
    EXPECT_FALSE(QFile::exists(QStringLiteral("vantor.db")));
    // Nothing to move on.
    EXPECT_FALSE(r.moveFirst());
    EXPECT_EQ(r.absolutePosition(), -1);
}

TEST_F(RecordSetTest, AFileWithoutTheTableIsAnotherError) {
    QFile f(QStringLiteral("vantor.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // an empty file is an empty database
    f.close();
    RecordSet r;
    Watch(r);
    EXPECT_FALSE(r.open(QStringLiteral("vantor.db")));
    EXPECT_EQ(events, QStringList{QStringLiteral("E%1").arg(engine::TableNotFound)});
}

TEST_F(RecordSetTest, MovesFollowTableOrder) {
    MakeTable({Named("A"), Named("B"), Named("C")});
    RecordSet r;
    ASSERT_TRUE(r.open(QStringLiteral("vantor.db")));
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

TEST_F(RecordSetTest, FieldsShowColumnsAsTextAndEmptyForNoValue) {
    MakeTable({Named("A", {{Column::Index, 24}, {Column::OutputScale, "0.25"}})});
    RecordSet r;
    ASSERT_TRUE(r.open(QStringLiteral("vantor.db")));
    EXPECT_EQ(r.field(Column::Index), QStringLiteral("24"));
    EXPECT_EQ(r.field(Column::OutputScale), QStringLiteral("0.25"));
    EXPECT_EQ(r.field(Column::Length), QString(""));
    EXPECT_FALSE(r.field(Column::ID).isEmpty());
}

TEST_F(RecordSetTest, LeavingAChangedRecordValidatesThenWrites) {
    MakeTable({Named("A", {{Column::OutputScale, "1"}}), Named("B")});
    RecordSet r;
    ASSERT_TRUE(r.open(QStringLiteral("vantor.db")));
    Watch(r);
    // A handler of the write step may still correct a field.
    QObject::connect(&r, &RecordSet::validate, [&](int a) {
        if (a == action::WriteRecord) r.setField(Column::OutputScale, QStringLiteral("0.5"));
    });
    r.setField(Column::OutputScale, QStringLiteral("0,5"));
    ASSERT_TRUE(r.moveNext());
    EXPECT_EQ(events, (QStringList{"V3", "V29", "R"}));
    EXPECT_EQ(ReadTable()[0][Column::OutputScale].toString(), QStringLiteral("0.5"));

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

class Refusals : public RecordSetTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, EngineRefusesAndNothingIsLost) {
    const RefusalCase& c = GetParam();
    MakeTable({Named("A", {{Column::Index, 8}}), Named("B", {{Column::Index, 9}})});
    const std::vector<Record> before = ReadTable();
    RecordSet r;
    ASSERT_TRUE(r.open(QStringLiteral("vantor.db")));
    Watch(r);
    r.setField(c.column, QString::fromUtf8(c.text));
    EXPECT_FALSE(r.moveNext());
    EXPECT_TRUE(events.contains(QStringLiteral("E%1").arg(c.error))) << events.join(' ').toStdString();
    // The move did not happen and the typed text is still there to correct.
    EXPECT_EQ(r.absolutePosition(), 0);
    EXPECT_EQ(r.field(c.column), QString::fromUtf8(c.text));
    EXPECT_EQ(ReadTable(), before);
    // Dropping the change lets the user go on.
    r.cancelUpdate();
    EXPECT_TRUE(r.moveNext());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Columns, Refusals,
    ::testing::Values(
        RefusalCase{"letters_in_whole_number", Column::Index, "abc", engine::InvalidValue},
        RefusalCase{"decimal_in_whole_number", Column::OutputOffset, "1.5", engine::InvalidValue},
        RefusalCase{"beyond_32_bits", Column::Timeout, "2147483648", engine::InvalidValue},
        RefusalCase{"period_beyond_16_bits", Column::UpdateRate, "40000", engine::InvalidValue},
        RefusalCase{"text_of_51_characters", Column::Comments, "123456789012345678901234567890123456789012345678901",
                    engine::FieldTooSmall},
        RefusalCase{"duplicate_name", Column::Name, "B", engine::DuplicateValue},
        RefusalCase{"duplicate_name_other_case", Column::Name, "b", engine::DuplicateValue}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST_F(RecordSetTest, ValuesAreBoundNeverSpliced) {
    MakeTable({Named("A")});
    RecordSet r;
    ASSERT_TRUE(r.open(QStringLiteral("vantor.db")));
    const QString hostile = QStringLiteral("x'); DROP TABLE \"PID Table\"; --");
    r.setField(Column::Comments, hostile);
    ASSERT_TRUE(r.update());
    EXPECT_FALSE(r.findFirst(Column::Name, QStringLiteral("A' OR '1'='1")));
    EXPECT_EQ(ReadTable().at(0)[Column::Comments].toString(), hostile);
}

TEST_F(RecordSetTest, AddNewAppendsAndReturnsToThePreviousRecord) {
    MakeTable({Named("A"), Named("B")});
    RecordSet r;
    ASSERT_TRUE(r.open(QStringLiteral("vantor.db")));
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
    EXPECT_EQ(ReadTable().back()[Column::Index].toInt(), 16);

    // A new record left untouched is dropped.
    r.addNew();
    r.moveFirst();
    EXPECT_EQ(r.recordCount(), 3);
    EXPECT_EQ(TableNames().size(), 3u);
}

TEST_F(RecordSetTest, AfterDeleteTheNextMoveFindsTheFollower) {
    MakeTable({Named("A"), Named("B"), Named("C")});
    RecordSet r;
    ASSERT_TRUE(r.open(QStringLiteral("vantor.db")));
    r.setAbsolutePosition(1);
    ASSERT_TRUE(r.deleteRecord());
    EXPECT_EQ(r.absolutePosition(), -1);
    EXPECT_FALSE(r.eof());
    ASSERT_TRUE(r.moveNext());
    EXPECT_EQ(r.field(Column::Name), QStringLiteral("C"));
    EXPECT_EQ(TableNames(), (std::vector<QString>{"A", "C"}));

    r.moveFirst();
    ASSERT_TRUE(r.deleteRecord());
    ASSERT_TRUE(r.movePrevious()); // nothing before the deleted first record
    EXPECT_TRUE(r.bof());
}

TEST_F(RecordSetTest, FindFirstMatchesLetterCase) {
    MakeTable({Named("Oil"), Named("pump")});
    RecordSet r;
    ASSERT_TRUE(r.open(QStringLiteral("vantor.db")));
    EXPECT_TRUE(r.findFirst(Column::Name, QStringLiteral("pump")));
    EXPECT_EQ(r.absolutePosition(), 1);
    EXPECT_FALSE(r.findFirst(Column::Name, QStringLiteral("Pump")));
    EXPECT_TRUE(r.eof());
}

} // namespace
