// The sample database command: what it writes is a table the program can
// use as it stands, with a definition for each output type that has a
// picture, and it never overwrites somebody's file unasked.
#include "configdb/frmdatabase.h"
#include "support.h"

#include <QFile>
#include <QProcess>
#include <QSet>

namespace {

using namespace testsupport;
using vcfg::db::Column;

int RunSampleDb(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VANTOR_SAMPLEDB_EXE), args);
    if (!p.waitForFinished(10000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class SampleDbTest : public DatabaseTest {};

TEST_F(SampleDbTest, WritesUsableDefinitionsForEveryPicturedOutputType) {
    ASSERT_EQ(RunSampleDb({}), 0);
    const std::vector<Record> rows = ReadTable();
    ASSERT_GE(rows.size(), 3u);
    QSet<int> types;
    for (const Record& r : rows) types.insert(r[Column::OutputType].toInt());
    EXPECT_TRUE(types.contains(2));
    EXPECT_TRUE(types.contains(4));
    EXPECT_TRUE(types.contains(8));

    // Every definition can be written to an output of its type.
    vcfg::db::frmDataBase& w = vcfg::db::LoadDataBase(recordLibrary);
    EXPECT_EQ(recordLibrary.RecordNameCount(), static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        parser.clearCalls();
        parser.props[{linkctl::dispid::OutputType, 1}] =
            host::Variant(std::int32_t(rows[i][Column::OutputType].toInt()));
        ASSERT_TRUE(w.records().setAbsolutePosition(static_cast<int>(i)));
        vcfg::db::WriteRecordToChannel(device, recordLibrary, 1);
        EXPECT_EQ(parser.puts().size(), 19u) << rows[i][Column::Name].toString().toStdString();
    }
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(" | ").toStdString();
}

TEST_F(SampleDbTest, KeepsAnExistingFileUnlessForced) {
    MakeTable({Named("Mine")});
    EXPECT_EQ(RunSampleDb({}), 0);
    EXPECT_EQ(TableNames(), std::vector<QString>{"Mine"});
    EXPECT_EQ(RunSampleDb({QStringLiteral("--force"), QStringLiteral("vantor.db")}), 0);
    EXPECT_GE(TableNames().size(), 3u);
    EXPECT_NE(RunSampleDb({QStringLiteral("no/such/folder/vantor.db")}), 0);
    EXPECT_NE(RunSampleDb({QStringLiteral("--unknown")}), 0);
}

} // namespace
