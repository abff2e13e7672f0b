// vantorctl provision against several vantor-sim units on pseudo-terminals
// behind stable link paths: units come and go with unplug and a new
// simulator (its own memory file) under the same path, as units on a bench.
#include "ctlrun.h"
#include "simlink.h"
#include "testing/pgserver.h"

#include "configdb/library.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using vcfg::test::BinDir;
using vcfg::test::SimProcess;
using vcfg::test::WaitFor;

// vantorctl provision running while the test plugs units in and out.
class ProvisionRun {
public:
    ProvisionRun(const QStringList& args, const QProcessEnvironment& env) {
        proc_.setProcessEnvironment(env);
        QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] {
            while (proc_.canReadLine()) lines_ << QString::fromUtf8(proc_.readLine()).chopped(1);
        });
        proc_.start(BinDir() + QStringLiteral("/vantorctl"), QStringList{QStringLiteral("provision")} + args);
        proc_.waitForStarted();
    }
    ~ProvisionRun() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished();
        }
    }
    // Waits for a line of standard output that matches.
    bool Saw(const QString& pattern, int ms = 20000) {
        const QRegularExpression re(pattern);
        return WaitFor([&] { return !lines_.filter(re).isEmpty(); }, ms);
    }
    void Interrupt() { ::kill(static_cast<pid_t>(proc_.processId()), SIGINT); }
    void Kill() { ::kill(static_cast<pid_t>(proc_.processId()), SIGKILL); }
    int Exit(int ms = 20000) {
        if (!WaitFor([&] { return proc_.state() == QProcess::NotRunning; }, ms)) return -1;
        while (proc_.canReadLine()) lines_ << QString::fromUtf8(proc_.readLine()).chopped(1);
        return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
    }
    const QStringList& lines() const { return lines_; }
    std::string Shown() {
        return (lines_.join('\n') + "\n--\n" + QString::fromUtf8(proc_.readAllStandardError())).toStdString();
    }

private:
    QProcess proc_;
    QStringList lines_;
};

class Provision : public ::testing::Test {
protected:
    Provision() : env(vcfg::test::IsolatedEnvironment(dir.path())) {}

    QString Path(const QString& name) const { return dir.filePath(name); }
    void WriteFile(const QString& name, const QByteArray& bytes) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray ReadFile(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A unit behind the link path `link`, starting from the memory file
    // `nvram` (its lines "QZ5 c,k,value"), with extra options.
    std::unique_ptr<SimProcess> Unit(const QString& link, const QByteArray& nvram, QStringList options = {}) {
        const QString memory = Path(QStringLiteral("%1-%2.nvram").arg(QFileInfo(link).fileName()).arg(++units_));
        QFile f(memory);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(nvram);
        f.close();
        lastNvram = memory;
        options << QStringLiteral("--no-live") << QStringLiteral("--link") << link << QStringLiteral("--nvram")
                << memory;
        auto sim = std::make_unique<SimProcess>(options);
        EXPECT_FALSE(sim->pty().isEmpty()) << sim->error().toStdString();
        return sim;
    }
    // Takes the unit away as an unplugged adapter goes.
    static void Unplug(std::unique_ptr<SimProcess>& sim) {
        EXPECT_EQ(sim->command("unplug"), QStringLiteral("UNPLUGGED"));
        sim.reset();
    }
    // The reports' JSON, oldest first.
    std::vector<QJsonObject> Reports(const QString& folder) const {
        std::vector<QJsonObject> out;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            out.push_back(QJsonDocument::fromJson(ReadFile(folder + '/' + name)).object());
        return out;
    }
    // The report's entry of one setting.
    static QJsonObject SettingOf(const QJsonObject& report, int output, const QString& name) {
        for (const QJsonValue& v : report.value("settings").toArray()) {
            const QJsonObject o = v.toObject();
            if (o.value("output").toInt() == output && o.value("setting").toString() == name) return o;
        }
        return {};
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
    QString lastNvram;
    int units_ = 0;
};

// Two ports, two units each, one after the other with --loop: every unit
// starts from its own memory, gets the profile written, stored and read back,
// and has its report in the default folder; Ctrl+C while waiting for the
// next units ends with every unit passed.
TEST_F(Provision, UnitAfterUnitOnTwoPortsWithLoop) {
    const QString a = Path("benchA"), b = Path("benchB");
    WriteFile("profile.txt", "[Output 3]\nOutputOffset = 25\nName = \"Boost\"\n[Output 7]\nTimeout = 300\n");
    auto unitA = Unit(a, "QZ5 3,7,5\n");
    auto unitB = Unit(b, "QZ5 3,7,6\nQZ5 7,17,300\n");
    ProvisionRun run({Path("profile.txt"), "--ports", a + "," + b, "--save", "--loop", "--reason", "batch 42"}, env);
    ASSERT_TRUE(run.Saw("^" + a + " unit 1: verified, 3 settings written, saved$")) << run.Shown();
    ASSERT_TRUE(run.Saw("^" + b + " unit 1: verified, 2 settings written, saved$")) << run.Shown();
    // Stored in the device's memory: the simulator's file holds it.
    EXPECT_TRUE(ReadFile(lastNvram).contains("QZ5 3,7,25")) << ReadFile(lastNvram).constData();
    ASSERT_TRUE(run.Saw("^" + a + " unit 1: waiting for the unit to go$")) << run.Shown();

    Unplug(unitA);
    Unplug(unitB);
    unitA = Unit(a, "QZ5 3,7,7\nQZ5 3,11,Boost\nQZ5 7,17,300\n");
    ASSERT_TRUE(run.Saw("^" + a + " unit 2: verified, 1 setting written, saved$")) << run.Shown();
    unitB = Unit(b, "QZ5 7,17,100\n");
    ASSERT_TRUE(run.Saw("^" + b + " unit 2: verified, 3 settings written, saved$")) << run.Shown();
    ASSERT_TRUE(run.Saw("^" + b + " unit 2: waiting for the unit to go$")) << run.Shown();
    Unplug(unitA);
    ASSERT_TRUE(run.Saw("^" + a + " unit 3: waiting for a device$")) << run.Shown();

    run.Interrupt();
    EXPECT_EQ(run.Exit(), 0) << run.Shown();
    const QStringList tail = run.lines().mid(run.lines().size() - 3);
    EXPECT_EQ(tail, (QStringList{a + ": 2 passed, 0 failed", b + ": 2 passed, 0 failed", "4 units passed"}))
        << run.Shown();

    const auto reports = Reports(Path("state/vantor/provision"));
    ASSERT_EQ(reports.size(), 4u);
    const passwd* pw = ::getpwuid(::geteuid());
    const QString sha = QCryptographicHash::hash(ReadFile(Path("profile.txt")), QCryptographicHash::Sha256).toHex();
    for (const QJsonObject& r : reports) {
        EXPECT_EQ(r.value("verdict").toString(), "passed");
        EXPECT_EQ(r.value("reason").toString(), "batch 42");
        EXPECT_EQ(r.value("operator").toString(), QString::fromLocal8Bit(pw->pw_name));
        EXPECT_EQ(r.value("firmware").toString(), "Vantor V2.10");
        EXPECT_EQ(r.value("profile").toObject().value("path").toString(), Path("profile.txt"));
        EXPECT_EQ(r.value("profile").toObject().value("sha256").toString(), sha);
        EXPECT_TRUE(r.value("saved").toBool());
        EXPECT_TRUE(r.value("byId").isNull()); // a pseudo-terminal has no stable name
        EXPECT_FALSE(QDateTime::fromString(r.value("time").toString(), Qt::ISODateWithMs).isNull());
        // Every setting of every output, before and after.
        EXPECT_EQ(r.value("settings").toArray().size(), 16 * 19);
        EXPECT_EQ(SettingOf(r, 3, "OutputOffset").value("after").toInt(), 25);
        EXPECT_EQ(SettingOf(r, 7, "Timeout").value("after").toInt(), 300);
    }
    // The second unit of port A: its own memory before, the profile after;
    // the setting it had already is not written.
    const auto secondA = std::find_if(reports.begin(), reports.end(), [&](const QJsonObject& r) {
        return r.value("port").toString() == a && r.value("unit").toInt() == 2;
    });
    ASSERT_NE(secondA, reports.end());
    const QJsonObject offset = SettingOf(*secondA, 3, "OutputOffset");
    EXPECT_EQ(offset.value("before").toInt(), 7);
    EXPECT_EQ(offset.value("sent").toInt(), 25);
    EXPECT_EQ(offset.value("kept").toInt(), 25);
    EXPECT_FALSE(SettingOf(*secondA, 3, "Name").contains("sent"));
    EXPECT_EQ(SettingOf(*secondA, 3, "Name").value("before").toString(), "Boost");

    // Journaled as any write: each setting sent with the reason, in a
    // session of its own per unit, each after a snapshot of the unit.
    const QStringList journal =
        QString::fromUtf8(ReadFile(Path("state/vantor/journal.log"))).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(journal.size(), 3 + 2 + 1 + 3) << journal.join('\n').toStdString();
    QSet<QString> sessions;
    for (const QString& line : journal) {
        EXPECT_TRUE(line.contains("\t\"batch 42\"\t")) << line.toStdString();
        sessions.insert(line.split('\t').value(8));
    }
    EXPECT_EQ(sessions.size(), 4);
    EXPECT_EQ(QDir(Path("state/vantor/snapshots")).entryList(QDir::Files).size(), 4);

    // The text report says the same for people.
    const QStringList texts = QDir(Path("state/vantor/provision")).entryList({"*.txt"}, QDir::Files, QDir::Name);
    ASSERT_EQ(texts.size(), 4);
    const QString text = QString::fromUtf8(ReadFile(Path("state/vantor/provision/") + texts[0]));
    EXPECT_TRUE(text.contains("Verdict:     verified, ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Reason:      batch 42\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("SHA-256:     " + sha + "\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("* OutputOffset = ")) << text.toStdString();
    EXPECT_TRUE(text.contains(" -> 25   (25 kept)\n")) << text.toStdString();
}

// A unit that refuses a value fails with the setting named; the unit on the
// other port passes all the same, and the exit says not every unit passed.
TEST_F(Provision, ARefusingUnitFailsAndTheOtherPasses) {
    const QString a = Path("good"), b = Path("refusing");
    WriteFile("profile.txt", "[Output 3]\nOutputOffset = 99999999\n");
    auto unitA = Unit(a, "");
    auto unitB = Unit(b, "", {"--reject-out-of-range"});
    ProvisionRun run({Path("profile.txt"), "--ports", a + "," + b, "--report", Path("reports")}, env);
    EXPECT_EQ(run.Exit(), 1) << run.Shown();
    EXPECT_TRUE(run.lines().contains(a + " unit 1: verified, 1 setting written")) << run.Shown();
    EXPECT_TRUE(run.lines().contains(b + " unit 1: FAILED while writing: 1 setting refused or changed by the device: "
                                         "Output 3 OutputOffset: sent 99999999, device kept 0"))
        << run.Shown();
    EXPECT_EQ(run.lines().mid(run.lines().size() - 3),
              (QStringList{a + ": 1 passed, 0 failed", b + ": 0 passed, 1 failed", "1 of 2 units failed"}));
    const auto reports = Reports(Path("reports"));
    ASSERT_EQ(reports.size(), 2u);
    const QJsonObject& refused = reports[0].value("port").toString() == b ? reports[0] : reports[1];
    EXPECT_EQ(refused.value("verdict").toString(), "failed");
    EXPECT_EQ(refused.value("step").toString(), "writing");
    EXPECT_EQ(SettingOf(refused, 3, "OutputOffset").value("kept").toInt(), 0);
    // Read back all the same: what the refusing unit holds after the write.
    EXPECT_EQ(SettingOf(refused, 3, "OutputOffset").value("after"), QJsonValue(0));
    EXPECT_EQ(SettingOf(refused, 16, "Name").value("after"), SettingOf(refused, 16, "Name").value("before"));
    EXPECT_TRUE(refused.value("reason").toString().isEmpty());
}

// A profile long enough that the write takes a while on a paced line.
QByteArray LongProfile() {
    QByteArray p;
    for (int output = 1; output <= 16; ++output)
        p += QStringLiteral("[Output %1]\nMessage = \"7DF 02 01 %2 AA BB CC DD\"\nComments = \"provisioned comment "
                            "of output %1\"\nName = \"Output name %1\"\nOutputOffset = %3\n")
                 .arg(output)
                 .arg(output, 2, 16, QLatin1Char('0'))
                 .arg(100 + output)
                 .toUtf8();
    return p;
}

// Pulled out while its settings go out: the unit fails, its report says the
// link was lost while writing, and the next unit on the port is provisioned.
TEST_F(Provision, AUnitUnpluggedMidWriteFailsAndTheNextIsProvisioned) {
    const QString a = Path("bench");
    WriteFile("profile.txt", LongProfile());
    auto unit = Unit(a, "", {"--pace"});
    ProvisionRun run({Path("profile.txt"), "--ports", a, "--loop", "--report", Path("reports"), "--progress=json"},
                     env);
    ASSERT_TRUE(run.Saw(R"("step":"writing")")) << run.Shown();
    Unplug(unit);
    ASSERT_TRUE(run.Saw(R"("event":"unit".*"verdict":"failed")")) << run.Shown();
    unit = Unit(a, "", {"--pace"});
    ASSERT_TRUE(run.Saw(R"("event":"unit".*"unit":2.*"verdict":"passed")")) << run.Shown();
    run.Interrupt();
    EXPECT_EQ(run.Exit(), 1) << run.Shown();
    const QJsonObject summary = QJsonDocument::fromJson(run.lines().last().toUtf8()).object();
    EXPECT_EQ(summary.value("event").toString(), "summary");
    EXPECT_EQ(summary.value("passed").toInt(), 1);
    EXPECT_EQ(summary.value("failed").toInt(), 1);

    const auto reports = Reports(Path("reports"));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].value("verdict").toString(), "failed");
    EXPECT_EQ(reports[0].value("step").toString(), "writing");
    // Puts may all be in the line's buffer before it goes; their echoes are not.
    const QString why = reports[0].value("why").toString();
    EXPECT_TRUE(why.startsWith("the link was lost after ") && why.contains(" unconfirmed (not seen back)"))
        << why.toStdString();
    EXPECT_EQ(reports[1].value("verdict").toString(), "passed");
    EXPECT_EQ(reports[1].value("written").toInt(), 64);
}

// A unit whose read stays incomplete (a report line lost every time) fails
// while reading, and while it stays plugged in it is not taken for the next
// unit; the next one comes after it is pulled out.
TEST_F(Provision, AFailedUnitStillPluggedInIsNotTakenForTheNext) {
    const QString a = Path("bench");
    WriteFile("profile.txt", "[Output 3]\nOutputOffset = 25\n");
    auto unit = Unit(a, "", {"--drop-report", "5,6"});
    ProvisionRun run({Path("profile.txt"), "--ports", a, "--loop", "--report", Path("reports")}, env);
    ASSERT_TRUE(run.Saw("^" + a +
                        " unit 1: FAILED while reading: the read is incomplete: Output 5 OutputScale did "
                        "not arrive$"))
        << run.Shown();
    ASSERT_TRUE(run.Saw("^" + a + " unit 1: waiting for the unit to go$")) << run.Shown();
    EXPECT_FALSE(run.Saw(" unit 2: ", 1500)) << run.Shown();
    Unplug(unit);
    unit = Unit(a, "");
    ASSERT_TRUE(run.Saw("^" + a + " unit 2: verified, 1 setting written$")) << run.Shown();
    run.Interrupt();
    EXPECT_EQ(run.Exit(), 1) << run.Shown();
}

// Ctrl+C while the settings go out (a unit that takes ten puts and then
// answers nothing, so the write is still waiting for its echoes): the report
// says the unit was interrupted while writing, with how far it got, and
// nothing is saved or read back.
TEST_F(Provision, CtrlCDuringAWriteIsReportedWithItsStep) {
    const QString a = Path("bench");
    WriteFile("profile.txt", LongProfile());
    auto unit = Unit(a, "", {"--pace", "--hang-after", "10", "--log", Path("sim.log")});
    ProvisionRun run({Path("profile.txt"), "--ports", a, "--save", "--report", Path("reports"), "--progress=json"},
                     env);
    ASSERT_TRUE(run.Saw(R"("step":"writing")")) << run.Shown();
    // The step is announced before its first put: on a loaded machine the
    // signal could come before anything was sent, so wait for the unit to
    // have taken a put.
    static const QRegularExpression put(QStringLiteral("(^|\n)QZ5 [1-9][0-9]*,"));
    ASSERT_TRUE(WaitFor([&] { return QString::fromUtf8(ReadFile(Path("sim.log"))).contains(put); }, 10000))
        << run.Shown();
    run.Interrupt(); // to the first process only, as the configurator's Stop does
    EXPECT_EQ(run.Exit(), 1) << run.Shown();
    EXPECT_TRUE(run.Saw(R"("text":"[^"]* unit 1: INTERRUPTED while writing \(\d+ of 64 settings written\))"))
        << run.Shown();
    EXPECT_FALSE(run.Saw(R"("step":"saving")", 0)) << run.Shown();
    const auto reports = Reports(Path("reports"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].value("verdict").toString(), "interrupted");
    EXPECT_EQ(reports[0].value("step").toString(), "writing");
    EXPECT_FALSE(reports[0].value("saved").toBool());
    // The first put went out; past the tenth none can have been echoed.
    EXPECT_EQ(SettingOf(reports[0], 1, "Message").value("sent").toString(), "7DF 02 01 01 AA BB CC DD");
    EXPECT_TRUE(SettingOf(reports[0], 16, "OutputOffset").value("kept").isNull());
    EXPECT_TRUE(SettingOf(reports[0], 1, "Name").value("after").isNull());
}

// The worker processes of a port, found by the port in their command line.
QList<int> WorkersOf(const QString& port) {
    QList<int> pids;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile f("/proc/" + pid + "/cmdline");
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> words = f.readAll().split('\0');
        const qsizetype at = words.indexOf("--worker");
        if (at >= 0 && at + 1 < words.size() && words[at + 1] == port.toUtf8()) pids << pid.toInt();
    }
    return pids;
}

// When the first process is killed, its workers end too: none goes on
// waiting to provision the next unit with nobody to report to.
TEST_F(Provision, WorkersEndWithTheFirstProcess) {
    const QString a = Path("bench");
    WriteFile("profile.txt", "[Output 3]\nOutputOffset = 25\n");
    ProvisionRun run({Path("profile.txt"), "--ports", a, "--loop", "--report", Path("reports")}, env);
    ASSERT_TRUE(run.Saw("^" + a + " unit 1: waiting for a device$")) << run.Shown();
    ASSERT_EQ(WorkersOf(a).size(), 1);
    run.Kill();
    EXPECT_TRUE(WaitFor([&] { return WorkersOf(a).isEmpty(); }, 10000));
}

// What cannot start at all ends before any port is opened.
TEST_F(Provision, UsageErrorsEndBeforeAnyPortIsOpened) {
    WriteFile("profile.txt", "[Output 3]\nOutputOffset = 25\n");
    WriteFile("broken.txt", "[Output 3]\nNoSuchSetting = 1\n");
    struct Row {
        const char* name;
        QStringList args;
        const char* said;
    };
    // clang-format off
    const Row rows[] = {
        {"no ports",          {Path("profile.txt")},                                   "provision needs --ports"},
        {"a port twice",      {Path("profile.txt"), "--ports", "COM1,COM1"},           "--ports: COM1 is given twice"},
        {"no port name",      {Path("profile.txt"), "--ports", "COM1,,COM2"},          "--ports: an empty port name"},
        {"not a port",        {Path("profile.txt"), "--ports", "COM9"},                "\"COM9\" is not a port"},
        {"no profile",        {"--ports", "COM1"},                                     "provision takes one profile"},
        {"a damaged profile", {Path("broken.txt"), "--ports", "COM1"},                 "broken.txt:2: "},
        {"a missing profile", {Path("missing.txt"), "--ports", "COM1"},                "missing.txt: "},
        {"a bad progress",    {Path("profile.txt"), "--ports", "COM1", "--progress=xml"}, "--progress is text or json"},
        {"a missing record",  {"record:Nothing@3", "--ports", "COM1", "--db", Path("none.db")}, "Could not locate Database"},
    };
    // clang-format on
    for (const Row& row : rows) {
        const vcfg::test::CtlRun r = vcfg::test::RunCtl(
            {.program = BinDir() + "/vantorctl", .args = QStringList{"provision"} + row.args, .env = env});
        EXPECT_EQ(r.exit, 2) << row.name << vcfg::test::Show(r);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(row.said))) << row.name << vcfg::test::Show(r);
        EXPECT_TRUE(r.out.isEmpty()) << row.name << vcfg::test::Show(r);
    }
}

// Records of the library onto outputs: each record's settings go to its
// output; a record meant for another type of output is refused whole.
TEST_F(Provision, RecordsFromTheLibraryOntoOutputs) {
    QProcess make;
    make.start(BinDir() + "/vantor-sampledb", {Path("lib.db")});
    ASSERT_TRUE(make.waitForFinished(10000) && make.exitCode() == 0) << make.readAllStandardError().constData();
    const QString a = Path("bench");
    auto unit = Unit(a, "");
    {
        ProvisionRun run({"record:Engine Speed@1,Coolant Temperature@3", "--ports", a, "--db", Path("lib.db"),
                          "--report", Path("reports")},
                         env);
        EXPECT_EQ(run.Exit(), 0) << run.Shown();
    }
    auto reports = Reports(Path("reports"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(SettingOf(reports[0], 1, "Name").value("after").toString(), "Engine Speed");
    EXPECT_EQ(SettingOf(reports[0], 3, "Name").value("before").toString(), "Coolant Temp");
    EXPECT_EQ(SettingOf(reports[0], 3, "Name").value("after").toString(), "Coolant Temperature");
    EXPECT_EQ(SettingOf(reports[0], 3, "DisplayOffset").value("after").toInt(), -40);
    EXPECT_EQ(reports[0].value("profile").toObject().value("path").toString(),
              "record:Engine Speed@1,Coolant Temperature@3");

    // Output 1 drives a square wave; the temperature record is for a level.
    ProvisionRun wrong(
        {"record:Coolant Temperature@1", "--ports", a, "--db", Path("lib.db"), "--report", Path("wrong")}, env);
    EXPECT_EQ(wrong.Exit(), 1) << wrong.Shown();
    EXPECT_TRUE(wrong.lines().contains(a + " unit 1: FAILED while reading: the record for output 1 is meant for "
                                           "OutputType 8, the output is 2; nothing was sent"))
        << wrong.Shown();
    reports = Reports(Path("wrong"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].value("written").toInt(), 0);
}

// With a PostgreSQL library each unit's report is also a row of table
// "Provisioning".
TEST_F(Provision, ReportsGoToATeamLibrary) {
    const QString url = testsupport::pg::CreateDatabase();
    ASSERT_FALSE(url.isEmpty());
    const QString a = Path("bench");
    WriteFile("profile.txt", "[Output 3]\nOutputOffset = 25\n");
    auto unit = Unit(a, "");
    ProvisionRun run({Path("profile.txt"), "--ports", a, "--db", url, "--reason", "it's o'clock; DROP TABLE x",
                      "--report", Path("reports")},
                     env);
    EXPECT_EQ(run.Exit(), 0) << run.Shown();
    {
        const auto u = vcfg::db::ParseLibraryUrl(url);
        ASSERT_TRUE(u.has_value());
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "check");
        db.setHostName(u->host);
        if (u->port > 0) db.setPort(u->port);
        db.setDatabaseName(u->database);
        db.setUserName(u->user);
        db.setPassword(u->password);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT \"Port\", \"Unit\", \"Verdict\", \"Reason\", \"Report\"->>'sha256' IS NULL, "
                           "\"Report\"->'profile'->>'sha256' FROM \"Provisioning\""));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), a);
        EXPECT_EQ(q.value(1).toInt(), 1);
        EXPECT_EQ(q.value(2).toString(), "passed");
        EXPECT_EQ(q.value(3).toString(), "it's o'clock; DROP TABLE x");
        EXPECT_EQ(q.value(5).toString(),
                  QCryptographicHash::hash(ReadFile(Path("profile.txt")), QCryptographicHash::Sha256).toHex());
        EXPECT_FALSE(q.next());
        // The journal's entry went to the team's journal as well, with the reason.
        ASSERT_TRUE(q.exec("SELECT \"Setting\", \"Reason\" FROM \"Change Journal\""));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "OutputOffset");
        EXPECT_EQ(q.value(1).toString(), "it's o'clock; DROP TABLE x");
        EXPECT_FALSE(q.next());
    }
    QSqlDatabase::removeDatabase("check");
    testsupport::pg::DropDatabase(url);
}

} // namespace
