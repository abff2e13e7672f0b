// vantorctl diff of two files and edit, as a user runs them: files only, no
// device and no port.
#include "ctlrun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Result = vcfg::test::CtlRun;

// A row's name as a test's name: letters and digits, the rest "_".
std::string CaseName(std::string name) {
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

constexpr char kBase[] = "# prepared at the desk\n"
                         "[Output 3]\n"
                         "Name = \"Engine Speed\"\n"
                         "OutputOffset = 0\n"
                         "UpdateRate = 0.2\n";

class VantorctlFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Put(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QByteArray Get(const char* name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    Result Run(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        const Result r = vcfg::test::RunCtl(
            {.program = QStringLiteral(VANTORCTL_EXE), .args = args, .env = env, .workingDirectory = dir.path()});
        EXPECT_FALSE(r.timedOut);
        return r;
    }

    QTemporaryDir dir;
};

struct DiffCase {
    const char* name;
    const char* second;  // the second file's text; the first is kBase
    QStringList options; // after the two files
    int exit;
    QStringList lines; // standard output, line by line
};

class VantorctlDiff : public VantorctlFiles, public ::testing::WithParamInterface<DiffCase> {};

// clang-format off
const DiffCase kDiffCases[] = {
    {"equal", kBase, {}, 0, {}},
    // Comments, blank lines and the order of keys are no settings.
    {"same settings written otherwise",
     "[Output 3]\nUpdateRate = 0.2\n\n# x\nOutputOffset = 0\nName = \"Engine Speed\"\n", {}, 0, {}},
    {"one value differs",
     "[Output 3]\nName = \"Engine Speed\"\nOutputOffset = 25\nUpdateRate = 0.2\n", {}, 1,
     {"Output 3 OutputOffset: 0 -> 25"}},
    // A setting only one file names is a difference either way round.
    {"a setting only in the first",
     "[Output 3]\nName = \"Engine Speed\"\nOutputOffset = 0\n", {}, 1,
     {"Output 3 UpdateRate: 0.2 -> (not in the file)"}},
    {"an output only in the second",
     "[Output 3]\nName = \"Engine Speed\"\nOutputOffset = 0\nUpdateRate = 0.2\n[Output 9]\nName = \"Oil\"\n", {}, 1,
     {"Output 9 Name: (not in the file) -> \"Oil\""}},
    {"texts compared exactly, letter case too",
     "[Output 3]\nName = \"ENGINE SPEED\"\nOutputOffset = 0\nUpdateRate = 0.2\n", {}, 1,
     {"Output 3 Name: \"Engine Speed\" -> \"ENGINE SPEED\""}},
    {"outputs outside the list are left out",
     "[Output 3]\nName = \"Engine Speed\"\nOutputOffset = 25\nUpdateRate = 0.2\n", {"--outputs", "1-2,4"}, 0, {}},
    {"a damaged second file is an error",
     "[Output 3]\nOutputOffset = many\n", {}, 2, {}},
    {"two files take no port", kBase, {"--port", "COM1"}, 2, {}},
    {"two files take no format", kBase, {"--format", "patch"}, 2, {}},
};
// clang-format on

TEST_P(VantorctlDiff, ComparesTwoFilesWithoutADevice) {
    const DiffCase& c = GetParam();
    const QString a = Put("a.txt", kBase);
    const QString b = Put("b.txt", c.second);
    const Result r = Run(QStringList{"diff", a, b} + c.options);
    EXPECT_EQ(r.exit, c.exit) << vcfg::test::Show(r);
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, c.lines) << vcfg::test::Show(r);
    // An error says why on one line.
    if (c.exit == 2) {
        EXPECT_TRUE(r.err.startsWith("vantorctl: ")) << vcfg::test::Show(r);
    }
    // Equal files end with the one closing line of an equal diff.
    if (c.exit == 0) {
        EXPECT_EQ(r.err, QStringLiteral("vantorctl: no differences\n")) << vcfg::test::Show(r);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VantorctlDiff, ::testing::ValuesIn(kDiffCases),
                         [](const auto& info) { return CaseName(info.param.name); });

struct EditCase {
    const char* name;
    QStringList sets;
    int exit;
    // With exit 0, the file then equals this one setting by setting (diff
    // exits 0); otherwise the file is left byte for byte as it was.
    const char* expected;
    const char* error; // part of the error line
};

class VantorctlEdit : public VantorctlFiles, public ::testing::WithParamInterface<EditCase> {};

// clang-format off
const EditCase kEditCases[] = {
    {"one number", {"Output 3 OutputOffset=25"}, 0,
     "[Output 3]\nName = \"Engine Speed\"\nOutputOffset = 25\nUpdateRate = 0.2\n", nullptr},
    {"a text in quotes and a new output", {"Output 3 Name=\"RPM\"", "Output 12 Comments=\"spare\""}, 0,
     "[Output 3]\nName = \"RPM\"\nOutputOffset = 0\nUpdateRate = 0.2\n[Output 12]\nComments = \"spare\"\n", nullptr},
    {"the later of two sets wins", {"Output 3 OutputOffset=1", "Output 3 OutputOffset=2"}, 0,
     "[Output 3]\nName = \"Engine Speed\"\nOutputOffset = 2\nUpdateRate = 0.2\n", nullptr},
    {"blanks around the sign", {"  Output 3   OutputOffset =  -7"}, 0,
     "[Output 3]\nName = \"Engine Speed\"\nOutputOffset = -7\nUpdateRate = 0.2\n", nullptr},
    // Each refusal is the reader's own; nothing is written after one.
    {"not a whole number", {"Output 3 OutputOffset=2.5"}, 2, nullptr, "OutputOffset needs a whole number"},
    {"out of range", {"Output 3 OutputOffset=99999999999"}, 2, nullptr, "does not fit a 32-bit whole number"},
    {"a text without quotes", {"Output 3 Name=RPM"}, 2, nullptr, "Name needs"},
    {"a text longer than the link carries",
     {"Output 3 Name=\"" + QString(260, u'x') + "\""}, 2, nullptr, "the link carries at most"},
    {"an unknown setting", {"Output 3 Nmae=\"x\""}, 2, nullptr, "did you mean Name?"},
    {"an output that does not exist", {"Output 17 OutputOffset=1"}, 2, nullptr, "[Output 17]"},
    {"not an assignment", {"OutputOffset=25"}, 2, nullptr, "expected \"Output N Setting=value\""},
    {"a good set before a bad one writes nothing", {"Output 3 OutputOffset=25", "Output 3 Timeout=x"}, 2, nullptr,
     "Timeout needs"},
    {"no set at all", {}, 2, nullptr, "needs at least one --set"},
};
// clang-format on

TEST_P(VantorctlEdit, ChangesAFileByTheReadersRules) {
    const EditCase& c = GetParam();
    const QString path = Put("unit7.txt", kBase);
    QStringList args{"edit", path};
    for (const QString& s : c.sets) args << "--set" << s;
    const Result r = Run(args);
    EXPECT_EQ(r.exit, c.exit) << vcfg::test::Show(r);
    if (c.exit != 0) {
        EXPECT_EQ(Get("unit7.txt"), QByteArray(kBase));
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.error))) << vcfg::test::Show(r);
        return;
    }
    // One closing line, as every command ends.
    EXPECT_EQ(r.err, QStringLiteral("vantorctl: %1 set in %2\n")
                         .arg(c.sets.size() == 1 ? QStringLiteral("1 setting")
                                                 : QStringLiteral("%1 settings").arg(c.sets.size()),
                              path))
        << vcfg::test::Show(r);
    const QString expected = Put("expected.txt", c.expected);
    const Result same = Run({"diff", path, expected});
    EXPECT_EQ(same.exit, 0) << vcfg::test::Show(same);
}

INSTANTIATE_TEST_SUITE_P(Cases, VantorctlEdit, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return CaseName(info.param.name); });

// A JSON file stays JSON, and -o leaves the original as it was.
TEST_F(VantorctlFiles, EditKeepsTheFormAndWritesToOut) {
    const QByteArray json = R"({"outputs": {"3": {"OutputOffset": 0}}})";
    const QString path = Put("unit7.json", json);
    const Result r = Run({"edit", path, "--set", "Output 3 OutputOffset=25", "-o", dir.filePath("out.json")});
    ASSERT_EQ(r.exit, 0) << vcfg::test::Show(r);
    EXPECT_EQ(Get("unit7.json"), json);
    const QByteArray out = Get("out.json");
    EXPECT_TRUE(out.trimmed().startsWith('{')) << out.constData();
    EXPECT_TRUE(out.contains("\"OutputOffset\": 25")) << out.constData();
}

} // namespace
