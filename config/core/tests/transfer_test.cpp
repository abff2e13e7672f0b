// Writing a difference to the device through the control, with every echo
// checked; the change journal that pairs each put with its echo; and the
// end of a full read.
#include "configcore/journal.h"
#include "configcore/linksession.h"
#include "configcore/parserctl.h"
#include "configcore/settingstransfer.h"

#include "fakeparser.h"
#include "recordingview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

namespace vcfg::test {
namespace {

// A journal line's first eight fields, as lines were before sessions: the
// session, user, reason and id follow them.
QString FirstEight(const QString& line) { return line.split(QLatin1Char('\t')).mid(0, 8).join(QLatin1Char('\t')); }

namespace disp = qz5::disp;
namespace ev = qz5::ev;
using host::Variant;
using settings::Change;
using settings::Value;

const ChannelField& F(const char* name) { return *settings::FieldNamed(QString::fromLatin1(name)); }

class Transfer : public ::testing::Test {
protected:
    Transfer() {
        handle = MakeFakeHandle(&fake);
        fake->Advise(&session);
        device.setControl(fake);
        session.setEventObserver([this](host::DispId id, std::span<const Variant> p) { writer.OnEvent(id, p); });
        journal::Enable(dir.filePath(QStringLiteral("state/vantor/journal.log")));
        journal::SetPort(QStringLiteral("COM2"));
        journal::SetFirmware(QStringLiteral("Vantor 2.10"));
    }
    ~Transfer() override { journal::Enable(QString()); }
    QStringList JournalLines() {
        QFile f(dir.filePath(QStringLiteral("state/vantor/journal.log")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

    QTemporaryDir dir;
    FakeParser* fake = nullptr;
    std::unique_ptr<host::ControlHandle> handle;
    Device device;
    RecordingView view{device};
    LinkSession session{device, view};
    settings::SettingsWriter writer;
};

TEST_F(Transfer, PutsInOrderAndChecksEachEcho) {
    fake->props[{disp::OutputOffset, 3}] = Variant(std::int32_t(0));
    const std::vector<Change> changes{
        {3, &F("Name"), Value(QStringLiteral("Oil")), Value(QString())},
        {3, &F("OutputScale"), Value(QStringLiteral("1")), Value(QStringLiteral("0.250"))},
        {3, &F("OutputOffset"), Value(std::int32_t(0)), Value(std::int32_t(25))},
        {3, &F("UpdateRate"), Value(1.0f), Value(3.0f)},
        {3, &F("Message"), Value(QStringLiteral("7df")), Value(QStringLiteral("7DF 02"))},
    };
    writer.Send(device, changes);
    const auto puts = fake->puts();
    ASSERT_EQ(puts.size(), 5u);
    // An empty name goes as "," as a whole-record write sends it.
    EXPECT_EQ(puts[0].id, disp::mName);
    EXPECT_EQ(puts[0].value, Variant(u","));
    EXPECT_EQ(puts[2].id, disp::OutputOffset);
    EXPECT_EQ(puts[2].channel, 3);
    EXPECT_EQ(puts[3].value, Variant(3.0f));
    EXPECT_TRUE(writer.waiting());

    // Echoes by the echo checks' rules: a scale as a number, a rate as the
    // same period, a message without regard to case. The offset is refused.
    fake->queue(ev::Name, {Variant(u","), Variant(std::int32_t(3))});
    fake->queue(ev::OutputScale, {Variant(u"0.25"), Variant(std::int32_t(3))});
    fake->queue(ev::Value, {Variant(std::int32_t(7)), Variant(std::int32_t(3))});
    fake->queue(ev::OutputOffset, {Variant(std::int32_t(0)), Variant(std::int32_t(3))});
    fake->queue(ev::UpdateRate, {Variant(3.0003f), Variant(std::int32_t(3))});
    fake->queue(ev::Message, {Variant(u"7df 02 "), Variant(std::int32_t(3))});
    qz5::Call(device, disp::ParseCommands);
    EXPECT_FALSE(writer.waiting());
    EXPECT_EQ(writer.refusals(), 1);
    QStringList described;
    for (const auto& r : writer.results()) described << settings::SettingsWriter::Describe(r);
    EXPECT_EQ(described, (QStringList{QStringLiteral("Output 3 Name: \",\" kept"),
                                      QStringLiteral("Output 3 OutputScale: \"0.25\" kept"),
                                      QStringLiteral("Output 3 OutputOffset: sent 25, device kept 0"),
                                      QStringLiteral("Output 3 UpdateRate: 3.0003 kept"),
                                      QStringLiteral("Output 3 Message: \"7df 02 \" kept")}));

    // One journal line per put, each with the value the control held before.
    const QStringList lines = JournalLines();
    ASSERT_EQ(lines.size(), 5);
    const QStringList offset = lines[2].split(QLatin1Char('\t'));
    ASSERT_EQ(offset.size(), 12);
    EXPECT_EQ(offset.mid(1, 7), (QStringList{"\"COM2\"", "\"Vantor 2.10\"", "3", "OutputOffset", "0", "25", "0"}));
    EXPECT_TRUE(QDateTime::fromString(offset[0], Qt::ISODateWithMs).isValid());
}

// No echo says nothing of what the device kept: the put is unconfirmed,
// never refused.
TEST_F(Transfer, AMissingEchoIsUnconfirmedAndIsJournaled) {
    writer.Send(device, {{5, &F("Comments"), std::nullopt, Value(QStringLiteral("a\tb"))}});
    qz5::Call(device, disp::ParseCommands);
    EXPECT_TRUE(writer.waiting());
    EXPECT_EQ(writer.refusals(), 0);
    EXPECT_EQ(writer.unconfirmed(), 1);
    EXPECT_EQ(settings::SettingsWriter::Describe(writer.results()[0]),
              QStringLiteral("Output 5 Comments: sent \"a\\x09b\", not seen back"));
    EXPECT_EQ(writer.Summary(),
              QStringLiteral("1 settings written, 0 refused or changed by the device, 1 unconfirmed (not seen back)"));
    EXPECT_TRUE(JournalLines().isEmpty());
    journal::Flush();
    const QStringList lines = JournalLines();
    ASSERT_EQ(lines.size(), 1);
    // The tab of the text is escaped: a line keeps its twelve fields.
    EXPECT_EQ(lines[0].count(QLatin1Char('\t')), 11);
    EXPECT_TRUE(FirstEight(lines[0]).endsWith(QStringLiteral("\t\"a\\x09b\"\t(no echo)")));
}

// The port goes away in the middle of a write: the put whose write fails
// ends the link and nothing after it is sent; of what went out, the echoed
// puts are confirmed and the rest unconfirmed. The journal holds what went
// out, and nothing of what did not.
TEST_F(Transfer, ALostLinkStopsTheWriteAndSaysWhatWasConfirmed) {
    fake->putsBeforeLoss = 3;
    const std::vector<Change> changes{
        {2, &F("Length"), Value(std::int32_t(8)), Value(std::int32_t(16))},
        {2, &F("OutputOffset"), Value(std::int32_t(0)), Value(std::int32_t(25))},
        {2, &F("Timeout"), Value(std::int32_t(250)), Value(std::int32_t(300))},
        {3, &F("Length"), Value(std::int32_t(8)), Value(std::int32_t(16))},
        {3, &F("Timeout"), Value(std::int32_t(250)), Value(std::int32_t(300))},
    };
    fake->queue(ev::Length, {Variant(std::int32_t(16)), Variant(std::int32_t(2))});
    fake->queue(ev::OutputOffset, {Variant(std::int32_t(0)), Variant(std::int32_t(2))});
    writer.Send(device, changes);
    EXPECT_EQ(fake->puts().size(), 4u); // the fourth failed, the fifth was never tried
    qz5::Call(device, disp::ParseCommands);
    EXPECT_TRUE(writer.linkLost());
    EXPECT_EQ(writer.sentCount(), 3);
    EXPECT_EQ(writer.confirmed(), 2);
    EXPECT_EQ(writer.unconfirmed(), 1);
    EXPECT_EQ(writer.refusals(), 1); // the offset came back as 0
    EXPECT_EQ(writer.Summary(), QStringLiteral("the link was lost after 3 of 5 settings were sent: 2 confirmed, "
                                               "1 unconfirmed (not seen back)"));
    QStringList described;
    for (const auto& r : writer.results()) described << settings::SettingsWriter::Describe(r);
    EXPECT_EQ(described, (QStringList{"Output 2 Length: 16 kept", "Output 2 OutputOffset: sent 25, device kept 0",
                                      "Output 2 Timeout: sent 300, not seen back", "Output 3 Length: not sent",
                                      "Output 3 Timeout: not sent"}));
    journal::Flush();
    const QStringList lines = JournalLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(FirstEight(lines[0]).endsWith("\t2\tLength\t0\t16\t16")) << lines[0].toStdString();
    EXPECT_TRUE(FirstEight(lines[1]).endsWith("\t2\tOutputOffset\t0\t25\t0")) << lines[1].toStdString();
    EXPECT_TRUE(FirstEight(lines[2]).endsWith("\t2\tTimeout\t0\t300\t(no echo)")) << lines[2].toStdString();
}

// The journal fails on the way (its file replaced by a folder after the
// first line): the write stops at the next question and the setting whose
// line could not be written is named.
TEST_F(Transfer, AJournalThatFailsOnTheWayStopsTheSending) {
    fake->echoPuts = true;
    std::vector<Change> changes;
    for (int n = 1; n <= 4; ++n)
        changes.push_back({n, &F("Timeout"), Value(std::int32_t(250)), Value(std::int32_t(300))});
    const QString path = dir.filePath(QStringLiteral("state/vantor/journal.log"));
    int asked = 0;
    writer.Send(device, changes, [&] {
        if (++asked == 2) {
            EXPECT_TRUE(QFile::remove(path));
            EXPECT_TRUE(QDir().mkpath(path));
        }
        qz5::Call(device, disp::ParseCommands);
        return journal::Unrecorded().isEmpty();
    });
    EXPECT_EQ(fake->puts().size(), 2u);
    EXPECT_EQ(writer.sentCount(), 2);
    EXPECT_EQ(journal::Unrecorded(), QStringList{"Output 2 Timeout"});
    EXPECT_TRUE(journal::LastError().startsWith(path + ": ")) << journal::LastError().toStdString();
}

// What makes a journal unwritable is found before anything is sent, with
// the system's reason.
TEST(Journal, CheckWritableNamesTheReason) {
    QTemporaryDir dir;
    struct Row {
        const char* name;
        std::function<void(const QString& path)> make;
        const char* reason; // empty: writable
    };
    // clang-format off
    const Row rows[] = {
        {"missing folder and file", [](const QString&) {}, ""},
        {"an existing file", [](const QString& p) { QDir().mkpath(QFileInfo(p).path()); QFile f(p); f.open(QIODevice::WriteOnly); }, ""},
        {"a folder in its place", [](const QString& p) { QDir().mkpath(p); }, "Is a directory"},
        {"a file in place of its folder", [](const QString& p) { QDir().mkpath(QFileInfo(QFileInfo(p).path()).path()); QFile f(QFileInfo(p).path()); f.open(QIODevice::WriteOnly); }, "Not a directory"},
        {"a link to a device", [](const QString& p) { QDir().mkpath(QFileInfo(p).path()); QFile::link("/dev/null", p); }, "it is not a regular file"},
    };
    // clang-format on
    int i = 0;
    for (const Row& row : rows) {
        const QString path = dir.filePath(QStringLiteral("%1/vantor/journal.log").arg(i++));
        row.make(path);
        QString why;
        EXPECT_EQ(journal::CheckWritable(path, &why), *row.reason == 0) << row.name;
        EXPECT_EQ(why, QLatin1String(row.reason)) << row.name;
    }
    EXPECT_EQ(journal::NotWritableText("/s/j.log", "Is a directory"),
              QStringLiteral("the change journal /s/j.log cannot be written: Is a directory"));
}

// A crash in the middle of a line leaves the next line whole.
TEST(Journal, CutLineIsEndedBeforeTheNext) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("j.log"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("2026-12-15T10:42:00.000Z\t\"COM1\"\t\"V\"\t3\tOutp");
    f.close();
    const journal::Entry e{
        QDateTime::currentDateTimeUtc(), "COM1", "V", 4, "Length", "8", "16", "16", "S", "anna", "", "1"};
    ASSERT_TRUE(journal::Append(path, e));
    ASSERT_TRUE(journal::Append(path, e));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4); // cut line, two entries, the empty rest after the last line end
    EXPECT_TRUE(FirstEight(lines[1]).endsWith("\t4\tLength\t8\t16\t16"));
    EXPECT_EQ(lines[1], lines[2]);
}

TEST(Journal, UnwritablePlaceIsReported) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString why;
    EXPECT_FALSE(journal::Append(dir.filePath(QStringLiteral("file/vantor/journal.log")), {}, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("file/vantor/journal.log"))) << why.toStdString();
}

TEST(Journal, DefaultPathFollowsXdgStateHome) {
    const QByteArray old = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/var/tmp/st");
    EXPECT_EQ(journal::DefaultPath(), QStringLiteral("/var/tmp/st/vantor/journal.log"));
    qputenv("XDG_STATE_HOME", "relative");
    EXPECT_TRUE(journal::DefaultPath().endsWith(QStringLiteral("/.local/state/vantor/journal.log")));
    qputenv("XDG_STATE_HOME", old);
}

// A read ends once the device answered a ping sent after it was asked for:
// pings answered before it say nothing about the report.
TEST_F(Transfer, ReadIsCompleteAfterTheNextPingAnswer) {
    fake->answerPings = true;
    fake->reportOnRead = true;
    device.ComPortNumber = 1;
    session.Connect(LinkSession::kButtonConnectTicks);
    session.Tick(); // ping 1
    session.Ping(); // ping 2, still before the read
    session.Tick(); // answer 1: established, the read is asked for; then answer 2
    ASSERT_TRUE(device.LinkEstablished);
    EXPECT_FALSE(session.readComplete());
    session.Ping();
    session.Tick();
    EXPECT_TRUE(session.readComplete());
    EXPECT_FALSE(session.readIncomplete());
    EXPECT_EQ(session.outputsReported(), kOutputCount);
    EXPECT_EQ(fake->count(disp::ReadCurrentSettings), 1);
    session.ReadSettings();
    EXPECT_FALSE(session.readComplete());
}

// Connected() asks for the first read; each Round() then lets the report
// in and answers a ping sent after it.
class WholeRead : public Transfer {
protected:
    void Connected() {
        fake->answerPings = true;
        fake->reportOnRead = true;
        device.ComPortNumber = 1;
        session.Connect(LinkSession::kButtonConnectTicks);
        session.Tick(); // ping 1
        session.Tick(); // its answer: established, the read asked for
        ASSERT_TRUE(device.LinkEstablished);
    }
    void Round() {
        session.Ping();
        session.Tick(); // the report, then the answer
    }
};

// A line lost on the way (a proxy dropped "QZ5 5,6,19607.8"): the ping after
// the report is answered, but the read is not whole. The report is asked for
// twice more, then the read has failed and says what is missing.
TEST_F(WholeRead, ALostReportLineIsAskedForTwiceMoreThenTheReadFails) {
    fake->lostReports = {{ev::OutputScale, 5}};
    Connected();
    Round();
    EXPECT_FALSE(session.readComplete());
    EXPECT_FALSE(session.readIncomplete());
    EXPECT_EQ(fake->count(disp::ReadCurrentSettings), 2);
    EXPECT_EQ(session.outputsReported(), kOutputCount - 1);
    Round();
    EXPECT_EQ(fake->count(disp::ReadCurrentSettings), 3);
    Round();
    EXPECT_EQ(fake->count(disp::ReadCurrentSettings), 3); // at most twice more
    EXPECT_FALSE(session.readComplete());
    ASSERT_TRUE(session.readIncomplete());
    EXPECT_EQ(session.readFailure(), QStringLiteral("the read is incomplete: Output 5 OutputScale did not arrive"));
    EXPECT_EQ(view.status, QStringLiteral("The read is incomplete: Output 5 OutputScale did not arrive"));
    Round(); // nothing more is asked for until a new read
    EXPECT_EQ(fake->count(disp::ReadCurrentSettings), 3);
    EXPECT_TRUE(session.readIncomplete());

    // A new read that comes whole ends the failure.
    fake->lostReports.clear();
    session.ReadSettings();
    EXPECT_FALSE(session.readIncomplete());
    Round();
    EXPECT_TRUE(session.readComplete());
    EXPECT_EQ(view.status, QStringLiteral("Vantor 2.10"));
}

// What arrived in the first report still counts: a second report that
// brings the lost line makes the read whole.
TEST_F(WholeRead, ASecondReportCompletesTheFirst) {
    fake->lostReports = {{ev::OutputScale, 5}, {ev::Comments, 16}};
    Connected();
    fake->lostReports = {{ev::Comments, 1}}; // another line lost in the second report
    Round();
    EXPECT_FALSE(session.readComplete());
    EXPECT_EQ(session.missingSettings(), (QStringList{"Output 5 OutputScale", "Output 16 Comments"}));
    Round();
    EXPECT_TRUE(session.readComplete());
    EXPECT_EQ(fake->count(disp::ReadCurrentSettings), 2);
}

// Live values are no part of a report: they make no read whole.
TEST_F(WholeRead, LiveValuesDoNotCountAsReports) {
    fake->lostReports = {{ev::Timeout, 2}};
    Connected();
    fake->queue(ev::Value, {Variant(std::int32_t(7)), Variant(std::int32_t(2))});
    Round();
    EXPECT_EQ(session.missingSettings(), QStringList{"Output 2 Timeout"});
}

TEST(IncompleteRead, NamesAtMostTenSettings) {
    EXPECT_EQ(IncompleteReadText({"Output 5 OutputScale", "Output 6 Name"}),
              QStringLiteral("the read is incomplete: Output 5 OutputScale, Output 6 Name did not arrive"));
    QStringList many;
    for (int n = 1; n <= 13; ++n) many << QStringLiteral("Output %1 Name").arg(n);
    EXPECT_EQ(IncompleteReadText(many), QStringLiteral("the read is incomplete: Output 1 Name, Output 2 Name, "
                                                       "Output 3 Name, Output 4 Name, Output 5 Name, Output 6 Name, "
                                                       "Output 7 Name, Output 8 Name, Output 9 Name, Output 10 Name "
                                                       "and 3 more did not arrive"));
}

// The lines the control raises no event for: a text setting reported empty.
// Lines come in pieces and run together as the control assembles them.
TEST(EmptyReports, TheTapFindsTextSettingsReportedEmpty) {
    std::vector<std::pair<int, int>> seen;
    EmptyReportTap tap([&](int channel, int code) { seen.emplace_back(channel, code); });
    tap.Feed("QZ5 5,6,\r\nQZ5 5,7,\r\n");   // an empty scale; an offset (its event comes: 0)
    tap.Feed("QZ5 5,18,x\r\nQZ5 5,1");      // a comment with text; a message in pieces
    tap.Feed(",\r\n!QZ5 5,2,\r\n");         // the message ends empty; a "!" line is dropped
    tap.Feed("QZ5 5,11,\r\n");              // an empty name comes as "Uninitialized Output"
    tap.Feed("QZ5 3,8,\nQZ5 3,2,x\r");      // run together: the control reads one text
    tap.Feed("QZ5 0,5,\r\nQZ5 4,100,\r\n"); // a ping answer and a live value
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{5, 6}, {5, 1}}));
}

TEST_F(Transfer, FromControlTakesTheStoreAsReported) {
    fake->props[{disp::OutputScale, 2}] = Variant(u"0.25");
    fake->props[{disp::UpdateRate, 2}] = Variant(0.2f);
    fake->props[{disp::Timeout, 16}] = Variant(std::int32_t(250));
    const settings::DeviceSettings d = settings::FromControl(device, QStringLiteral("Vantor 2.10"));
    ASSERT_EQ(d.outputs.size(), 16u);
    auto at = [&](int n, const char* f) { return d.outputs.at(n).values[settings::PositionOf(F(f))]; };
    EXPECT_EQ(at(2, "OutputScale"), Value(QStringLiteral("0.25")));
    EXPECT_EQ(at(2, "UpdateRate"), Value(0.2f));
    EXPECT_EQ(at(16, "Timeout"), Value(std::int32_t(250)));
    EXPECT_EQ(at(1, "Name"), Value(QString()));
}

} // namespace
} // namespace vcfg::test
