// The journal read back: lines old and new, snapshots' names and pruning,
// and the plan of an undo without a snapshot.
#include "configcore/journalquery.h"
#include "configcore/snapshots.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace vcfg;

// Builds an entry as a put the device accepted. All entries share one time, so a test that needs
// an order has to rely on their place in the list.
journal::Entry E(const QString& session, int output, const QString& field, const QString& before, const QString& sent,
                 const QString& port = QStringLiteral("COM1")) {
    journal::Entry e;
    e.time = QDateTime(QDate(2027, 1, 2), QTime(17, 3, 51), Qt::UTC);
    e.port = port;
    e.firmware = QStringLiteral("Vantor V2.10");
    e.output = output;
    e.field = field;
    e.before = before;
    // The echo equals what was sent, so no entry stands for a refused put.
    e.sent = e.kept = sent;
    e.session = session;
    e.user = QStringLiteral("anna");
    // A real tab, the character that separates the fields of a line, so that the round trip below
    // proves the escaping.
    e.reason = QStringLiteral("tab\there");
    // Two entries of one session for the same field get the same id; the tests here do not need it
    // to be unique.
    e.id = session + field;
    return e;
}

// Guards the line format in both directions: a line written now must read back with its fields
// whole, and lines from before sessions must still be accepted.
TEST(JournalLine, WrittenLineReadsBackAndOldLinesStillRead) {
    const journal::Entry e =
        E(QStringLiteral("S1"), 3, QStringLiteral("Name"), QStringLiteral("\"A\""), QStringLiteral("\"B\""));
    const auto back = journal::ParseLine(QString::fromUtf8(journal::FormatLine(e)));
    // Has to stop the test, since back is dereferenced from here on.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->session, e.session);
    EXPECT_EQ(back->user, e.user);
    EXPECT_EQ(back->reason, e.reason); // its tab escaped on the line, whole again
    EXPECT_EQ(back->id, e.id);
    EXPECT_EQ(back->before, e.before);
    EXPECT_EQ(back->time, e.time);

    // The number of fields decides first: eight is the old form, and the thirteen of the
    // later-version row show that extra ones at the end are ignored. Seven and nine fit no form
    // and are refused. The cut row has all twelve, but its user text has no closing quote.
    struct Row {
        const char* name;
        const char* line;
        bool entry;
    };
    // clang-format off
    const Row rows[] = {
        {"eight fields (before sessions)", "2026-12-01T10:00:00.000Z\t\"COM1\"\t\"V\"\t3\tOutputOffset\t0\t25\t25", true},
        {"seven fields",                   "2026-12-01T10:00:00.000Z\t\"COM1\"\t\"V\"\t3\tOutputOffset\t0\t25", false},
        {"no time",                        "yesterday\t\"COM1\"\t\"V\"\t3\tOutputOffset\t0\t25\t25", false},
        {"output not a number",            "2026-12-01T10:00:00.000Z\t\"COM1\"\t\"V\"\tx\tOutputOffset\t0\t25\t25", false},
        {"port not quoted",                "2026-12-01T10:00:00.000Z\tCOM1\t\"V\"\t3\tOutputOffset\t0\t25\t25", false},
        {"nine fields",                    "2026-12-01T10:00:00.000Z\t\"COM1\"\t\"V\"\t3\tOutputOffset\t0\t25\t25\tS", false},
        {"a field of a later version",     "2026-12-01T10:00:00.000Z\t\"COM1\"\t\"V\"\t3\tName\t,\t,\t,\t\t\"a\"\t\"\"\tid\tnew", true},
        {"cut in the user",                "2026-12-01T10:00:00.000Z\t\"COM1\"\t\"V\"\t3\tName\t,\t,\t,\tS\t\"an\t\"\"\tid", false},
    };
    // clang-format on
    for (const Row& row : rows) {
        const auto got = journal::ParseLine(QString::fromUtf8(row.line));
        EXPECT_EQ(got.has_value(), row.entry) << row.name;
        if (got) {
            // Both accepted rows lack a session for different reasons: the old line has no such
            // field, and in the later one it is blank.
            EXPECT_TRUE(got->session.isEmpty()) << row.name;
        }
    }
}

TEST(Snapshots, NamesAndPruning) {
    const QDateTime t(QDate(2027, 1, 2), QTime(17, 3, 51), Qt::UTC);
    EXPECT_EQ(snapshots::FileName(t, QStringLiteral("COM1")), QStringLiteral("2027-01-02T17-03-51Z COM1.txt"));
    // Each slash and colon becomes its own underscore, so "://" gives three.
    EXPECT_EQ(snapshots::FileName(t, QStringLiteral("rfc2217://box:4001")),
              QStringLiteral("2027-01-02T17-03-51Z rfc2217___box_4001.txt"));
    EXPECT_EQ(snapshots::TimeOfName(QStringLiteral("2027-01-02T17-03-51Z COM1.txt")), t);

    // 210 snapshots a day apart, the newest today: beyond the newest 200 only
    // those older than the days kept go.
    struct Row {
        // The files are 0 to 209 days old, and those of 200 to 209 days lie beyond the newest 200.
        // With 90 days kept all ten go. With 204 the file of exactly 204 days is not older than
        // the limit, so 205 to 209 go, five files. With 365 none is old enough.
        const char* name;
        int keepDays;
        int removed;
    };
    // clang-format off
    const Row rows[] = {
        {"all ten beyond 200 are old", 90,  10},
        {"five of them are old",       204, 5},
        {"none is old enough",         365, 0},
    };
    // clang-format on
    for (const Row& row : rows) {
        QTemporaryDir dir;
        for (int d = 0; d < 210; ++d) {
            // Empty files are enough, because pruning judges by the name and never reads the
            // content.
            QFile f(dir.filePath(snapshots::FileName(t.addDays(-d), QStringLiteral("COM1"))));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        QFile other(dir.filePath(QStringLiteral("notes.txt"))); // not a snapshot: kept
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        const QStringList removed = snapshots::Prune(dir.path(), t, row.keepDays);
        EXPECT_EQ(removed.size(), row.removed) << row.name;
        // 210 snapshots and the one other file make 211 before pruning.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 211 - row.removed) << row.name;
        if (!removed.isEmpty()) {
            // The list runs from newest to oldest, so its first name is the youngest file removed:
            // with five removed that is 210 - 5 = 205 days old, with ten it is 200.
            EXPECT_EQ(removed.first(), snapshots::FileName(t.addDays(-(210 - row.removed)), QStringLiteral("COM1")))
                << row.name;
        }
    }
}

// Follows a snapshot from Save through FindSession to ReadHeader, and checks that the added header
// lines do not stop the file from being parsed as settings.
TEST(Snapshots, HeaderNamesTheSessionAndIsFound) {
    QTemporaryDir dir;
    settings::DeviceSettings s;
    s.firmware = QStringLiteral("Vantor V2.10");
    const snapshots::Header h{QStringLiteral("COM2"),
                              QStringLiteral("/dev/ttyUSB0"),
                              QString(),
                              QStringLiteral("Vantor V2.10"),
                              QStringLiteral("S7"),
                              QDateTime(QDate(2027, 1, 2), QTime(17, 3, 51), Qt::UTC)};
    const auto first = snapshots::Save(dir.path(), s, h);
    // Same port and same second as the first, only another session, so the plain name is taken and
    // this file gets the number 2.
    const auto second =
        snapshots::Save(dir.path(), s, {h.port, h.node, h.byId, h.firmware, QStringLiteral("S8"), h.time});
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(second->endsWith(QStringLiteral("2027-01-02T17-03-51Z COM2 2.txt"))) << second->toStdString();
    EXPECT_EQ(snapshots::FindSession(dir.path(), QStringLiteral("S7")), *first);
    EXPECT_EQ(snapshots::FindSession(dir.path(), QStringLiteral("S8")), *second);
    // An unknown session gives an empty path, not the nearest snapshot.
    EXPECT_TRUE(snapshots::FindSession(dir.path(), QStringLiteral("S9")).isEmpty());
    QFile f(*first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const auto back = snapshots::ReadHeader(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->node, h.node);
    // The empty by-id was written as "-" and must not come back as that dash.
    EXPECT_TRUE(back->byId.isEmpty());
    // Still a settings file.
    EXPECT_TRUE(settings::ParseText(bytes, *first).ok());
}

// The by-id name of a node: the link in the folder that leads to it, also
// through a link to the node itself.
TEST(Snapshots, ByIdNameIsTheLinkToTheNode) {
    // Plain files stand in for the device nodes, as the search only follows links and compares
    // where they end.
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("ttyUSB0"));
    // Opening for writing creates the file, and the temporary closes it at once. It must exist, or
    // it would have no canonical path.
    QFile(node).open(QIODevice::WriteOnly);
    QFile(dir.filePath(QStringLiteral("ttyUSB1"))).open(QIODevice::WriteOnly);
    const QString byId = dir.filePath(QStringLiteral("by-id"));
    ASSERT_TRUE(QDir().mkpath(byId));
    // Leads to the other node, so it must not be the answer.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("ttyUSB1")), byId + QStringLiteral("/usb-Other-if00-port0")));
    ASSERT_TRUE(QFile::link(node, byId + QStringLiteral("/usb-FTDI_FT232R_A1-if00-port0")));
    // Lies outside the by-id folder and is only used as the node asked for; it matches because
    // both sides are resolved to the real file.
    ASSERT_TRUE(QFile::link(node, dir.filePath(QStringLiteral("alias"))));
    EXPECT_EQ(snapshots::ByIdOf(node, byId), byId + QStringLiteral("/usb-FTDI_FT232R_A1-if00-port0"));
    EXPECT_EQ(snapshots::ByIdOf(dir.filePath(QStringLiteral("alias")), byId),
              byId + QStringLiteral("/usb-FTDI_FT232R_A1-if00-port0"));
    EXPECT_TRUE(snapshots::ByIdOf(dir.filePath(QStringLiteral("ttyS9")), byId).isEmpty()); // no such node
    EXPECT_TRUE(snapshots::ByIdOf(node, dir.filePath(QStringLiteral("none"))).isEmpty());  // no folder
}

// Without a snapshot the journal's value before each setting's first put
// stands in; a later session's change is skipped unless forced; what the
// device already holds is not sent.
TEST(UndoPlan, FromTheJournalAlone) {
    // S1 changes three settings, and each meets another rule. OutputOffset is put twice, so its
    // undo value is 0, from before the first put, not 25. Name was changed again by S2. Timeout is
    // already back at 500. The COM2 entry names the same output and setting as the Timeout entry,
    // but takes no part in an undo on COM1.
    const QString s1 = QStringLiteral("S1"), s2 = QStringLiteral("S2");
    const std::vector<journal::Entry> entries{
        E(s1, 3, QStringLiteral("OutputOffset"), QStringLiteral("0"), QStringLiteral("25")),
        E(s1, 3, QStringLiteral("OutputOffset"), QStringLiteral("25"), QStringLiteral("30")),
        E(s1, 5, QStringLiteral("Name"), QStringLiteral("\"Fuel\""), QStringLiteral("\"Oil\"")),
        E(s1, 6, QStringLiteral("Timeout"), QStringLiteral("500"), QStringLiteral("300")),
        E(QStringLiteral("other port"), 6, QStringLiteral("Timeout"), QStringLiteral("1"), QStringLiteral("2"),
          QStringLiteral("COM2")),
        E(s2, 5, QStringLiteral("Name"), QStringLiteral("\"Oil\""), QStringLiteral("\"Gas\"")),
    };
    settings::DeviceSettings device;
    auto set = [&](int output, const char* field, settings::Value v) {
        // Values are stored by the field's position in the table. The name is dereferenced
        // unchecked, so it must be one the table knows.
        device.outputs[output].values[settings::PositionOf(*settings::FieldNamed(QString::fromLatin1(field)))] = v;
    };
    set(3, "OutputOffset", 30);
    set(5, "Name", QStringLiteral("Gas"));
    set(6, "Timeout", 500); // already back as before
    // With equal times throughout, the time cannot tell which session came last.
    EXPECT_EQ(journal::LastSession(entries, QStringLiteral("COM1")), s2);

    // Not forced: only the offset is left to send, from the device's 30 to 0. The Name is reported
    // with the session that changed it, so the user can decide.
    journal::UndoPlan plan = journal::PlanUndo(entries, QStringLiteral("COM1"), s1, device, std::nullopt, false);
    ASSERT_TRUE(plan.error.isEmpty()) << plan.error.toStdString();
    ASSERT_EQ(plan.changes.size(), 1u);
    EXPECT_EQ(settings::Describe(plan.changes[0]), QStringLiteral("Output 3 OutputOffset: 30 -> 0"));
    EXPECT_EQ(plan.changedLater, QStringList{QStringLiteral("Output 5 Name (session S2)")});

    // Forced, the Name goes from the device's "Gas" to "Fuel", the value before S1, and not to
    // "Oil", which S1 itself had sent.
    plan = journal::PlanUndo(entries, QStringLiteral("COM1"), s1, device, std::nullopt, true);
    ASSERT_EQ(plan.changes.size(), 2u);
    EXPECT_EQ(settings::Describe(plan.changes[1]), QStringLiteral("Output 5 Name: \"Gas\" -> \"Fuel\""));

    // The snapshot's value wins over the journal's.
    settings::DeviceSettings snapshot;
    // No entry in the journal has a 7, so a plan with it can only have taken it from the snapshot.
    snapshot.outputs[3].values[settings::PositionOf(*settings::FieldNamed(u"OutputOffset"))] = 7;
    plan = journal::PlanUndo(entries, QStringLiteral("COM1"), s1, device, snapshot, false);
    ASSERT_EQ(plan.changes.size(), 1u);
    EXPECT_EQ(settings::Describe(plan.changes[0]), QStringLiteral("Output 3 OutputOffset: 30 -> 7"));

    // Nothing to undo is an error, not an empty plan: first for a port without entries and no
    // session named, then for a session the journal does not know.
    EXPECT_FALSE(journal::PlanUndo(entries, QStringLiteral("COM3"), {}, device, std::nullopt, false).error.isEmpty());
    EXPECT_FALSE(journal::PlanUndo(entries, QStringLiteral("COM1"), QStringLiteral("S9"), device, std::nullopt, false)
                     .error.isEmpty());
}

} // namespace
