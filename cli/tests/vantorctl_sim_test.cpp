// vantorctl as a user runs it: the program against vantor-sim on a
// pseudo-terminal, with the real control module, its own state and
// configuration folders, and the simulator's log of every line it received
// as the witness of what went on the wire.
#include "ctlrun.h"
#include "simlink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using vcfg::test::BinDir;
using vcfg::test::SimProcess;

struct Result {
    int exit = -1;
    QString out;
    QStringList err; // lines
};

class Vantorctl : public ::testing::Test {
protected:
    Vantorctl() : env(vcfg::test::IsolatedEnvironment(dir.path())) {}

    QString Path(const QString& name) const { return dir.filePath(name); }
    void WriteFile(const QString& name, const QByteArray& bytes) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray ReadFile(const QString& name) const {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Lines(const QString& name) const {
        QStringList l = QString::fromUtf8(ReadFile(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return l;
    }
    // Setting lines the simulator received ("QZ5 c,k,v" with c > 0).
    QStringList SettingLinesSent() const {
        static const QRegularExpression setting(QStringLiteral("^QZ5 [1-9][0-9]*,"));
        return Lines(QStringLiteral("sim.log")).filter(setting);
    }

    // A simulator with its log, extra options as given.
    std::unique_ptr<SimProcess> StartSim(QStringList options = {}) {
        options << QStringLiteral("--no-live") << QStringLiteral("--log") << Path(QStringLiteral("sim.log"));
        auto sim = std::make_unique<SimProcess>(options);
        EXPECT_FALSE(sim->pty().isEmpty()) << sim->error().toStdString();
        return sim;
    }

    Result Ctl(const QStringList& args, const QByteArray& input = {}) {
        const vcfg::test::CtlRun run = vcfg::test::RunCtl(
            {.program = BinDir() + QStringLiteral("/vantorctl"), .args = args, .env = env, .input = input});
        return {run.exit, run.out, run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
    }

    // The factory settings of the simulator as a file.
    void ReadFactory(const QString& file) {
        auto sim = StartSim();
        const Result r =
            Ctl({QStringLiteral("read"), QStringLiteral("--port"), sim->pty(), QStringLiteral("-o"), Path(file)});
        ASSERT_EQ(r.exit, 0) << r.err.join('\n').toStdString();
        QFile::remove(Path(QStringLiteral("sim.log")));
    }

    // Two write sessions on port: A changes output 3's offset and output 5's
    // name ("first" its reason), B output 3's offset again. Their ids; empty
    // after a failure.
    std::pair<QString, QString> TwoSessions(const QString& port) {
        WriteFile("a.txt", "[Output 3]\nOutputOffset = 25\n[Output 5]\nName = \"Throttle 2\"\n");
        WriteFile("b.txt", "[Output 3]\nOutputOffset = 40\n");
        const Result a = Ctl({"write", Path("a.txt"), "--port", port, "--yes", "--reason", "first"});
        const Result b = Ctl({"write", Path("b.txt"), "--port", port, "--yes"});
        EXPECT_EQ(a.exit + b.exit, 0) << (a.err + b.err).join('\n').toStdString();
        QStringList sessions;
        for (const QString& l : Lines("state/vantor/journal.log")) sessions << l.split('\t').value(8);
        EXPECT_EQ(sessions.size(), 3);
        if (sessions.size() != 3 || sessions[0] == sessions[2]) return {};
        return {sessions[0], sessions[2]};
    }

    // factory.txt holds the simulator's factory settings; the simulator
    // started then keeps `nvram` in its memory (and its working settings).
    std::unique_ptr<SimProcess> StartChangedSim(const QByteArray& nvram) {
        ReadFactory("factory.txt");
        WriteFile("nvram", nvram);
        return StartSim({"--nvram", Path("nvram")});
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
};

std::string Show(const Result& r) { return (r.out + "\n--\n" + r.err.join('\n')).toStdString(); }

// `count` tab-separated fields of a journal line from field `from`.
QStringList Fields(const QString& line, int from, int count) { return line.split('\t').mid(from, count); }

// Without the time of the first line, two reads of one device are one file.
QByteArray Body(const QByteArray& file) { return file.mid(file.indexOf('\n')); }

TEST_F(Vantorctl, ReadWriteFileReadAgainIsEqual) {
    auto sim = StartSim();
    const QString port = sim->pty();
    Result r = Ctl({"read", "--port", port, "-o", Path("a.txt")});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.out.isEmpty());
    // No progress bar when stderr is no terminal; one line says where the settings went.
    EXPECT_EQ(r.err, QStringList{QStringLiteral("vantorctl: 16 outputs read from %1 to %2").arg(port, Path("a.txt"))})
        << Show(r);
    const QByteArray a = ReadFile("a.txt");
    EXPECT_TRUE(a.startsWith("# Vantor device settings \xe2\x80\x94 written by vantorctl ")) << a.left(100).constData();
    EXPECT_TRUE(a.contains(" from " + port.toUtf8() + "\n[Device]\nFirmware = \"Vantor V2.10\"\n"));
    EXPECT_TRUE(a.contains("[Output 16]\nSourceChannel = 0\nMessage = \",\"\n"));
    EXPECT_EQ(a.count("\n[Output "), 16);

    r = Ctl({"read", "--port", port});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(Body(r.out.toUtf8()), Body(a));
    r = Ctl({"diff", Path("a.txt"), "--port", port});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.out.isEmpty());

    // The JSON form carries the same content.
    r = Ctl({"read", "--port", port, "--format", "json", "-o", Path("a.json")});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(ReadFile("a.json").contains("\"outputs\": {\n    \"1\": {\n      \"SourceChannel\": 1,"));
    r = Ctl({"diff", Path("a.json"), "--port", port});
    EXPECT_EQ(r.exit, 0) << Show(r);
    // Reading sends no setting.
    EXPECT_TRUE(SettingLinesSent().isEmpty());
}

// The two fields changed in the simulator's memory, and nothing else.
TEST_F(Vantorctl, DiffShowsExactlyTheChangedFields) {
    auto sim = StartChangedSim("QZ5 3,7,25\nQZ5 5,11,Throttle 2\n");
    const Result r = Ctl({"diff", Path("factory.txt"), "--port", sim->pty()});
    EXPECT_EQ(r.exit, 1) << Show(r);
    EXPECT_EQ(r.out, "Output 3 OutputOffset: 25 -> 0\nOutput 5 Name: \"Throttle 2\" -> \"Throttle Position\"\n");
    const Result only5 = Ctl({"diff", Path("factory.txt"), "--port", sim->pty(), "--outputs", "4-16"});
    EXPECT_EQ(only5.exit, 1) << Show(only5);
    EXPECT_EQ(only5.out, "Output 5 Name: \"Throttle 2\" -> \"Throttle Position\"\n");
}

// diff --format patch prints a settings file of the differences that write
// takes back: written, the device equals the wanted file. A scale typed as a
// bare number by hand is taken and goes into the patch quoted.
TEST_F(Vantorctl, DiffAsAPatchIsTakenBackByWrite) {
    ReadFactory("factory.txt");
    QByteArray wanted = ReadFile("factory.txt");
    const qsizetype at = wanted.indexOf("OutputScale = ", wanted.indexOf("[Output 2]"));
    ASSERT_GT(at, 0);
    wanted.replace(at, wanted.indexOf('\n', at) - at, "OutputScale = 0.3");
    WriteFile("wanted.txt", wanted);
    WriteFile("nvram", "QZ5 3,7,25\nQZ5 5,11,Throttle 2\n");
    auto sim = StartSim({"--nvram", Path("nvram")});
    const QString port = sim->pty();

    Result r = Ctl({"diff", Path("wanted.txt"), "--port", port, "--format", "patch"});
    EXPECT_EQ(r.exit, 1) << Show(r);
    EXPECT_TRUE(r.out.startsWith("# Vantor device settings")) << Show(r);
    EXPECT_EQ(Body(r.out.toUtf8()), QByteArray("\n\n[Output 2]\nOutputScale = \"0.3\"\n"
                                               "\n[Output 3]\nOutputOffset = 0\n"
                                               "\n[Output 5]\nName = \"Throttle Position\"\n"))
        << Show(r);
    WriteFile("patch.txt", r.out.toUtf8());

    r = Ctl({"write", Path("patch.txt"), "--port", port, "--yes"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(SettingLinesSent(), (QStringList{"QZ5 2,6,0.3", "QZ5 3,7,0", "QZ5 5,11,Throttle Position"}));
    r = Ctl({"diff", Path("wanted.txt"), "--port", port});
    EXPECT_EQ(r.exit, 0) << Show(r);
    // Equal: a patch without a section, which write takes as nothing to do.
    r = Ctl({"diff", Path("wanted.txt"), "--port", port, "--format", "patch"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(Body(r.out.toUtf8()), QByteArray("\n")) << Show(r);

    r = Ctl({"diff", Path("wanted.txt"), "--port", port, "--format", "json"});
    EXPECT_EQ(r.exit, 2) << Show(r);
    EXPECT_EQ(r.err.value(0), "vantorctl: --format is text or patch") << Show(r);
}

TEST_F(Vantorctl, WriteSendsOnlyTheDifferenceAndJournalsIt) {
    auto sim = StartChangedSim("QZ5 3,7,25\nQZ5 5,11,Throttle 2\n");
    const QString port = sim->pty();

    Result r = Ctl({"write", Path("factory.txt"), "--port", port, "--dry-run"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(r.out.count('\n'), 2);
    EXPECT_TRUE(SettingLinesSent().isEmpty()) << SettingLinesSent().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(Path("state/vantor/journal.log")));

    // Without a terminal and without --yes nothing is written.
    r = Ctl({"write", Path("factory.txt"), "--port", port});
    EXPECT_EQ(r.exit, 2);
    EXPECT_TRUE(SettingLinesSent().isEmpty());

    r = Ctl({"write", Path("factory.txt"), "--port", port, "--yes"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    // In the order a whole-record write puts them: output 3's offset, output 5's name.
    EXPECT_EQ(SettingLinesSent(), (QStringList{"QZ5 3,7,0", "QZ5 5,11,Throttle Position"}));
    const QStringList journal = Lines("state/vantor/journal.log");
    ASSERT_EQ(journal.size(), 2);
    // The first eight fields as they always were; session, user, reason and id follow.
    EXPECT_TRUE(Fields(journal[0], 1, 7).join('\t') == "\"" + port + "\"\t\"Vantor V2.10\"\t3\tOutputOffset\t25\t0\t0")
        << journal[0].toStdString();
    EXPECT_EQ(Fields(journal[1], 3, 5),
              (QStringList{"5", "Name", "\"Throttle 2\"", "\"Throttle Position\"", "\"Throttle Position\""}));

    r = Ctl({"diff", Path("factory.txt"), "--port", port});
    EXPECT_EQ(r.exit, 0) << Show(r);
}

// The line of Save Config / vantorctl save as the simulator logs it.
const QString kSaveLine = QStringLiteral("QZ5 0,0");

// A write changes the device's working settings only: it says so last, and a
// restore brings the old values back. With --save the device stores them and
// a restore keeps them.
TEST_F(Vantorctl, WriteSaysWhatIsUnsavedAndSaveStoresIt) {
    auto sim = StartChangedSim("QZ5 3,7,25\nQZ5 5,11,Throttle 2\n");
    const QString port = sim->pty();

    Result r = Ctl({"write", Path("factory.txt"), "--port", port, "--yes"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    ASSERT_FALSE(r.err.isEmpty());
    EXPECT_EQ(r.err.last(),
              "vantorctl: 2 setting(s) are in the device's working settings only; \"vantorctl save\" stores them")
        << Show(r);
    r = Ctl({"restore", "--port", port});
    ASSERT_EQ(r.exit, 0) << Show(r);
    r = Ctl({"diff", Path("factory.txt"), "--port", port});
    EXPECT_EQ(r.exit, 1) << "the restore took the write back: " << Show(r);

    const qsizetype before = Lines("sim.log").size(); // the simulator keeps its log open
    r = Ctl({"write", Path("factory.txt"), "--port", port, "--yes", "--save"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(r.err.last(), "vantorctl: 2 settings stored in the device's memory") << Show(r);
    const QStringList log = Lines("sim.log").mid(before);
    ASSERT_TRUE(log.contains(kSaveLine)) << log.join('\n').toStdString();
    EXPECT_GT(log.indexOf(kSaveLine), log.indexOf("QZ5 5,11,Throttle Position")) << "the save went after the write";
    r = Ctl({"restore", "--port", port});
    ASSERT_EQ(r.exit, 0) << Show(r);
    r = Ctl({"diff", Path("factory.txt"), "--port", port});
    EXPECT_EQ(r.exit, 0) << "stored, the restore keeps it: " << Show(r);

    // A write the device did not keep as sent is not stored.
    sim.reset();
    QFile::remove(Path("sim.log"));
    auto strict = StartSim({"--reject-out-of-range"});
    WriteFile("patch.txt", "[Output 3]\nOutputOffset = 99999999\nTimeout = 300\n");
    r = Ctl({"write", Path("patch.txt"), "--port", strict->pty(), "--yes", "--save"});
    EXPECT_EQ(r.exit, 3) << Show(r);
    ASSERT_GE(r.err.size(), 2);
    EXPECT_EQ(r.err[r.err.size() - 2], "vantorctl: not saved (--save): the device did not keep every setting as sent");
    EXPECT_EQ(r.err.last(),
              "vantorctl: 2 setting(s) are in the device's working settings only; \"vantorctl save\" stores them");
    EXPECT_FALSE(Lines("sim.log").contains(kSaveLine)) << "nothing stored";
}

// Every command ends with a line that says what happened, also when there
// was nothing to do; none of them sends a setting.
TEST_F(Vantorctl, SuccessesWithNothingToDoSaySo) {
    auto sim = StartChangedSim("QZ5 3,7,25\nQZ5 5,11,Throttle 2\nQZ5 6,7,12\n");
    const QString port = sim->pty();
    WriteFile("same.txt", "[Output 4]\nOutputOffset = 0\n");
    struct Row {
        const char* what;
        QStringList args;
        int exit;
        QString last;
    };
    // clang-format off
    const Row rows[] = {
        {"diff of an equal file", {"diff", Path("same.txt")}, 0, "vantorctl: no differences"},
        {"write with nothing to change", {"write", Path("same.txt"), "--yes"}, 0,
         "vantorctl: no differences; nothing written"},
        {"dry run", {"write", Path("factory.txt"), "--dry-run"}, 0, "vantorctl: dry run: 3 settings would be written"},
        {"dry run of one", {"write", Path("factory.txt"), "--dry-run", "--outputs", "3"}, 0,
         "vantorctl: dry run: 1 setting would be written"},
        {"dry run of nothing", {"write", Path("same.txt"), "--dry-run"}, 0,
         "vantorctl: dry run: 0 settings would be written"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Result r = Ctl(row.args + QStringList{"--port", port});
        EXPECT_EQ(r.exit, row.exit) << Show(r);
        ASSERT_FALSE(r.err.isEmpty()) << Show(r);
        EXPECT_EQ(r.err.last(), row.last) << Show(r);
    }
    EXPECT_TRUE(SettingLinesSent().isEmpty()) << SettingLinesSent().join('\n').toStdString();
    // The patch of an equal device stays a settings file on standard output.
    const Result patch = Ctl({"diff", Path("same.txt"), "--port", port, "--format", "patch"});
    EXPECT_EQ(patch.exit, 0);
    EXPECT_TRUE(patch.out.startsWith("# Vantor device settings")) << Show(patch);
    EXPECT_FALSE(patch.out.contains("no differences")) << Show(patch);
}

TEST_F(Vantorctl, RefusedFieldIsNamed) {
    auto sim = StartSim({"--reject-out-of-range"});
    WriteFile("patch.txt", "[Output 3]\nOutputOffset = 99999999\nTimeout = 300\n");
    const Result r = Ctl({"write", Path("patch.txt"), "--port", sim->pty(), "--yes"});
    EXPECT_EQ(r.exit, 3) << Show(r);
    EXPECT_EQ(r.out, "Output 3 OutputOffset: 0 -> 99999999\nOutput 3 Timeout: 500 -> 300\n"
                     "Output 3 OutputOffset: sent 99999999, device kept 0\n");
    EXPECT_EQ(SettingLinesSent(), (QStringList{"QZ5 3,7,99999999", "QZ5 3,17,300"}));
    const QStringList journal = Lines("state/vantor/journal.log");
    ASSERT_EQ(journal.size(), 2);
    EXPECT_EQ(Fields(journal[0], 3, 5), (QStringList{"3", "OutputOffset", "0", "99999999", "0"}));
}

// A report line lost on the way ("QZ5 5,6,19607.8" dropped by the simulator
// from every full report): the report is asked for twice more, then read
// fails without a file and leaves an existing one as it was; diff and write
// stop before they send anything.
TEST_F(Vantorctl, AReadWithALostReportLineFailsAndSendsNothing) {
    ReadFactory("factory.txt");
    auto sim = StartSim({"--drop-report", "5,6"});
    const QString port = sim->pty();
    WriteFile("old.txt", "kept as it was\n");
    const QString why = "the read is incomplete: Output 5 OutputScale did not arrive";
    Result r = Ctl({"read", "--port", port, "-o", Path("old.txt")});
    EXPECT_EQ(r.exit, 2) << Show(r);
    EXPECT_EQ(r.err, QStringList{"vantorctl: " + port + ": " + why}) << Show(r);
    EXPECT_EQ(ReadFile("old.txt"), "kept as it was\n");
    EXPECT_EQ(Lines("sim.log").filter(QRegularExpression("^QZ5 0,1$")).size(), 3); // asked for twice more

    r = Ctl({"read", "--port", port, "-o", Path("new.txt")});
    EXPECT_EQ(r.exit, 2) << Show(r);
    EXPECT_FALSE(QFile::exists(Path("new.txt")));

    WriteFile("patch.txt", "[Output 3]\nOutputOffset = 25\n");
    for (const char* command : {"diff", "write"}) {
        QStringList args{command, Path("patch.txt"), "--port", port};
        if (QLatin1String(command) == "write") args << "--yes";
        r = Ctl(args);
        EXPECT_EQ(r.exit, 2) << command << Show(r);
        EXPECT_TRUE(r.out.isEmpty()) << command << Show(r);
        EXPECT_EQ(r.err, QStringList{"vantorctl: " + port + ": " + why}) << Show(r);
    }
    EXPECT_TRUE(SettingLinesSent().isEmpty()) << SettingLinesSent().join('\n').toStdString();
}

// What a read needs: every setting reported once since it was asked for. A
// line lost from the first report only comes with the second; a text
// reported empty raises no event of the control but did arrive.
TEST_F(Vantorctl, AReadIsWholeWhenEverySettingArrived) {
    ReadFactory("factory.txt");
    WriteFile("nvram", "QZ5 16,18,\nQZ5 16,8,\n");
    auto sim = StartSim({"--drop-report", "5,6:1", "--nvram", Path("nvram")});
    const Result r = Ctl({"read", "--port", sim->pty(), "-o", Path("a.txt")});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(Lines("sim.log").filter(QRegularExpression("^QZ5 0,1$")).size(), 2);
    const QByteArray a = ReadFile("a.txt");
    EXPECT_TRUE(a.contains("[Output 5]\nSourceChannel = 1\n")) << a.constData();
    EXPECT_TRUE(a.contains("\nOutputScale = \"19607.8\"\nOutputOffset = 0\nDisplayScale = \"0.392157\"\n"));
    EXPECT_TRUE(a.contains("\nDisplayScale = \"\"\n") && a.endsWith("\nComments = \"\"\n")) << a.constData();
}

// A device that answers nothing but keeps sending live values: only reports
// of settings and ping answers keep a read waiting, so it fails as a silent
// device does, in seconds (not after ten minutes, or this run's time-out).
TEST_F(Vantorctl, LiveValuesDoNotKeepADeadReadWaiting) {
    auto live = std::make_unique<SimProcess>(QStringList{"--pace", "--silent-after", "1"});
    ASSERT_FALSE(live->pty().isEmpty()) << live->error().toStdString();
    QElapsedTimer clock;
    clock.start();
    const Result r = Ctl({"read", "--port", live->pty()});
    EXPECT_EQ(r.exit, 2) << Show(r);
    EXPECT_EQ(r.err, QStringList{"vantorctl: " + live->pty() + ": the device stopped answering during the read"});
    EXPECT_LT(clock.elapsed(), 8000);
}

// A write of every output whose link ends while it is under way: `cut` is
// done to the simulator once the first setting reached it (the adapter
// unplugged, the device hung); `mend` brings it back. The write ends with 2
// and says how far it got; afterwards a diff shows what the device kept, and
// the journal agrees: what it says was confirmed is on the device, what the
// device still lacks is what the journal holds no confirmation of.
class VantorctlLostLink : public Vantorctl {
protected:
    void WriteAndCut(const std::function<void(SimProcess&)>& cut, const std::function<void(SimProcess&)>& mend) {
        ReadFactory("factory.txt");
        QByteArray patch;
        for (int n = 1; n <= 16; ++n)
            patch += QStringLiteral("[Output %1]\nMessage = \"7DF 02 01 %1\"\nFilter = \"7E8 03 41 %1\"\n"
                                    "OutputOffset = %2\nDisplayOffset = %3\nName = \"Output number %1\"\n"
                                    "Timeout = %4\nComments = \"changed while the link was cut, output %1\"\n")
                         .arg(n)
                         .arg(1000 + n)
                         .arg(n)
                         .arg(300 + n)
                         .toUtf8();
        WriteFile("patch.txt", patch);
        auto sim = StartPacedSim();
        const QString port = sim->pty();

        QProcess ctl;
        ctl.setProcessEnvironment(env);
        ctl.start(BinDir() + QStringLiteral("/vantorctl"), {"write", Path("patch.txt"), "--port", port, "--yes"});
        ctl.closeWriteChannel();
        ASSERT_TRUE(vcfg::test::WaitFor([&] { return !SettingLinesSent().isEmpty(); }, 20000, 1));
        cut(*sim);
        ASSERT_TRUE(ctl.waitForFinished(30000));
        const QStringList err = QString::fromUtf8(ctl.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(ctl.exitCode(), 2) << err.join('\n').toStdString();
        static const QRegularExpression summary(
            QStringLiteral("^vantorctl: the link was lost after (\\d+) of 112 settings were sent: (\\d+) confirmed, "
                           "(\\d+) unconfirmed \\(not seen back\\)$"));
        ASSERT_FALSE(err.isEmpty());
        const QRegularExpressionMatch m = summary.match(err.last());
        ASSERT_TRUE(m.hasMatch()) << err.join('\n').toStdString();
        const int sent = m.captured(1).toInt(), confirmed = m.captured(2).toInt(), unconfirmed = m.captured(3).toInt();
        EXPECT_EQ(confirmed + unconfirmed, sent);
        EXPECT_GT(unconfirmed, 0);
        EXPECT_FALSE(err.join('\n').contains("refused")) << err.join('\n').toStdString();

        // The journal: one line per setting that went out; the confirmed
        // ones with the value kept, the others "(no echo)".
        std::map<QString, QString> journal; // "Output 3 Timeout" -> kept
        for (const QString& line : Lines("state/vantor/journal.log")) {
            const QStringList f = line.split('\t');
            ASSERT_EQ(f.size(), 12) << line.toStdString();
            journal["Output " + f[3] + " " + f[4]] = f[7];
        }
        EXPECT_EQ(int(journal.size()), sent);
        EXPECT_EQ(int(std::count_if(journal.begin(), journal.end(), [](auto& e) { return e.second == "(no echo)"; })),
                  unconfirmed);

        mend(*sim);
        const Result diff = Ctl({"diff", Path("patch.txt"), "--port", sim->pty()});
        ASSERT_NE(diff.exit, 2) << Show(diff);
        static const QRegularExpression change(QStringLiteral("^(Output \\d+ \\w+): "));
        std::set<QString> lacking;
        for (const QString& line : diff.out.split('\n', Qt::SkipEmptyParts))
            lacking.insert(change.match(line).captured(1));
        for (const auto& [setting, kept] : journal)
            EXPECT_TRUE(kept == "(no echo)" || !lacking.contains(setting)) << setting.toStdString();
        for (const QString& setting : lacking)
            EXPECT_TRUE(!journal.contains(setting) || journal[setting] == "(no echo)") << setting.toStdString();
    }
    // Echoes at the wire's pace, so the cut comes while they are on their way.
    std::unique_ptr<SimProcess> StartPacedSim() { return StartSim({"--pace"}); }
};

TEST_F(VantorctlLostLink, AnUnpluggedAdapterIsALostLinkNotARefusal) {
    WriteAndCut([](SimProcess& sim) { EXPECT_EQ(sim.command("unplug"), "UNPLUGGED"); },
                [](SimProcess& sim) { EXPECT_TRUE(sim.command("plug").startsWith("PTY ")); });
}

TEST_F(VantorctlLostLink, AHungDeviceIsALostLinkNotARefusal) {
    WriteAndCut([](SimProcess& sim) { ASSERT_EQ(::kill(pid_t(sim.pid()), SIGSTOP), 0); },
                [](SimProcess& sim) { ASSERT_EQ(::kill(pid_t(sim.pid()), SIGCONT), 0); });
}

// A change journal that cannot take a line stops write and records assign
// before the first put, with the journal's path and the system's reason;
// --no-journal writes without one and says so.
TEST_F(Vantorctl, AnUnwritableJournalSendsNothing) {
    QProcess make;
    make.start(BinDir() + "/vantor-sampledb", {Path("lib.db")});
    ASSERT_TRUE(make.waitForFinished(10000) && make.exitCode() == 0) << make.readAllStandardError().constData();
    auto sim = StartSim();
    const QString port = sim->pty();
    WriteFile("patch.txt", "[Output 3]\nOutputOffset = 25\n");
    const QString journal = Path("state/vantor/journal.log");
    struct Row {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    // clang-format off
    const Row rows[] = {
        {"a folder in its place", [&] { QDir().mkpath(journal); }, "Is a directory"},
        {"a file in place of its folder", [&] { QDir().mkpath(Path("state")); WriteFile("state/vantor", "x"); }, "Not a directory"},
        {"a link to a device", [&] { QDir().mkpath(Path("state/vantor")); QFile::link("/dev/full", journal); }, "it is not a regular file"},
    };
    // clang-format on
    for (const Row& row : rows) {
        QDir(Path("state")).removeRecursively();
        row.make();
        const QString said =
            "vantorctl: the change journal " + journal + " cannot be written: " + row.reason + "; nothing was sent";
        Result r = Ctl({"write", Path("patch.txt"), "--port", port, "--yes"});
        EXPECT_EQ(r.exit, 2) << row.name << Show(r);
        EXPECT_EQ(r.err, QStringList{said}) << row.name << Show(r);
        r = Ctl({"records", "assign", "Engine Speed", "--output", "1", "--port", port, "--db", Path("lib.db")});
        EXPECT_EQ(r.exit, 2) << row.name << Show(r);
        EXPECT_EQ(r.err, QStringList{said}) << row.name << Show(r);
        EXPECT_TRUE(SettingLinesSent().isEmpty()) << row.name << SettingLinesSent().join('\n').toStdString();
    }

    const Result r = Ctl({"write", Path("patch.txt"), "--port", port, "--yes", "--no-journal"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(r.err, (QStringList{"vantorctl: writing without the change journal (--no-journal)",
                                  "vantorctl: 1 settings written, 0 refused or changed by the device",
                                  "vantorctl: 1 setting(s) are in the device's working settings only; \"vantorctl "
                                  "save\" stores them"}));
    EXPECT_EQ(SettingLinesSent(), QStringList{"QZ5 3,7,25"});
    EXPECT_TRUE(QFileInfo(journal).isSymLink()); // left as it was
}

// A damaged file is refused before anything is sent, with the file and line.
TEST_F(Vantorctl, DamagedFileSendsNothing) {
    auto sim = StartSim();
    struct Bad {
        const char* text;
        const char* where;
    };
    const Bad bad[] = {
        {"[Output 3]\nOutputOffset = 25\nNmae = \"x\"\n", ":3: unknown key \"Nmae\""},
        {"[Output 3]\nOutputOffset = 25\n[Output 99]\n", ":3: unknown section"},
        {"[Output 3]\nOutputOffset = 25\nOutputOffset = 26\n", ":3: duplicate key"},
        {"[Output 3]\nOutputOffset = 25\nLength = eight\n", ":3: Length needs a whole number"},
        {"[Output 3]\nOutputOffset = 25\nName = \"\xce\xa9\"\n", ":3: Name: the character U+03A9"},
        {"[Output 3]\nOutputOffset = 25\nName = \"unclosed\n", ":3: Name: the text has no closing quote"},
    };
    for (const Bad& b : bad) {
        WriteFile("bad.txt", b.text);
        for (const char* command : {"write", "diff"}) {
            QStringList args{command, Path("bad.txt"), "--port", sim->pty()};
            if (QLatin1String(command) == "write") args << "--yes";
            const Result r = Ctl(args);
            EXPECT_EQ(r.exit, 2) << b.where << Show(r);
            ASSERT_EQ(r.err.size(), 1) << Show(r);
            EXPECT_TRUE(r.err[0].startsWith("vantorctl: " + Path("bad.txt") + QString::fromUtf8(b.where))) << Show(r);
        }
    }
    // Not even a connection was made.
    EXPECT_TRUE(Lines("sim.log").isEmpty()) << Lines("sim.log").join('\n').toStdString();
}

TEST_F(Vantorctl, BadInputGetsOneLineAndAnError) {
    auto sim = StartSim();
    auto silent = std::make_unique<SimProcess>(QStringList{"--no-live", "--silent-after", "0"});
    ReadFactory("good.txt");
    QDir().mkpath(Path("adir"));
    // A port another program has open is in use.
    const int holder = ::open(sim->pty().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    struct Case {
        QStringList args;
        QString line;   // a part of the first line on stderr
        QString doctor; // the port a failing connection points the doctor at
    };
    const Case cases[] = {
        {{"read", "--port", "COM9"}, "\"COM9\" is not a port", {}},
        {{"read", "--port", "/dev/vantor-none"}, "/dev/vantor-none: Invalid COM Port Selected.", "/dev/vantor-none"},
        // Not a terminal, and open in many programs: still no port in use.
        {{"read", "--port", "/dev/null"}, "/dev/null: Invalid COM Port Selected.", "/dev/null"},
        {{"read", "--port", sim->pty()}, sim->pty() + ": Selected COM Port Already In Use.", sim->pty()},
        {{"read", "--port", silent->pty()},
         silent->pty() + ": Unable to Connect With Selected COM Port.",
         silent->pty()},
        {{"diff", Path("missing.txt"), "--port", sim->pty()}, Path("missing.txt") + ": cannot read", {}},
        {{"write", Path("adir"), "--port", sim->pty(), "--yes"}, Path("adir") + ": cannot read", {}},
        {{"read"}, "no port given (--port) and none stored", {}},
        {{"read", "--format", "xml", "--port", "COM1"}, "--format is text or json", {}},
        {{"write", Path("good.txt"), "--outputs", "0", "--port", "COM1", "--yes"},
         "--outputs: \"0\" is not an output",
         {}},
        {{"frobnicate"}, "unknown command \"frobnicate\"", {}},
        {{"live", "--duration", "0", "--port", "COM1"}, "--duration takes a number of seconds above 0", {}},
        {{"live", "--duration", "1,5", "--port", "COM1"}, "--duration takes a number of seconds above 0", {}},
        {{"live", "--csv", Path("adir"), "--port", sim->pty()}, Path("adir") + ": ", {}},
    };
    for (const Case& c : cases) {
        const Result r = Ctl(c.args);
        EXPECT_EQ(r.exit, 2) << c.args.join(' ').toStdString() << Show(r);
        ASSERT_FALSE(r.err.isEmpty()) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err[0].contains(c.line)) << Show(r);
        // One line, but usage errors add the pointer to --help and a port
        // that failed adds the pointer to the doctor.
        if (c.doctor.isEmpty()) {
            EXPECT_LE(r.err.size(), r.err.last().contains("--help") ? 2 : 1) << Show(r);
        } else {
            EXPECT_EQ(r.err.size(), 2) << Show(r);
            EXPECT_EQ(r.err.last(), QStringLiteral("vantorctl: run \"vantorctl doctor %1\" to see why").arg(c.doctor))
                << Show(r);
        }
        // Not a terminal: no "connecting to" line, only what went wrong.
        EXPECT_FALSE(r.err.join('\n').contains("connecting")) << Show(r);
        EXPECT_TRUE(r.out.isEmpty()) << Show(r);
    }
    ::close(holder);
    EXPECT_TRUE(SettingLinesSent().isEmpty());
}

// vantorctl with its standard error on a pseudo-terminal, as a person at a
// terminal runs it; what the terminal received, in the order it came.
struct TerminalRun {
    int exit = -1;
    QString out;
    QByteArray terminal;
};
// With `typed`, standard input is the terminal too and gets those keys.
TerminalRun RunOnTerminal(const QStringList& args, const QProcessEnvironment& env, const QByteArray& typed = {}) {
    TerminalRun r;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return r;
    const QString slave = QString::fromLocal8Bit(::ptsname(master));
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const auto drain = [&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) r.terminal.append(buf, n);
    };
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(slave);
    if (!typed.isEmpty()) p.setStandardInputFile(slave);
    p.start(BinDir() + QStringLiteral("/vantorctl"), args);
    p.closeWriteChannel();
    if (!typed.isEmpty() && ::write(master, typed.constData(), size_t(typed.size())) != typed.size()) return r;
    // Drained as it runs, so a full terminal never holds the program up.
    QDeadlineTimer deadline(30000);
    while (!p.waitForFinished(50) && !deadline.hasExpired()) drain();
    drain();
    ::close(master);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

// At a terminal write asks first; answered, it ends with what stays in the
// device's working settings only.
TEST_F(Vantorctl, WriteAtATerminalAsksAndEndsWithWhatIsUnsaved) {
    auto sim = StartChangedSim("QZ5 3,7,25\nQZ5 5,11,Throttle 2\n");
    const TerminalRun r = RunOnTerminal({"write", Path("factory.txt"), "--port", sim->pty()}, env, "y\n");
    QString text = QString::fromUtf8(r.terminal);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(r.exit, 0) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Write 2 setting(s) to %1? [y/N] ").arg(sim->pty())))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("vantorctl: 2 settings written, 0 refused or changed by the device\n"
                              "vantorctl: 2 setting(s) are in the device's working settings only; \"vantorctl save\" "
                              "stores them\n"))
        << text.toStdString();
    EXPECT_EQ(SettingLinesSent(), (QStringList{"QZ5 3,7,0", "QZ5 5,11,Throttle Position"}));
}

// A device that does not answer: a terminal sees the port and the seconds
// counting, rewritten in place, then why and what to run.
TEST_F(Vantorctl, ConnectingCountsTheSecondsOnATerminal) {
    auto silent = std::make_unique<SimProcess>(QStringList{"--no-live", "--silent-after", "0"});
    ASSERT_FALSE(silent->pty().isEmpty());
    const TerminalRun r = RunOnTerminal({"read", "--port", silent->pty()}, env);
    const QString text = QString::fromUtf8(r.terminal);
    EXPECT_EQ(r.exit, 2) << text.toStdString();
    const QString connecting = QStringLiteral("connecting to %1\u2026 ").arg(silent->pty());
    for (int second : {0, 1, 2, 3, 4})
        EXPECT_TRUE(text.contains(QStringLiteral("\r\033[K%1%2 s").arg(connecting).arg(second)))
            << second << text.toStdString();
    // The counting line is taken away before the failure is told.
    const QString failure = QStringLiteral("\r\033[Kvantorctl: %1: Unable to Connect With Selected COM Port.\r\n"
                                           "vantorctl: run \"vantorctl doctor %1\" to see why\r\n")
                                .arg(silent->pty());
    EXPECT_TRUE(text.endsWith(failure)) << text.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

// A device that answers: the line goes once the link is up, and the command
// says what it did as it does in a pipe.
TEST_F(Vantorctl, ConnectingLineGoesOnceTheDeviceAnswers) {
    auto sim = StartSim();
    const TerminalRun r = RunOnTerminal({"save", "--port", sim->pty()}, env);
    const QString text = QString::fromUtf8(r.terminal);
    EXPECT_EQ(r.exit, 0) << text.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("save: %1\n").arg(sim->pty()));
    EXPECT_TRUE(text.startsWith(QStringLiteral("\r\033[Kconnecting to %1\u2026 0 s").arg(sim->pty())))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("\r\033[K")) << text.toStdString();
}

// A port in use says which program holds it, so the user knows what to close.
TEST_F(Vantorctl, PortInUseNamesItsHolder) {
    auto sim = StartSim();
    QProcess holder;
    holder.start("sh", {"-c", "exec sleep 30 < \"$0\"", sim->pty()});
    ASSERT_TRUE(holder.waitForStarted());
    const QString fd0 = QStringLiteral("/proc/%1/fd/0").arg(holder.processId());
    for (int i = 0; i < 100 && QFile::symLinkTarget(fd0) != sim->pty(); ++i) QThread::msleep(10);
    ASSERT_EQ(QFile::symLinkTarget(fd0), sim->pty());
    const qint64 pid = holder.processId();
    const Result r = Ctl({"read", "--port", sim->pty()});
    holder.kill();
    holder.waitForFinished();
    EXPECT_EQ(r.exit, 2) << Show(r);
    ASSERT_EQ(r.err.size(), 2) << Show(r);
    EXPECT_EQ(r.err[0], QStringLiteral("vantorctl: %1: Selected COM Port Already In Use. Held by sleep (pid %2).")
                            .arg(sim->pty())
                            .arg(pid))
        << Show(r);
    EXPECT_EQ(r.err[1], QStringLiteral("vantorctl: run \"vantorctl doctor %1\" to see why").arg(sim->pty()));
}

// A library keeps update periods (ms), the device and settings files speak
// rates (per second). One rule turns a period into the rate sent: -1 stays,
// a period below 1 goes as 0, any other as 1000 / period; every path follows
// it: records show (the period, labelled), export (the rate), assign (the
// rate on the wire) and import of the export (the period staged).
TEST_F(Vantorctl, UpdatePeriodsFollowOneRuleOnEveryPath) {
    QProcess make;
    make.start(BinDir() + "/vantor-sampledb", {Path("lib.db")});
    ASSERT_TRUE(make.waitForFinished(10000) && make.exitCode() == 0);
    make.start(BinDir() + "/vantor-sampledb", {Path("back.db")});
    ASSERT_TRUE(make.waitForFinished(10000) && make.exitCode() == 0);
    struct Row {
        const char* name;
        int period;     // in the library
        float rate;     // sent and exported
        int staged;     // the period the rate stands for, as imported
        int assignExit; // 3: the wire's six decimals carry 0.030519 for 1000 / 32767, the period 32766
    };
    // clang-format off
    const Row rows[] = {
        {"most negative", -32768, 0.0f,                                 0,     0},
        {"negative",      -5,     0.0f,                                 0,     0},
        {"minus one",     -1,     -1.0f,                                -1,    0},
        {"zero",          0,      0.0f,                                 0,     0},
        {"one",           1,      1000.0f,                              1,     0},
        {"three",         3,      static_cast<float>(1000.0 / 3),       3,     0},
        {"hundred",       100,    10.0f,                                100,   0},
        {"most positive", 32767,  static_cast<float>(1000.0 / 32767),   32767, 3},
    };
    // clang-format on
    auto addRecord = [&](const QString& name, int period) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "periods");
        db.setDatabaseName(Path("lib.db"));
        bool ok = db.open();
        QSqlQuery q(db);
        ok =
            ok &&
            q.exec(QStringLiteral("CREATE TEMP TABLE t AS SELECT * FROM \"PID Table\" WHERE Name = 'Engine Speed'")) &&
            q.exec(QStringLiteral("UPDATE t SET ID = NULL, Name = '%1', \"Update Rate\" = %2").arg(name).arg(period)) &&
            q.exec(QStringLiteral("INSERT INTO \"PID Table\" SELECT * FROM t"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("periods");
        return ok;
    };
    for (const Row& r : rows) ASSERT_TRUE(addRecord(r.name, r.period)) << r.name;

    Result out = Ctl({"records", "export", Path("lib.txt"), "--db", Path("lib.db")});
    ASSERT_EQ(out.exit, 0) << Show(out);
    const QString text = QString::fromUtf8(ReadFile("lib.txt"));
    out = Ctl({"records", "import", Path("lib.txt"), "--db", Path("back.db"), "--replace"});
    ASSERT_EQ(out.exit, 0) << Show(out);
    auto sim = StartSim();
    for (const Row& r : rows) {
        // show: the library's period under the library's name.
        out = Ctl({"records", "show", r.name, "--db", Path("lib.db")});
        EXPECT_TRUE(out.out.contains(QStringLiteral("\nUpdate Rate = %1 ms\n").arg(r.period))) << r.name << Show(out);
        // export: the rate in the record's section.
        const QRegularExpression section(
            QStringLiteral("\\[Record \"%1\"\\][^\\[]*\nUpdateRate = ([-0-9.]+)\n").arg(r.name));
        const QRegularExpressionMatch m = section.match(text);
        ASSERT_TRUE(m.hasMatch()) << r.name << text.toStdString();
        EXPECT_EQ(m.captured(1).toFloat(), r.rate) << r.name << ": exported " << m.captured(1).toStdString();
        // import: the period the exported rate stands for.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "back");
            db.setDatabaseName(Path("back.db"));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(
                q.exec(QStringLiteral("SELECT \"Update Rate\" FROM \"PID Table\" WHERE Name = '%1'").arg(r.name)) &&
                q.next());
            EXPECT_EQ(q.value(0).toInt(), r.staged) << r.name;
        }
        QSqlDatabase::removeDatabase("back");
        // assign: the rate on the wire.
        const qsizetype before = SettingLinesSent().size(); // the simulator appends to its log
        out = Ctl({"records", "assign", r.name, "--output", "1", "--port", sim->pty(), "--db", Path("lib.db")});
        EXPECT_EQ(out.exit, r.assignExit) << r.name << Show(out);
        const QStringList sent = SettingLinesSent().mid(before).filter(QRegularExpression("^QZ5 1,10,"));
        ASSERT_EQ(sent.size(), 1) << r.name;
        const float wire = sent[0].mid(9).toFloat();
        EXPECT_NEAR(wire, r.rate, 5e-7 + std::abs(r.rate) * 1e-6) << r.name << ": " << sent[0].toStdString();
    }

    // A rate whose period lies outside 16 bits is sent by no path: the
    // library takes no such period (Assign and export refuse one it held).
    const int before = Ctl({"records", "list", "--db", Path("back.db")}).out.count('\n');
    WriteFile("slow.txt", "[Record \"too slow\"]\nUpdateRate = 0.01\n");
    out = Ctl({"records", "import", Path("slow.txt"), "--db", Path("back.db")});
    EXPECT_EQ(out.exit, 2) << Show(out);
    EXPECT_TRUE(out.err.join('\n').contains("\"too slow\" could not be written")) << Show(out);
    EXPECT_EQ(Ctl({"records", "list", "--db", Path("back.db")}).out.count('\n'), before);
}

// Names, comments and messages of the library may hold anything; what
// vantorctl prints of them shows control characters as \xHH (a terminal
// obeys an ESC it is sent), and an error quoting a long value shows its
// first 60 characters and its length.
TEST_F(Vantorctl, TextsFromTheLibraryReachNoTerminalRaw) {
    QProcess make;
    make.start(BinDir() + "/vantor-sampledb", {Path("lib.db")});
    ASSERT_TRUE(make.waitForFinished(10000) && make.exitCode() == 0);
    const QString colour = QStringLiteral("ctl\001\033[31m"), cr = QStringLiteral("cr\rname");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "hostile");
        db.setDatabaseName(Path("lib.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TEMP TABLE t AS SELECT * FROM \"PID Table\" WHERE Name = 'Engine Speed'"));
        for (const QString& name : {colour, cr}) {
            ASSERT_TRUE(q.prepare("UPDATE t SET ID = NULL, Name = ?, Comments = ?"));
            q.addBindValue(name);
            q.addBindValue(QStringLiteral("\033]0;title\007"));
            ASSERT_TRUE(q.exec());
            ASSERT_TRUE(q.exec("INSERT INTO \"PID Table\" SELECT * FROM t"));
        }
    }
    QSqlDatabase::removeDatabase("hostile");
    auto controls = [](const Result& r) {
        for (const QString& text : {r.out, r.err.join('\n')})
            for (const QChar c : text)
                if ((c.unicode() < 0x20 && c != u'\n') || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) return true;
        return false;
    };
    const QString db = Path("lib.db");
    Result r = Ctl({"records", "list", "--db", db});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.out.contains("\nctl\\x01\\x1B[31m\ncr\\x0Dname\n")) << Show(r);
    EXPECT_FALSE(controls(r)) << Show(r);

    r = Ctl({"records", "show", colour, "--db", db});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.out.contains("Name = \"ctl\\x01\\x1B[31m\"\n")) << Show(r);
    EXPECT_TRUE(r.out.contains("Comments = \"\\x1B]0;title\\x07\"")) << Show(r);
    EXPECT_FALSE(controls(r)) << Show(r);

    auto sim = StartSim();
    r = Ctl({"records", "assign", cr, "--output", "1", "--port", sim->pty(), "--db", db});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.err.join('\n').contains("\"cr\\x0Dname\" written to output 1")) << Show(r);
    EXPECT_FALSE(controls(r)) << Show(r);

    // A library file naming the record again: skipped, by its escaped name.
    WriteFile("again.txt", "[Record \"ctl\\x01\\x1B[31m\"]\nIndex = 1\n");
    r = Ctl({"records", "import", Path("again.txt"), "--db", db});
    EXPECT_TRUE(r.err.join('\n').contains("\"ctl\\x01\\x1B[31m\" is in")) << Show(r);
    EXPECT_FALSE(controls(r)) << Show(r);

    // A long value comes back as its first 60 characters and its length.
    const QString tenThousand = QString(9999, u'n') + QChar(0x1B);
    for (const QStringList& args :
         {QStringList{"records", "show", tenThousand, "--db", db},
          QStringList{"records", "assign", tenThousand, "--output", "1", "--port", sim->pty(), "--db", db}}) {
        r = Ctl(args);
        EXPECT_EQ(r.exit, 2) << Show(r);
        ASSERT_EQ(r.err.size(), 1) << Show(r);
        EXPECT_TRUE(r.err[0].contains(QStringLiteral("no record named \"") + QString(60, u'n') +
                                      QStringLiteral("\u2026\" (10000 characters)")))
            << Show(r);
        EXPECT_LT(r.err[0].size(), 200) << Show(r);
    }
}

// Every file vantorctl is given or finds (settings files for diff and
// write, library files for records import, VantorConfig.ini, QZ5Parser.ini)
// is refused by name and reason when it is no regular file or larger than
// 16 MiB, before it is read. Under a memory and a time limit: reading
// /dev/zero whole or waiting for a FIFO's writer fails here instead of
// taking the machine (vantor-memcap bounds the address space, and the
// resident memory where AddressSanitizer needs the address space itself;
// over the bound it exits 125).
TEST_F(Vantorctl, OddFilesAreRefusedBeforeTheyAreRead) {
    auto sim = StartSim();
    QProcess make;
    make.start(BinDir() + "/vantor-sampledb", {Path("lib.db")});
    ASSERT_TRUE(make.waitForFinished(10000) && make.exitCode() == 0);
    QDir().mkpath(Path("config/vantor"));
    enum class Kind { Zero, Fifo, Folder, Big };
    auto place = [](Kind kind, const QString& file) {
        const QByteArray name = QFile::encodeName(file);
        switch (kind) {
        case Kind::Zero: return ::symlink("/dev/zero", name.constData()) == 0;
        case Kind::Fifo: return ::mkfifo(name.constData(), 0600) == 0;
        case Kind::Folder: return QDir().mkdir(file);
        case Kind::Big: {
            QFile f(file);
            return f.open(QIODevice::WriteOnly) && f.resize(17 * 1024 * 1024); // sparse
        }
        }
        return false;
    };
    auto remove = [](const QString& file) { return QFile::remove(file) || QDir().rmdir(file); };
    struct Odd {
        const char* name;
        Kind kind;
        QString reason;
    };
    // clang-format off
    const Odd odds[] = {
        {"link to /dev/zero",  Kind::Zero,   "it is a character device, not a regular file"},
        {"FIFO",               Kind::Fifo,   "it is a FIFO, not a regular file"},
        {"folder",             Kind::Folder, "it is a folder, not a regular file"},
        {"larger than 16 MiB", Kind::Big,    "it is larger than 16 MiB (17825792 bytes)"},
    };
    // clang-format on
    struct Reader {
        const char* name;
        QString file;
        QStringList args;
        int exit;
        bool onStdout; // the reason shows where the command shows the port's origin
    };
    const QString odd = Path("odd.txt"), ini = Path("config/vantor/VantorConfig.ini"),
                  control = Path("config/vantor/QZ5Parser.ini");
    const Reader readers[] = {
        {"diff", odd, {"diff", odd, "--port", sim->pty()}, 2, false},
        {"write", odd, {"write", odd, "--port", sim->pty(), "--yes"}, 2, false},
        {"records import", odd, {"records", "import", odd, "--db", Path("lib.db")}, 2, false},
        {"VantorConfig.ini", ini, {"read"}, 2, false},
        {"QZ5Parser.ini", control, {"doctor", "COM1"}, 1, true},
    };
    for (const Odd& o : odds) {
        for (const Reader& r : readers) {
            ASSERT_TRUE(place(o.kind, r.file)) << o.name;
            const vcfg::test::CtlRun run =
                vcfg::test::RunCtl({.program = BinDir() + QStringLiteral("/vantorctl"),
                                    .args = r.args,
                                    .env = env,
                                    .wrapper = {VANTOR_MEMCAP_EXE, "--as=2147483648", "--rss=536870912"},
                                    .timeoutMs = 15000});
            const std::string what = std::string(r.name) + ", " + o.name + ": ";
            EXPECT_EQ(run.exit, r.exit) << what << vcfg::test::Show(run);
            EXPECT_TRUE((r.onStdout ? run.out : run.err)
                            .contains(r.file + (r.file == odd ? ": cannot read: " : " was not read: ") + o.reason) ||
                        run.err.contains("cannot read " + r.file + ": " + o.reason))
                << what << vcfg::test::Show(run);
            EXPECT_TRUE(remove(r.file)) << what;
        }
    }
    EXPECT_TRUE(SettingLinesSent().isEmpty());
}

TEST_F(Vantorctl, StoredPortIsTheDefault) {
    auto sim = StartSim();
    QDir().mkpath(Path("config/vantor"));
    WriteFile("config/vantor/VantorConfig.ini", "[Communications]\nCOM Port= 2\n");
    env.insert(QStringLiteral("VANTOR_COM2"), sim->pty());
    const Result r = Ctl({"save"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(r.out, "save: COM2 (" + sim->pty() + ")\n");
    EXPECT_TRUE(Lines("sim.log").contains("QZ5 0,0"));
    const Result restore = Ctl({"restore"});
    EXPECT_EQ(restore.exit, 0) << Show(restore);
    EXPECT_TRUE(Lines("sim.log").contains("reset"));
}

TEST_F(Vantorctl, HelpOnEveryCommand) {
    Result r = Ctl({"--help"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(r.out.contains("Exit status:"));
    for (const char* command :
         {"read", "diff", "edit", "write", "save", "restore", "records", "ports", "doctor", "monitor", "live"}) {
        r = Ctl({command, "--help"});
        EXPECT_EQ(r.exit, 0) << command << Show(r);
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("usage: vantorctl ") + command)) << Show(r);
        // The texts are UTF-8: read as Latin-1 a "\u2192" would come out as "\u00e2\u0086\u0092".
        EXPECT_FALSE(r.out.contains(QChar(0x00e2))) << command << Show(r);
    }
    EXPECT_TRUE(Ctl({"monitor", "--help"}).out.contains(QStringLiteral("12.345 \u2192 QZ5 3,6,0.25")));
}

// monitor prints the conversation as it happens and ends on Ctrl+C with 0;
// pings are left out on request, and --decode adds the meaning.
TEST_F(Vantorctl, MonitorPrintsTheWireUntilInterrupted) {
    struct Run {
        QStringList options;
        bool pings;
        bool decoded;
    };
    for (const Run& run : {Run{{}, true, false}, Run{{"--decode", "--no-pings"}, false, true}}) {
        auto sim = StartSim();
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(BinDir() + QStringLiteral("/vantorctl"), QStringList{"monitor", "--port", sim->pty()} + run.options);
        ASSERT_TRUE(p.waitForStarted());
        // The connection asks for the whole report; output 16's comment comes
        // last. Bound by time, not by reads: the report comes in as many
        // small reads as the program's speed makes.
        QByteArray out;
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && p.state() != QProcess::NotRunning && !out.contains("QZ5 16,18,")) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        ASSERT_GT(p.processId(), 0) << out.left(400).constData(); // still running
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        ASSERT_TRUE(p.waitForFinished(5000));
        out += p.readAllStandardOutput();
        const QString text = QString::fromUtf8(out);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\u2192 QZ5 0,1\\r\\n"))) << text.toStdString(); // the read
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\u2190 QZ5 16,18,.*\\\\r\\\\n"))))
            << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("QZ5 0,5\\r\\n")), run.pings) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("\n    Output 16 ")), run.decoded) << text.toStdString();
        // Every entry starts with seconds and a direction.
        static const QRegularExpression entry(QStringLiteral("^\\d+\\.\\d{3} [\u2192\u2190\u00b7] "));
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("    "))) continue; // a meaning
            EXPECT_TRUE(entry.match(line).hasMatch()) << line.toStdString();
        }
    }
}

// The adapter pulled out while a command talks to it: the command ends at
// once, not at the next ping's failure, and says what happened.
TEST_F(Vantorctl, AnUnplugEndsTheCommandAndSaysTheAdapterWasRemoved) {
    struct Run {
        const char* name;
        QStringList args;
    };
    // clang-format off
    const Run runs[] = {
        {"during a read, paced as a real line", {"read", "-o", "read.txt"}},
        {"during monitor",                      {"monitor"}},
    };
    // clang-format on
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        QFile::remove(Path(QStringLiteral("sim.log")));
        auto sim = StartSim({QStringLiteral("--pace")});
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(BinDir() + QStringLiteral("/vantorctl"), run.args + QStringList{"--port", sim->pty()});
        ASSERT_TRUE(p.waitForStarted());
        // Unplugged once the full report was asked for.
        ASSERT_TRUE(vcfg::test::WaitFor([&] { return Lines(QStringLiteral("sim.log")).contains("QZ5 0,1"); }, 5000));
        ASSERT_EQ(sim->command("unplug"), "UNPLUGGED");
        ASSERT_TRUE(p.waitForFinished(5000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
        EXPECT_EQ(err, QStringLiteral("vantorctl: %1: the adapter was removed\n").arg(sim->pty())) << err.toStdString();
    }
}

// Live values: the simulator reports each output at its update rate.
class VantorctlLive : public Vantorctl {
protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(QStringList{});
        ASSERT_FALSE(sim->pty().isEmpty()) << sim->error().toStdString();
    }
    std::unique_ptr<SimProcess> sim;
};

const char kHeader[] = "time_s,output,name,value_uV,display_value";

TEST_F(VantorctlLive, PrintsTheChosenOutputsInDisplayUnitsUntilTheTimeIsUp) {
    const Result r = Ctl({"live", "--port", sim->pty(), "--outputs", "1,6", "--duration", "1.5"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], QLatin1String(kHeader));
    // Factory scaling: output 1 "Engine Speed" 0.25 + 0 at 10/s, output 6
    // "Mass Air Flow" 0.01 + 0 at 20/s.
    static const QRegularExpression row(QStringLiteral("^(\\d+\\.\\d{3}),(\\d+),\"([^\"]*)\",(-?\\d+),(.*)$"));
    int rows[2] = {0, 0};
    double lastTime = 0;
    for (const QString& line : lines.mid(1)) {
        const auto m = row.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const int output = m.captured(2).toInt();
        ASSERT_TRUE(output == 1 || output == 6) << line.toStdString();
        EXPECT_EQ(m.captured(3), output == 1 ? "Engine Speed" : "Mass Air Flow");
        const double scale = output == 1 ? 0.25 : 0.01;
        EXPECT_DOUBLE_EQ(m.captured(5).toDouble(), m.captured(4).toDouble() * scale) << line.toStdString();
        EXPECT_GE(m.captured(1).toDouble(), lastTime) << "times never go back";
        lastTime = m.captured(1).toDouble();
        ++rows[output == 1 ? 0 : 1];
    }
    EXPECT_LE(lastTime, 1.6);
    // Half the reports would be plenty for a loaded machine; none means Hush or a filter is wrong.
    EXPECT_GE(rows[0], 7) << Show(r);
    EXPECT_GE(rows[1], 15) << Show(r);
}

TEST_F(VantorctlLive, RecordsToAFileFlushedWhileRunningAndAppendsLater) {
    const QString file = Path("drive.csv");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(BinDir() + QStringLiteral("/vantorctl"), {"live", "--port", sim->pty(), "--csv", file});
    ASSERT_TRUE(p.waitForStarted());
    // While it runs, rows reach the disk within about a second.
    QByteArray seen;
    for (int i = 0; i < 60 && seen.count('\n') < 20; ++i) {
        p.waitForFinished(100);
        seen = ReadFile("drive.csv");
    }
    EXPECT_GE(seen.count('\n'), 20) << seen.toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());

    const QByteArray first = ReadFile("drive.csv");
    const Result again = Ctl({"live", "--port", sim->pty(), "--csv", file, "--duration", "0.5", "--outputs", "16"});
    ASSERT_EQ(again.exit, 0) << Show(again);
    const QByteArray both = ReadFile("drive.csv");
    ASSERT_TRUE(both.startsWith(first));
    EXPECT_TRUE(both.startsWith(QByteArray(kHeader) + "\r\n"));
    EXPECT_EQ(both.count(kHeader), 1) << "the header only once";
    // Every line whole, CR LF ended; the second run wrote output 16 only.
    const QList<QByteArray> added = both.mid(first.size()).split('\n');
    EXPECT_TRUE(added.last().isEmpty());
    EXPECT_GE(added.size(), 2);
    for (const QByteArray& line : added.mid(0, added.size() - 1)) {
        EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
        EXPECT_TRUE(line.contains(",16,\"Spare\",")) << line.toStdString();
    }
}

// The parameter library: assign writes the nineteen settings as the
// configurator's Assign does, checks the echoes the same way and names what
// the device did not keep.
// A device that hangs after the first five puts of an Assign: the write is
// no refusal but a lost link, and says how far it got; the journal holds the
// five confirmed puts and the rest as sent but not seen back.
TEST_F(Vantorctl, RecordsAssignToAHungDeviceIsALostLink) {
    QProcess make;
    make.start(BinDir() + "/vantor-sampledb", {Path("lib.db")});
    ASSERT_TRUE(make.waitForFinished(10000) && make.exitCode() == 0) << make.readAllStandardError().constData();
    auto sim = StartSim({"--hang-after", "5"});
    const Result r =
        Ctl({"records", "assign", "Engine Speed", "--output", "1", "--port", sim->pty(), "--db", Path("lib.db")});
    EXPECT_EQ(r.exit, 2) << Show(r);
    EXPECT_TRUE(r.out.isEmpty()) << Show(r);
    ASSERT_FALSE(r.err.isEmpty());
    EXPECT_EQ(r.err.last(), "vantorctl: the link was lost after 19 of 19 settings were sent: 5 confirmed, 14 "
                            "unconfirmed (not seen back)")
        << Show(r);
    const QStringList journal = Lines("state/vantor/journal.log");
    ASSERT_EQ(journal.size(), 19);
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const QString& l) { return Fields(l, 7, 1).value(0) == "(no echo)"; }),
              14);
}

// records assign --save stores the record once every echo came back as sent.
TEST_F(Vantorctl, RecordsAssignWithSaveStoresTheRecord) {
    QProcess make;
    make.start(BinDir() + "/vantor-sampledb", {Path("lib.db")});
    ASSERT_TRUE(make.waitForFinished(10000) && make.exitCode() == 0) << make.readAllStandardError().constData();
    auto sim = StartSim();
    const Result r = Ctl(
        {"records", "assign", "Engine Speed", "--output", "1", "--port", sim->pty(), "--db", Path("lib.db"), "--save"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    ASSERT_FALSE(r.err.isEmpty());
    EXPECT_EQ(r.err.last(), "vantorctl: 19 settings stored in the device's memory") << Show(r);
    const QStringList log = Lines("sim.log");
    ASSERT_TRUE(log.contains(kSaveLine)) << log.join('\n').toStdString();
    EXPECT_GT(log.indexOf(kSaveLine), log.indexOf("QZ5 1,18,OBD-II PID 0C, rpm x4, tach drive"));
}

TEST_F(Vantorctl, RecordsListShowAndAssign) {
    QProcess make;
    make.start(BinDir() + "/vantor-sampledb", {Path("lib.db")});
    ASSERT_TRUE(make.waitForFinished(10000) && make.exitCode() == 0) << make.readAllStandardError().constData();
    {
        // A value a strict device refuses.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "records-test");
        db.setDatabaseName(Path("lib.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("UPDATE \"PID Table\" SET \"Output Offset\" = 99999999 WHERE Name = 'Engine Speed'"));
    }
    QSqlDatabase::removeDatabase("records-test");
    const QString db = Path("lib.db");

    Result r = Ctl({"records", "list", "--db", db});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.out.startsWith("Engine Speed\nVehicle Speed\n")) << Show(r);
    r = Ctl({"records", "show", "Engine Speed", "--db", db});
    EXPECT_EQ(r.exit, 0) << Show(r);
    // The record under the library's names: its period is in milliseconds
    // (a settings file's "UpdateRate = 20" would be a rate, 20 per second).
    EXPECT_TRUE(r.out.startsWith("Source Channel = 1\nName = \"Engine Speed\"\n")) << Show(r);
    EXPECT_TRUE(r.out.contains("\nOutput Offset = 99999999\n")) << Show(r);
    EXPECT_TRUE(r.out.contains("\nUpdate Rate = 50 ms\n")) << Show(r);
    EXPECT_FALSE(r.out.contains("UpdateRate")) << Show(r);

    auto sim = StartSim({"--reject-out-of-range"});
    // Output 2 has another output type: nothing is sent.
    r = Ctl({"records", "assign", "Engine Speed", "--output", "2", "--port", sim->pty(), "--db", db});
    EXPECT_EQ(r.exit, 2) << Show(r);
    EXPECT_EQ(r.err, QStringList{"vantorctl: Error: Incorrect Output Type for this Channel: 2"});
    EXPECT_TRUE(SettingLinesSent().isEmpty());

    r = Ctl({"records", "assign", "Engine Speed", "--output", "1", "--port", sim->pty(), "--db", db});
    EXPECT_EQ(r.exit, 3) << Show(r);
    EXPECT_EQ(r.out, "Output 1 OutputOffset: sent 99999999, device kept 0\n");
    ASSERT_FALSE(r.err.isEmpty());
    EXPECT_EQ(r.err.last(),
              "vantorctl: 19 setting(s) are in the device's working settings only; \"vantorctl save\" stores them")
        << Show(r);
    const QStringList sent = SettingLinesSent();
    ASSERT_EQ(sent.size(), 19) << sent.join('\n').toStdString();
    // The order of the configurator's Assign: source channel, name, index, ...
    EXPECT_EQ(sent.mid(0, 3), (QStringList{"QZ5 1,0,1", "QZ5 1,11,Engine Speed", "QZ5 1,3,24"}));
    EXPECT_EQ(sent.last(), "QZ5 1,18,OBD-II PID 0C, rpm x4, tach drive");
    EXPECT_EQ(Lines("state/vantor/journal.log").size(), 19);

    for (const QStringList& bad :
         {QStringList{"records", "show", "nope", "--db", db}, QStringList{"records", "list", "--db", Path("none.db")},
          QStringList{"records", "assign", "Engine Speed", "--output", "17", "--db", db},
          QStringList{"records", "frob"}}) {
        r = Ctl(bad);
        EXPECT_EQ(r.exit, 2) << Show(r);
        EXPECT_EQ(r.err.size(), 1) << Show(r);
    }
}

// ---------------------------------------------------------------------------
// Snapshots, sessions, undo and the journal reader

// A settings file without its comment lines: a snapshot's header names the
// node and the session, a read's first line its time.
QByteArray Settings(const QByteArray& file) {
    QByteArrayList kept;
    for (const QByteArray& l : file.split('\n'))
        if (!l.startsWith('#')) kept << l;
    return kept.join('\n');
}

QStringList SnapshotNames(const QString& state) {
    return QDir(state + "/vantor/snapshots").entryList({"*.txt"}, QDir::Files, QDir::Name);
}

// The session field of each journal line.
QStringList Sessions(const QStringList& journal) {
    QStringList s;
    for (const QString& l : journal) s << Fields(l, 8, 1).value(0);
    return s;
}

TEST_F(Vantorctl, WriteSnapshotsThenUndoPutsBackExactlyWhatChangedAndUndoesItself) {
    auto sim = StartSim();
    const QString port = sim->pty();
    Result r = Ctl({"read", "--port", port, "-o", Path("before.txt")});
    ASSERT_EQ(r.exit, 0) << Show(r);
    WriteFile("patch.txt", "[Output 3]\nOutputOffset = 25\nName = \"Fuel\"\n[Output 7]\nTimeout = 300\n");
    r = Ctl({"write", Path("patch.txt"), "--port", port, "--yes", "--reason", "bench trim \u00e4"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    const QStringList writes = SettingLinesSent();
    EXPECT_EQ(writes, (QStringList{"QZ5 3,11,Fuel", "QZ5 3,7,25", "QZ5 7,17,300"}));

    // One snapshot, named by time and port, holding the settings before the write.
    const QStringList names = SnapshotNames(Path("state"));
    ASSERT_EQ(names.size(), 1);
    QString portName = port;
    EXPECT_TRUE(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ " + portName.replace('/', '_') + "\\.txt$")
            .match(names[0])
            .hasMatch())
        << names[0].toStdString();
    const QByteArray snapshot = ReadFile("state/vantor/snapshots/" + names[0]);
    EXPECT_EQ(Settings(snapshot), Settings(ReadFile("before.txt")));
    const QStringList journal = Lines("state/vantor/journal.log");
    ASSERT_EQ(journal.size(), 3);
    const QString session = Sessions(journal)[0];
    EXPECT_EQ(Sessions(journal), (QStringList{session, session, session}));
    EXPECT_TRUE(snapshot.contains("\n# Node: " + port.toUtf8() +
                                  "\n# By-id: -\n# Firmware: Vantor V2.10\n# Session: " + session.toUtf8() + "\n"))
        << snapshot.left(400).constData();
    // Who and why: the login name (the tests run as root) and the reason, quoted.
    EXPECT_EQ(Fields(journal[0], 9, 3).mid(0, 2), (QStringList{"\"root\"", "\"bench trim \u00e4\""}));
    EXPECT_EQ(Fields(journal[0], 11, 1)[0].size(), 36); // a UUID
    EXPECT_NE(Fields(journal[0], 11, 1), Fields(journal[1], 11, 1));

    // A dry run shows what an undo would put back and sends nothing.
    // The simulator keeps its log open: what an undo sent is what follows.
    qsizetype seen = SettingLinesSent().size();
    r = Ctl({"undo", "--port", port, "--dry-run"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(r.out, "Output 3 Name: \"Fuel\" -> \"Coolant Temp\"\nOutput 3 OutputOffset: 25 -> 0\n"
                     "Output 7 Timeout: 300 -> 1000\n")
        << Show(r);
    EXPECT_EQ(SettingLinesSent().size(), seen);

    // The undo puts back those three and nothing else, journaled as a session of its own.
    r = Ctl({"undo", "--port", port, "--yes"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(SettingLinesSent().mid(seen), (QStringList{"QZ5 3,11,Coolant Temp", "QZ5 3,7,0", "QZ5 7,17,1000"}));
    r = Ctl({"diff", Path("before.txt"), "--port", port});
    EXPECT_EQ(r.exit, 0) << Show(r);
    const QStringList afterUndo = Lines("state/vantor/journal.log");
    ASSERT_EQ(afterUndo.size(), 6);
    EXPECT_NE(Sessions(afterUndo)[3], session);
    EXPECT_EQ(Fields(afterUndo[3], 10, 1), QStringList{"\"undo of session " + session + "\""});
    EXPECT_EQ(SnapshotNames(Path("state")).size(), 2);

    // The undo of the undo writes the first write again.
    seen = SettingLinesSent().size();
    r = Ctl({"undo", "--port", port, "--yes"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(SettingLinesSent().mid(seen), writes);
    r = Ctl({"diff", Path("patch.txt"), "--port", port});
    EXPECT_EQ(r.exit, 0) << Show(r);
}

// Session B changes again what session A changed: undoing A leaves that
// setting as B left it and says so, unless forced.
TEST_F(Vantorctl, UndoOfAnEarlierSessionSkipsWhatALaterOneChanged) {
    auto sim = StartSim();
    const QString port = sim->pty();
    const auto [a, b] = TwoSessions(port);
    ASSERT_FALSE(a.isEmpty());

    qsizetype seen = SettingLinesSent().size();
    Result r = Ctl({"undo", "--port", port, "--session", a, "--yes"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(r.out, "Output 5 Name: \"Throttle 2\" -> \"Throttle Position\"\n");
    EXPECT_TRUE(r.err.contains("vantorctl: skipped, changed again later: Output 3 OutputOffset (session " + b + ")"))
        << Show(r);
    EXPECT_EQ(SettingLinesSent().mid(seen), QStringList{"QZ5 5,11,Throttle Position"});

    seen = SettingLinesSent().size();
    r = Ctl({"undo", "--port", port, "--session", a, "--yes", "--force"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(SettingLinesSent().mid(seen), QStringList{"QZ5 3,7,0"});

    // Nothing journaled on another port, and no such session: nothing sent.
    for (const QStringList& bad : {QStringList{"undo", "--port", "/dev/pts/nonesuch", "--yes"},
                                   QStringList{"undo", "--port", port, "--session", "nonesuch", "--yes"}}) {
        r = Ctl(bad);
        EXPECT_EQ(r.exit, 2) << Show(r);
    }
}

TEST_F(Vantorctl, JournalReaderFilters) {
    auto sim = StartSim();
    const QString port = sim->pty();
    const QString first = TwoSessions(port).first;
    ASSERT_FALSE(first.isEmpty());
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);

    struct Row {
        const char* name;
        QStringList args;
        QStringList settings; // "output setting" of the rows printed, in order
    };
    // clang-format off
    const Row rows[] = {
        {"everything",       {},                             {"3 OutputOffset", "5 Name", "3 OutputOffset"}},
        {"one output",       {"--output", "3"},              {"3 OutputOffset", "3 OutputOffset"}},
        {"one session",      {"--session", first},           {"3 OutputOffset", "5 Name"}},
        {"the port",         {"--port", port},               {"3 OutputOffset", "5 Name", "3 OutputOffset"}},
        {"another port",     {"--port", "COM4"},             {}},
        {"since today",      {"--since", today},             {"3 OutputOffset", "5 Name", "3 OutputOffset"}},
        {"since tomorrow",   {"--since", tomorrow},          {}},
        {"the user",         {"--user", "root"},             {"3 OutputOffset", "5 Name", "3 OutputOffset"}},
        {"output and session", {"--output", "5", "--session", first}, {"5 Name"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        const Result r = Ctl(QStringList{"journal"} + row.args);
        ASSERT_EQ(r.exit, 0) << row.name << Show(r);
        QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << row.name;
        EXPECT_TRUE(lines.takeFirst().startsWith("Time ")) << row.name;
        QStringList got;
        for (const QString& l : lines) {
            const QStringList cells = l.split(QRegularExpression(" {2,}"));
            got << cells.value(2) + " " + cells.value(3);
        }
        EXPECT_EQ(got, row.settings) << row.name << Show(r);

        // The same entries as JSON.
        const Result j = Ctl(QStringList{"journal", "--json"} + row.args);
        ASSERT_EQ(j.exit, 0) << row.name << Show(j);
        QStringList fromJson;
        for (const QJsonValue& v : QJsonDocument::fromJson(j.out.toUtf8()).array())
            fromJson << QString::number(v["output"].toInt()) + " " + v["setting"].toString();
        EXPECT_EQ(fromJson, row.settings) << row.name;
    }
    const Result one = Ctl({"journal", "--json", "--output", "5"});
    const QJsonObject e = QJsonDocument::fromJson(one.out.toUtf8()).array().at(0).toObject();
    EXPECT_EQ(e["reason"].toString(), "first");
    EXPECT_EQ(e["before"].toString(), "\"Throttle Position\"");
    EXPECT_EQ(e["session"].toString(), first);
    for (const QStringList& bad : {QStringList{"journal", "--output", "17"}, QStringList{"journal", "--since", "soon"}})
        EXPECT_EQ(Ctl(bad).exit, 2);
}

// The journal and the snapshots are made as the user's umask says.
TEST_F(Vantorctl, JournalAndSnapshotsFollowTheUmask) {
    auto sim = StartSim();
    WriteFile("a.txt", "[Output 3]\nOutputOffset = 25\n");
    const vcfg::test::CtlRun run = vcfg::test::RunCtl({.program = BinDir() + "/vantorctl",
                                                       .args = {"write", Path("a.txt"), "--port", sim->pty(), "--yes"},
                                                       .env = env,
                                                       .wrapper = {"sh", "-c", "umask 027; exec \"$0\" \"$@\""}});
    ASSERT_EQ(run.exit, 0) << vcfg::test::Show(run);
    auto mode = [&](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(Path(path)).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode("state/vantor/journal.log"), 0640u);
    EXPECT_EQ(mode("state/vantor/snapshots"), 0750u);
    const QStringList names = SnapshotNames(Path("state"));
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(mode("state/vantor/snapshots/" + names[0]), 0640u);
}

// The team's journal on a throw-away server of the test's own, which goes
// away between two writes and comes back: what it missed waits in the
// outbox and goes once, even when a file of it is left behind after its row
// went in (a crash between the two).
TEST_F(Vantorctl, TeamJournalKeepsWhatTheServerMissedAndSendsItOnce) {
    // A short folder: the server's socket path must fit.
    const QString pg = QStringLiteral("/tmp/vantor-team-%1").arg(::getpid());
    auto script = [&](const char* verb) {
        QProcess p;
        p.start(QStringLiteral(VANTOR_PG_TEST_SERVER_SCRIPT), {QLatin1String(verb), pg});
        EXPECT_TRUE(p.waitForFinished(120000) && p.exitCode() == 0) << verb << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    const QString url = script("start");
    ASSERT_TRUE(url.startsWith("postgresql://vantor@/")) << url.toStdString();
    const auto stop = qScopeGuard([&] { script("stop"); });
    // The password is used to connect (the test server trusts its socket) and stored nowhere.
    env.insert("VANTOR_DB", QString(url).replace("vantor@", "vantor:s3cret-pw@"));
    auto count = [&](const char* table) {
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "team-check");
            db.setHostName(pg);
            db.setUserName("vantor");
            db.setDatabaseName("vantor");
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(table))) && q.next())
                    n = q.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase("team-check");
        return n;
    };
    const QDir outbox(Path("state/vantor/team-outbox"));
    auto queued = [&] { return outbox.entryList(QDir::Files).size(); };

    auto sim = StartSim();
    const QString port = sim->pty();
    WriteFile("a.txt", "[Output 3]\nOutputOffset = 25\n[Output 5]\nName = \"Throttle 2\"\n");
    WriteFile("b.txt", "[Output 3]\nOutputOffset = 40\n");
    Result r = Ctl({"write", Path("a.txt"), "--port", port, "--yes"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(count("Change Journal"), 2);
    EXPECT_EQ(count("Snapshots"), 1);
    EXPECT_EQ(queued(), 0);

    script("pause");
    r = Ctl({"write", Path("b.txt"), "--port", port, "--yes"});
    EXPECT_EQ(r.exit, 0) << Show(r); // the write stands
    EXPECT_TRUE(r.err.join('\n').contains("vantorctl: the team journal at " + url + ": ")) << Show(r);
    EXPECT_TRUE(r.err.join('\n').contains("; 2 entries kept in ")) << Show(r);
    EXPECT_EQ(queued(), 2); // its snapshot and its one entry
    // A copy of the entry's file, as a crash after its row went in would leave it.
    const QString entryFile = outbox.entryList({"*.entry"}, QDir::Files).value(0);
    ASSERT_FALSE(entryFile.isEmpty());
    ASSERT_TRUE(QFile::copy(outbox.filePath(entryFile), Path("left-behind")));

    script("resume");
    r = Ctl({"journal", "--db", url, "--output", "3"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(r.out.count("OutputOffset"), 2) << Show(r); // from both writes, read from the server
    EXPECT_EQ(count("Change Journal"), 3);
    EXPECT_EQ(count("Snapshots"), 2);
    EXPECT_EQ(queued(), 0);

    ASSERT_TRUE(QFile::rename(Path("left-behind"), outbox.filePath(entryFile)));
    r = Ctl({"journal", "--db", url});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(count("Change Journal"), 3);
    EXPECT_EQ(queued(), 0);

    // records assign goes to the team of the library it names with --db.
    QProcess make;
    make.start(BinDir() + "/vantor-sampledb", {Path("lib.db")});
    ASSERT_TRUE(make.waitForFinished(10000) && make.exitCode() == 0) << make.readAllStandardError().constData();
    env.remove("VANTOR_DB");
    r = Ctl({"records", "copy", "--from", Path("lib.db"), "--to", url});
    ASSERT_EQ(r.exit, 0) << Show(r);
    r = Ctl({"records", "assign", "Engine Speed", "--output", "1", "--port", port, "--db", url, "--reason", "swap"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(count("Change Journal"), 3 + 19);
    EXPECT_EQ(count("Snapshots"), 3);

    // Neither the journal, the snapshots nor the outbox hold the password.
    QDirIterator it(Path("state"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("s3cret")) << f.fileName().toStdString();
    }
}

} // namespace
