// The protocol monitor: the wire log under a flood stays within its ring and
// keeps the newest lines; lines in pieces are one row; the filters; the
// rows it writes. The window against vantor-sim is in e2e_test.cpp.
#include "testenv.h"

#include "wirelog.h"

#include "linkctl/wiretap.h"

#include <QRandomGenerator>

#include <string>

namespace vcfg::test {
namespace {

using monitor::WireLogFilter;
using monitor::WireLogModel;

// Feeds raw bytes with a direction and a microsecond time into WireLogModel and reads the
// resulting rows back by column. Appended lines wait as pending until flush() turns them into
// rows, so the tests call flush() themselves instead of waiting for the timer. The filter tests
// put a WireLogFilter on top of the same model and compare its Meaning column.
void Feed(WireLogModel& log, int direction, std::uint64_t us, const std::string& bytes) {
    log.append(direction, us, bytes.data(), bytes.size());
}

QStringList Column(const QAbstractItemModel& m, int column) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, column).data().toString();
    return out;
}

TEST(WireLog, AFloodOfOneMegabyteStaysWithinTheRingAndKeepsTheNewest) {
    constexpr int kCapacity = 1000; // the window's ring is 100,000; the rule is the same
    WireLogModel log(nullptr, kCapacity);
    // The fixed seed makes every run feed the same bytes.
    QRandomGenerator random(17);
    std::size_t fed = 0;
    int lines = 0;
    std::string last;
    while (fed < 1024 * 1024) {
        // Garbage of every byte value, in lines of 1 to 60 bytes ended by CR.
        std::string line(1 + random.bounded(60), '\0');
        for (char& ch : line) {
            ch = static_cast<char>(random.bounded(256));
            // A stray CR would end the line early, and the last row would then no longer equal the
            // last line fed.
            if (ch == '\r') ch = 'x';
        }
        line += '\r';
        Feed(log, QZ5_WIRE_RECEIVED, fed, line);
        fed += line.size();
        ++lines;
        last = line;
        // 5000 lines are five times the capacity, so the pending lines must be trimmed between
        // flushes too, not just the rows.
        if (lines % 5000 == 0) log.flush(); // the timer's batches, without waiting for it
        // At most one capacity of rows plus one of pending lines, 2000 here.
        ASSERT_LE(log.rowCount() + log.pendingCount(), 2 * kCapacity);
    }
    log.flush();
    // Lines average about 31.5 bytes with their CR, so one megabyte gives some 33,000 of them,
    // well past the 10,000 needed to overrun the ring many times.
    EXPECT_GT(lines, 10 * kCapacity);
    EXPECT_EQ(log.rowCount(), kCapacity);
    EXPECT_EQ(log.pendingCount(), 0);
    EXPECT_EQ(log.line(kCapacity - 1).raw.toStdString(), last);
}

TEST(WireLog, ALineInPiecesIsOneRowTimedFromTheOpening) {
    WireLogModel log;
    Feed(log, QZ5_WIRE_OPENED, 1'000'000, "COM1");
    // Times count from the opening: 1,012,345 less 1,000,000 is 12,345 microseconds, shown as 12.3
    // ms.
    Feed(log, QZ5_WIRE_SENT, 1'012'345, "QZ5 3,6,0.25\r\n");
    Feed(log, QZ5_WIRE_RECEIVED, 1'020'000, "QZ5 3,6,0");
    // Completes the line begun at 20.0 ms; the row keeps the time of its first piece, so 30.0
    // appears nowhere.
    Feed(log, QZ5_WIRE_RECEIVED, 1'030'000, ".25\r\n");
    // The length is given because the text starts with a NUL, at which a plain C string would end.
    // Raw shows that byte as \x00, while Meaning still decodes the line and reads the non-numeric
    // x as 0.
    Feed(log, QZ5_WIRE_RECEIVED, 1'040'000, std::string("\0QZ5 3,4,x\r", 11));
    log.flush();
    EXPECT_EQ(Column(log, WireLogModel::Time), (QStringList{"0.0", "12.3", "20.0", "40.0"}));
    EXPECT_EQ(Column(log, WireLogModel::Direction), (QStringList{"\u00b7", "\u2192", "\u2190", "\u2190"}));
    EXPECT_EQ(Column(log, WireLogModel::Raw),
              (QStringList{"COM1", "QZ5 3,6,0.25\\r\\n", "QZ5 3,6,0.25\\r\\n", "\\x00QZ5 3,4,x\\r"}));
    EXPECT_EQ(Column(log, WireLogModel::Meaning),
              (QStringList{"Port COM1 opened", "Output 3 \u00b7 OutputScale = 0.25",
                           "Output 3 \u00b7 OutputScale = 0.25", "Output 3 \u00b7 Length = 0"}));
}

// The read stopped between a line's CR and its LF: the LF is a row of its
// own, and the next line's row starts with the line.
TEST(WireLog, ALineEndThatCameWithTheNextReadIsARowOfItsOwn) {
    WireLogModel log;
    Feed(log, QZ5_WIRE_OPENED, 0, "COM1");
    Feed(log, QZ5_WIRE_RECEIVED, 1'000, "QZ5 16,17,250\r");
    Feed(log, QZ5_WIRE_RECEIVED, 2'000, "\n");
    Feed(log, QZ5_WIRE_RECEIVED, 2'000, "QZ5 16,18,no");
    Feed(log, QZ5_WIRE_RECEIVED, 3'000, "te\r\n");
    log.flush();
    EXPECT_EQ(Column(log, WireLogModel::Raw), (QStringList{"COM1", "QZ5 16,17,250\\r", "\\n", "QZ5 16,18,note\\r\\n"}));
    EXPECT_EQ(Column(log, WireLogModel::Time), (QStringList{"0.0", "1.0", "2.0", "2.0"}));
}

TEST(WireLog, PausedLinesWaitAndClearEmpties) {
    WireLogModel log;
    log.setPaused(true);
    Feed(log, QZ5_WIRE_SENT, 1, "QZ5 0,1\r\n");
    // While paused, even an explicit flush adds no row; the line stays pending until
    // setPaused(false) brings it in without another flush.
    log.flush();
    EXPECT_EQ(log.rowCount(), 0);
    log.setPaused(false);
    EXPECT_EQ(log.rowCount(), 1);
    log.clear();
    EXPECT_EQ(log.rowCount(), 0);
}

// One filter setting and the rows it should leave. An output or direction of -1 and an empty field
// set no limit, while output 0 selects the device's own lines.
struct FilterCase {
    const char* name;
    int output;
    QString field;
    int direction;
    bool hidePings;
    QStringList shown; // the Meaning column
};

TEST(WireLog, FiltersByOutputFieldDirectionAndPings) {
    WireLogModel log;
    Feed(log, QZ5_WIRE_SENT, 1, "QZ5 0,5\r\n");
    // The answer to a ping counts as a ping too: hidePings removes this FirmwareRevision row
    // together with the request above it.
    Feed(log, QZ5_WIRE_RECEIVED, 2, "QZ5 0,5,2.10\r\n");
    Feed(log, QZ5_WIRE_SENT, 3, "QZ5 0,1\r\n");
    Feed(log, QZ5_WIRE_RECEIVED, 4, "QZ5 3,6,0.25\r\n");
    Feed(log, QZ5_WIRE_RECEIVED, 5, "QZ5 4,6,1\r\n");
    Feed(log, QZ5_WIRE_SENT, 6, "QZ5 3,4,16\r\n");
    log.flush();
    const QString read = "Device \u00b7 ReadCurrentSettings";
    const QString scale3 = "Output 3 \u00b7 OutputScale = 0.25";
    const QString scale4 = "Output 4 \u00b7 OutputScale = 1";
    const QString length3 = "Output 3 \u00b7 Length = 16";
    const FilterCase cases[] = {
        {"pings hidden by default", -1, {}, -1, true, {read, scale3, scale4, length3}},
        {"pings shown",
         -1,
         {},
         -1,
         false,
         {"Device \u00b7 Ping", "Device \u00b7 FirmwareRevision = 2.10", read, scale3, scale4, length3}},
        {"one output", 3, {}, -1, true, {scale3, length3}},
        {"the device", 0, {}, -1, true, {read}},
        {"one field", -1, "OutputScale", -1, true, {scale3, scale4}},
        {"sent only", -1, {}, QZ5_WIRE_SENT, true, {read, length3}},
        {"all together", 3, "OutputScale", QZ5_WIRE_RECEIVED, true, {scale3}},
    };
    for (const auto& c : cases) {
        // A fresh filter for each case keeps settings from carrying over and lets the default of
        // hidePings be checked before it is set.
        WireLogFilter f;
        f.setSourceModel(&log);
        EXPECT_TRUE(f.hidePings()) << "on by default";
        f.setOutput(c.output);
        f.setField(c.field);
        f.setDirection(c.direction);
        f.setHidePings(c.hidePings);
        EXPECT_EQ(Column(f, WireLogModel::Meaning), c.shown) << c.name;
    }
}

TEST(WireLog, RowsAsTextAndCsv) {
    WireLogModel log;
    // The name holds a comma and quotes, so it must survive splitting at the commas before it, and
    // in CSV its fields are quoted with each inner quote doubled.
    Feed(log, QZ5_WIRE_SENT, 0, "QZ5 2,11,a,\"b\"\r\n");
    log.flush();
    // Text keeps the arrow shown in the table, whereas the CSV below spells the direction as a
    // word.
    EXPECT_EQ(log.rowsAsText({0}), "0.0\t\u2192\tQZ5 2,11,a,\"b\"\\r\\n\tOutput 2 \u00b7 Name = a,\"b\"\n");
    EXPECT_EQ(log.rowsAsCsv({0}), "time_ms,direction,line,meaning\n"
                                  "0.0,sent,\"QZ5 2,11,a,\"\"b\"\"\\r\\n\",\"Output 2 \u00b7 Name = a,\"\"b\"\"\"\n");
}

} // namespace
} // namespace vcfg::test
