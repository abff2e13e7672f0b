// The parameter library without a window: its load, its names and a row's
// entries.
#include "configdb/recordlibrary.h"
#include "configdb/frmdatabase.h"
#include "support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace testsupport;
using vcfg::db::Column;
using vcfg::db::RecordLibrary;

class RecordLibraryTest : public DatabaseTest {};

TEST_F(RecordLibraryTest, ALoadScansTheNamesAndSaysTheyChanged) {
    MakeTable({Named("A"), Named("B")});
    RecordLibrary library(QStringLiteral("vantor.db"));
    int changes = 0;
    QObject::connect(&library, &RecordLibrary::namesChanged, [&] { ++changes; });
    ASSERT_TRUE(library.load());
    EXPECT_TRUE(library.loaded());
    EXPECT_TRUE(library.usable());
    EXPECT_EQ(changes, 1);
    // Every name, then the empty entries that follow the last.
    EXPECT_EQ(library.RecordNames(), (QStringList{"A", "B", "", ""}));
    EXPECT_EQ(library.RecordNameCount(), 2);
    // Names others add appear at the next scan.
    Exec(QStringLiteral("vantor.db"), QStringLiteral("INSERT INTO \"PID Table\" (\"Name\") VALUES ('C')"));
    ASSERT_TRUE(library.scanNames());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(library.RecordNameCount(), 3);
    library.unload();
    EXPECT_FALSE(library.loaded());
    EXPECT_EQ(library.RecordNameCount(), 3) << "the names stay as last scanned";
}

// A library that cannot be used blocks saving for the run and takes the
// stale record list off the main timer, with the names emptied.
TEST_F(RecordLibraryTest, AFailedLoadLeavesItUnusable) {
    // clang-format off
    struct Case { const char* name; bool makeFile; };
    const Case cases[] = {
        {"no file", false},
        {"a table without records", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QStringLiteral("vantor.db"));
        if (c.makeFile) MakeTable({});
        RecordLibrary library(QStringLiteral("vantor.db"));
        library.RecordListStale = true;
        EXPECT_FALSE(library.load());
        EXPECT_TRUE(library.loaded());
        EXPECT_FALSE(library.usable());
        EXPECT_TRUE(library.DatabaseSaveBlocked);
        EXPECT_FALSE(library.RecordListStale);
        EXPECT_EQ(library.RecordNameCount(), 0);
        EXPECT_EQ(library.RecordNames(), (QStringList{"", ""}));
    }
}

// A row's entries come from its columns; the auxiliary value has none of
// its own and reads the Options column, which a write keeps.
TEST_F(RecordLibraryTest, ARowsEntriesComeFromItsColumns) {
    Record r = Named("Row");
    r[Column::Options] = 7;
    r[Column::Comments] = QStringLiteral("kept");
    MakeTable({r});
    RecordLibrary library(QStringLiteral("vantor.db"));
    ASSERT_TRUE(library.load());
    vcfg::RecordEntries entries = library.entries();
    EXPECT_EQ(entries[vcfg::FieldPosition("Name")], QStringLiteral("Row"));
    EXPECT_EQ(entries[vcfg::FieldPosition("Comments")], QStringLiteral("kept"));
    EXPECT_EQ(entries[vcfg::FieldPosition("Options")], QStringLiteral("7"));
    EXPECT_EQ(entries[vcfg::FieldPosition("AuxValue")], QStringLiteral("7"));
    entries[vcfg::FieldPosition("AuxValue")] = QStringLiteral("9");
    entries[vcfg::FieldPosition("Comments")] = QStringLiteral("changed");
    library.setEntries(entries);
    library.unload();
    const std::vector<Record> stored = ReadTable();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value(Column::Options).toString(), QStringLiteral("7"));
    EXPECT_EQ(stored[0].value(Column::Comments).toString(), QStringLiteral("changed"));
}

} // namespace
