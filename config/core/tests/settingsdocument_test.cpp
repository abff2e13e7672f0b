// A settings file as the backing of a Device, without windows: what the
// editor's and a whole-record write's values do to the file, saving, and the
// file argument a file manager hands over.
#include "configcore/settingsdocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace vcfg;
namespace code = linkctl::protocol::code;

// One row of the table: a command line written with placeholders and the argument expected to be
// picked from it.
struct ArgumentCase {
    const char* name;
    QStringList arguments; // "FILE" and "DIR" stand for a file and a folder that exist
    const char* chosen;    // "FILE", or nullptr for none
};

// clang-format off
const ArgumentCase kArguments[] = {
    {"none", {}, nullptr},
    {"a file", {"FILE"}, "FILE"},
    {"options are not files", {"-style", "fusion", "--reverse"}, nullptr},
    {"the file after options", {"-platform", "offscreen", "FILE"}, "FILE"},
    {"a name that is no file", {"missing.txt"}, nullptr},
    {"a folder", {"DIR"}, nullptr},
    {"the first file of two", {"FILE", "OTHER"}, "FILE"},
};
// clang-format on

class FileArgument : public ::testing::TestWithParam<ArgumentCase> {};

// The placeholders only become real paths here, since the temporary folder has a new name on each
// run. "missing.txt" is passed on as it stands and must name nothing in the working directory.
TEST_P(FileArgument, IsTheFirstExistingFileThatIsNoOption) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("unit7.txt");
    const QString other = dir.filePath("unit8.txt");
    // Opening for writing creates the empty files; they have to exist before the call, because
    // existence is part of what is tested.
    for (const QString& path : {file, other}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList args;
    for (const QString& a : GetParam().arguments)
        args << (a == u"FILE" ? file : a == u"OTHER" ? other : a == u"DIR" ? dir.path() : a);
    // A row's chosen text only counts as null or not null: a chosen file is the first one,
    // unit7.txt, so {"FILE", "OTHER"} must not give unit8.txt.
    EXPECT_EQ(SettingsFileArgument(args), GetParam().chosen ? file : QString());
}

// GoogleTest takes only letters, digits and underscores in a case name, so "a file" becomes
// "a_file". Names must still differ after that replacement.
INSTANTIATE_TEST_SUITE_P(Cases, FileArgument, ::testing::ValuesIn(kArguments), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

// The device belongs to the fixture and each document to a test body, so the document goes first
// and can still detach itself from a living device.
class Document : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this method returns
    // the path. The bytes are on disk once the file object closes at the return.
    QString Write(const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return f.fileName();
    }
    // Dereferenced unchecked: the code must be one that has a field.
    static const ChannelField& F(int c) { return *FieldOfCode(c); }
    QTemporaryDir dir;
    Device device;
};

TEST_F(Document, BacksTheDeviceAndMirrorsTheFileIntoItsTable) {
    const QString path = Write("unit7.txt", "[Output 3]\nName = \"Oil\"\nUpdateRate = 0.3\n");
    {
        // The inner block ends the document before the device, so that the check after it sees
        // what the destructor leaves behind.
        SettingsDocument doc(device);
        EXPECT_EQ(device.backing(), &doc);
        QString why;
        ASSERT_TRUE(doc.open(path, &why)) << why.toStdString();
        EXPECT_EQ(device.ChannelTable[2].Name, QStringLiteral("Oil"));
        // The table holds a period in milliseconds, the file a rate per second: 1000 / 0.3 =
        // 3333.3, kept as 3333.
        EXPECT_EQ(device.ChannelTable[2].UpdateRate, 3333);
        EXPECT_TRUE(doc.names(3, F(code::Name)));
        // A field the file does not set is not named, whatever value the device's table shows for
        // it.
        EXPECT_FALSE(doc.names(3, F(code::Comments)));
        EXPECT_FALSE(doc.dirty());
        // Modify Output goes into the file, nothing to a control (there is none).
        const OutputEdit edit = device.editOutput(3, {"  Oil Pressure ", "", "", "", "3333"});
        EXPECT_TRUE(edit.refusals.empty());
        EXPECT_TRUE(doc.dirty());
        EXPECT_EQ(doc.value(3, F(code::Name)), settings::Value(QStringLiteral("Oil Pressure")));
        // The period as shown keeps the file's own rate.
        EXPECT_EQ(doc.value(3, F(code::UpdateRate)), settings::Value(0.3f));
        // Boxes left empty for fields the file never named add no keys, so a small file stays
        // small.
        EXPECT_FALSE(doc.names(3, F(code::Comments)));
        EXPECT_FALSE(doc.names(3, F(code::OutputOffset)));
        // A refusal of a box the file names stands.
        EXPECT_EQ(device.editOutput(3, {"Oil", "", "", "", "x"}).refusals.size(), 1u);
    }
    EXPECT_EQ(device.backing(), nullptr) << "the document takes itself away";
}

TEST_F(Document, AWholeRecordWriteStoresEveryValueAsTheDeviceWouldReportIt) {
    SettingsDocument doc(device);
    // The plan carries both forms of a value: "," is what goes out for an empty name, the trimmed
    // name is what the document has to store.
    AssignPlan plan;
    plan.sent.Name = QStringLiteral(",");
    plan.trimmedName = QString();
    plan.sent.Message = QStringLiteral("7DF 02 01 0C");
    plan.trimmedMessage = plan.sent.Message;
    plan.sent.OutputType = 2;
    plan.sent.UpdateRate = 500;
    // The same setting twice: a period of 500 ms is 1000 / 500 = 2 per second, and the document
    // keeps the rate.
    plan.rate = 2.0f;
    EXPECT_EQ(device.sendAssign(5, plan), static_cast<int>(kSettingCount));
    EXPECT_EQ(doc.value(5, F(code::Name)), settings::Value(QString()));
    EXPECT_EQ(doc.value(5, F(code::UpdateRate)), settings::Value(2.0f));
    EXPECT_EQ(doc.outputType(5), 2);
    EXPECT_EQ(device.outputType(5), 2);
    EXPECT_TRUE(device.PendingEchoes.empty()) << "no echo comes from a file";
    // Fields the plan left at their defaults are named as well: a whole record leaves no gaps.
    for (const ChannelField& f : ChannelFields()) EXPECT_TRUE(doc.names(5, f)) << f.name;
}

TEST_F(Document, ASaveThatFailsKeepsTheChangesUnsaved) {
    const QString path = Write("unit7.txt", "[Output 1]\nName = \"A\"\n");
    SettingsDocument doc(device);
    ASSERT_TRUE(doc.open(path, nullptr));
    doc.setValue(1, F(code::Name), QStringLiteral("B"));
    QString why;
    // The folder is missing, so nothing can be written. The path must stay the old one, or the
    // plain save below would go to the wrong place.
    EXPECT_FALSE(doc.saveAs(dir.filePath("no-such-folder/unit7.txt"), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(doc.dirty());
    EXPECT_EQ(doc.path(), path);
    ASSERT_TRUE(doc.save(&why)) << why.toStdString();
    EXPECT_FALSE(doc.dirty());
    // Reading the file back shows that "B" reached the disk and not just that the dirty mark was
    // cleared.
    EXPECT_EQ(settings::LoadFile(path).settings, doc.settings());
    // JSON for a .json name.
    ASSERT_TRUE(doc.saveAs(dir.filePath("unit7.json"), &why));
    QFile json(dir.filePath("unit7.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_TRUE(json.readAll().startsWith('{'));
}

} // namespace
