// A record written to an output through the real control, the device's
// echoes read back by the main window's timer, and the echo check reporting
// the one value the device did not keep. And every numeric entry in both
// locales, from the typed text to the line on the wire (or the message that
// refuses it) to the value the table stores.
#include "configcore/profile.h"
#include "configdb/frmdatabase.h"
#include "form1.h"
#include "form2.h"
#include "support.h"

#include "host/registry.h"
#include "testing/pty.h"

#include <QByteArray>
#include <QLineEdit>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace {

using namespace testsupport;
using vcfg::state;
using vcfg::db::Column;

// Fixture that closes the loop without hardware: the window's control works on a pseudo terminal
// and the test plays the device at its other end. Since the window's timer is stopped, a test
// moves the data itself, calling DeviceReports to feed lines in and Drain to take out what was
// sent.
class EchoTest : public DatabaseTest {
protected:
    // The base goes first because dir and device come from it. The settings and the port name
    // follow, so that both are in place before Form1 is built. When an ASSERT fails here
    // GoogleTest skips the test body but still runs TearDown, which may then find window_ or pty_
    // null; reset() on a null pointer does nothing.
    void SetUp() override {
        DatabaseTest::SetUp();
        savedXdg_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        // This has to come after XDG_CONFIG_HOME is redirected, so that the setting lands under
        // the test's own directory.
        ASSERT_TRUE(vcfg::profile::WriteString(vcfg::profile::ConfigFile(), QStringLiteral("Communications"),
                                               QStringLiteral("COM Port"), QStringLiteral(" 1")));
        pty_ = std::make_unique<testing_support::PseudoTerminal>();
        ASSERT_TRUE(pty_->ok());
        savedCom1_ = qgetenv("VANTOR_COM1");
        qputenv("VANTOR_COM1", QByteArray::fromStdString(pty_->name()));

        device.setControl(nullptr); // the window brings the real control
        window_ = std::make_unique<vcfg::Form1>(
            [](std::string* error) { return host::CreateControl(VANTOR_QZ5PARSER_MODULE, error); });
        window_->Timer1->stop(); // the test makes the ticks
        // Without a control no line can travel either way, so set-up ends here instead of letting
        // the tests fail later on missing echoes.
        ASSERT_NE(window_->control(), nullptr);
    }
    void TearDown() override {
        // The window goes before the terminal its control works on, and both go before the
        // environment is put back and the base fixture is taken down.
        window_.reset();
        pty_.reset();
        qputenv("VANTOR_COM1", savedCom1_);
        // qgetenv gives a null array for a variable that was not set. Such a variable is removed
        // again, because setting it to an empty text would not restore the same state.
        if (savedXdg_.isNull()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", savedXdg_);
        DatabaseTest::TearDown();
    }
    // Takes the bytes out as it returns them, so a second call yields just what was sent since the
    // first. Tests therefore also call it for its effect alone, to discard traffic before the part
    // they count.
    QByteArray Drain() { return QByteArray::fromStdString(pty_->drain()); }
    // The device reports, and the main window's next tick reads it.
    void DeviceReports(const QByteArray& lines) {
        // A failed ASSERT leaves just this helper; the calling test goes on. The pause of 30 ms
        // gives the bytes time to pass through the terminal, because the single tick below reads
        // what has arrived by then.
        ASSERT_TRUE(pty_->send(lines.toStdString()));
        usleep(30000);
        window_->Timer1_Timer();
    }

    // Declared before window_, so it is also destroyed after it, members being destroyed in
    // reverse order.
    std::unique_ptr<testing_support::PseudoTerminal> pty_;
    QByteArray savedCom1_, savedXdg_;
    std::unique_ptr<vcfg::Form1> window_;
};

// Follows one record out and back. The record goes to output 3 as command lines, each awaited
// setting is compared with its echo, and the single difference has to end in a single error
// dialog, with the device's value in the channel table.
TEST_F(EchoTest, EchoCheckReportsTheValueTheDeviceDidNotKeep) {
    // The values differ from one setting to the next wherever a mix-up could hide, so a setting
    // sent under another's code would show. OutputType is 2, the same type the device reports for
    // output 3 below.
    MakeTable({Named("Oil", {{Column::SourceChannel, 1},
                             {Column::Index, 24},
                             {Column::Length, 16},
                             {Column::StorageType, 1},
                             {Column::OutputScale, "0.25"},
                             {Column::OutputOffset, -2500},
                             {Column::DisplayScale, "1.5"},
                             {Column::DisplayOffset, -40},
                             {Column::UpdateRate, 100},
                             {Column::Options, 3},
                             {Column::OutputType, 2},
                             {Column::Message, "7DF 02 01 0C"},
                             {Column::Filter, "7E8 04 41 0C"},
                             {Column::Timeout, 500},
                             {Column::DefaultValue, 1000},
                             {Column::OutputMode, 1},
                             {Column::Comments, "tach"}})});
    window_->mnuConnect_Click();
    ASSERT_TRUE(window_->device().DeviceConnected);
    DeviceReports("QZ5 0,5,QZ5 Firmware 2.1\r\nQZ5 3,13,2\r\n");
    ASSERT_TRUE(window_->device().LinkEstablished);
    Drain(); // pings and the read request

    vcfg::db::WriteRecordToChannel(window_->device(), window_->library(), 3);
    const QByteArray sent = Drain();
    // The count holds because the connection's own traffic was drained just before; a leftover
    // ping would make it 20.
    EXPECT_EQ(sent.count("\r\n"), 19);
    // Fewer echoes are awaited than lines were sent, 15 against 19, so not every line written
    // enters the comparison. The device still answers with 19 lines below, and the count has to
    // come down to 0.
    ASSERT_EQ(window_->device().PendingEchoCount(), 15);

    // The device echoes every setting as it kept it; it kept the offset at
    // -2000 instead of -2500.
    DeviceReports("QZ5 3,0,1\r\nQZ5 3,11,Oil\r\nQZ5 3,3,24\r\nQZ5 3,4,16\r\nQZ5 3,5,1\r\n"
                  "QZ5 3,6,0.25\r\nQZ5 3,7,-2000\r\nQZ5 3,8,1.5\r\nQZ5 3,9,-40\r\n"
                  "QZ5 3,10,10.000000\r\nQZ5 3,12,3\r\nQZ5 3,13,2\r\nQZ5 3,1,7DF 02 01 0C\r\n"
                  "QZ5 3,2,7E8 04 41 0C\r\nQZ5 3,17,500\r\nQZ5 3,16,1000\r\nQZ5 3,14,1\r\n"
                  "QZ5 3,15,3\r\nQZ5 3,18,tach\r\n");
    // Other prompts may be in the list as well, so the boxes are picked by kind and object name. A
    // second one would mean that a setting echoed as sent was taken for a difference.
    std::vector<QStringList> boxes;
    for (const auto& s : prompts.shown)
        if (s.kind == prompt::ScriptedPrompter::Shown::Dialog && s.objectName == QLatin1String("Dialog2"))
            boxes.push_back(DataErrorLabels(s));
    // This must be an ASSERT, since boxes[0] is read next. On failure it prints all the prompts,
    // which tells which setting was reported.
    ASSERT_EQ(boxes.size(), 1u) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(boxes[0], (QStringList{"Invalid OutputOffset Sent:", "-2500", "Retained OutputOffset:", "-2000"}));
    EXPECT_EQ(window_->device().PendingEchoCount(), 0);
    // Output numbers start at 1 on the wire and the table index at 0, so output 3 is entry 2.
    // After a difference the table holds what the device kept, not what was sent.
    EXPECT_EQ(window_->device().ChannelTable[2].OutputOffset, -2000);
    // The update rate travels as a frequency and is kept as a period: the echoed 10.000000 becomes
    // 1000 / 10 = 100 ms, equal to the record's value, so it raises no error.
    EXPECT_EQ(window_->device().ChannelTable[2].UpdateRate, 100);
}

// ---------------------------------------------------------------------------
// Numbers typed by the user, read one way everywhere.

enum class Entry { EditorScale, EditorOffset, EditorPeriod, RecordScale, RecordOffset, RecordPeriod };

// One typed entry and its three visible results. The Editor entries go through Form2 and are then
// saved as a new record; the Record entries go through the table window and are then assigned to
// the output.
struct NumberRow {
    // Becomes part of the test's name, so it has to be unique and may hold just letters, digits
    // and underscores.
    const char* name;
    bool comma; // German number format, else US
    Entry entry;
    // Grouped numbers are refused in both locales instead of being read with the separators
    // dropped: "1,000" in the US rows, "1.000" for a German offset. A German scale may still be
    // typed with a point, as in "1.5".
    const char* typed;
    // A period goes out as a frequency with six decimals: 250 ms gives 1000 / 250, sent as
    // 4.000000.
    const char* line;    // the command line for the entry's field; nullptr: none goes out
    const char* message; // the reason (editor) or message (table) that refuses it; nullptr: none
    // For a refused entry this is the value from before: 0.5, 20 or 100 as the device reported it
    // for the editor rows, and 0.25, -2500 or 100 from the Base record for the table rows.
    const char* stored;  // the column's value in the record afterwards
};

class NumberEntries : public EchoTest, public ::testing::WithParamInterface<NumberRow> {
protected:
    // The locale is switched after the main window is built but before anything is typed or the
    // table window is loaded. Base and the device differ in scale and offset, so a wrong source
    // for a stored value shows up there.
    void SetUp() override {
        EchoTest::SetUp();
        if (GetParam().comma) UseCommaLocale();
        MakeTable({Named("Base", {{Column::OutputScale, "0.25"},
                                  {Column::OutputOffset, -2500},
                                  {Column::UpdateRate, 100},
                                  {Column::OutputType, 2}})});
        // Output 3 as the device reports it: scale 0.5, offset 20, period 100 ms.
        window_->mnuConnect_Click();
        DeviceReports("QZ5 0,5,QZ5 Firmware 2.1\r\nQZ5 3,11,Out3\r\nQZ5 3,6,0.5\r\nQZ5 3,7,20\r\n"
                      "QZ5 3,10,10.000000\r\nQZ5 3,13,2\r\n");
        ASSERT_TRUE(window_->device().LinkEstablished);
        // Confirms that the reported 10.000000 has already been turned into 100 ms, the value the
        // refused period entries must leave in place.
        ASSERT_EQ(window_->device().ChannelTable[2].UpdateRate, 100);
        // Empties the terminal of the connection's traffic, so that LineFor searches just the
        // lines caused by the entry under test.
        Drain();
    }
    // The line of the sent bytes that puts the given field code of output 3.
    static QByteArray LineFor(const QByteArray& sent, int code) {
        // The comma at the end belongs to the match: without it, code 1 would also find the lines
        // of codes 10 to 18.
        const QByteArray prefix = "QZ5 3," + QByteArray::number(code) + ",";
        // Splitting at the line feed leaves the carriage return on each piece, which trimmed()
        // removes. The first match wins.
        for (const QByteArray& l : sent.split('\n'))
            if (l.startsWith(prefix)) return l.trimmed();
        // An empty result means that the setting was not sent, which is what the refused rows
        // expect.
        return {};
    }
};

TEST_P(NumberEntries, TypedTextToLineToStoredValue) {
    const NumberRow& r = GetParam();
    // The wire code finds the line among the sent bytes, while the column finds the same setting
    // in the stored record. Both depend on the setting alone, so the editor and table entries
    // share their cases.
    int code = 0;
    Column column = Column::ID;
    switch (r.entry) {
    case Entry::EditorScale:
    case Entry::RecordScale:
        code = 6;
        column = Column::OutputScale;
        break;
    case Entry::EditorOffset:
    case Entry::RecordOffset:
        code = 7;
        column = Column::OutputOffset;
        break;
    case Entry::EditorPeriod:
    case Entry::RecordPeriod:
        code = 10;
        column = Column::UpdateRate;
        break;
    }
    const bool editor =
        r.entry == Entry::EditorScale || r.entry == Entry::EditorOffset || r.entry == Entry::EditorPeriod;
    QStringList refusals;
    QByteArray line;
    Record record;
    if (editor) {
        // Modify Output, the device echoes what it got, then the output is
        // saved as a record.
        window_->device().SelectedChannel = 2;
        // Inside this branch the name editor means the dialog and hides the flag of the same name.
        // The selected channel is an index from 0, so 2 is output 3, and it is set before the
        // dialog is built.
        vcfg::Form2 editor(window_->device(), window_->library(), window_.get());
        QLineEdit* box = r.entry == Entry::EditorScale    ? editor.Text3
                         : r.entry == Entry::EditorOffset ? editor.Text4
                                                          : editor.Text5;
        box->setText(QString::fromUtf8(r.typed));
        editor.Command1_Click();
        line = LineFor(Drain(), code);
        // The third label of the dialog carries the reason for the refusal.
        for (const auto& s : prompts.shown)
            if (s.objectName == QLatin1String("Dialog2")) refusals << DataErrorLabels(s).at(2);
        // Echoes the line unchanged, as a device that keeps the value would. After a refusal there
        // is no line, so the channel table keeps the value reported during set-up.
        if (!line.isEmpty()) DeviceReports(line + "\r\n");
        // Drops the refusals already collected, so that the message about the saved record must be
        // the only prompt left.
        prompts.clear();
        // The output is saved after a refusal too; that is how the rows show that the old value
        // survived.
        editor.Command2_Click();
        ASSERT_EQ(prompts.texts(), QStringList{"The Record Has Been Saved Successfully"});
        // The new record comes after Base, hence the last row.
        record = ReadTable().back();
    } else {
        // Typed into the table's field and written; then the record is
        // assigned to output 3 as it stands.
        vcfg::db::frmDataBase& db = vcfg::db::LoadDataBase(window_->library());
        // For these three settings the text box index equals the wire code. That is no general
        // rule: Timeout is box 15 but goes out under code 17.
        const int field = code == 6 ? 6 : code == 7 ? 7 : 10;
        db.txtFields[field]->setText(QString::fromUtf8(r.typed));
        // The result is not checked here, because the refused rows expect this write to fail; the
        // table is read back instead.
        db.records().update();
        record = ReadTable().front();
        // A refused text is still in its box at this point, so the assignment meets the same error
        // and sends no line for the setting.
        vcfg::db::WriteRecordToChannel(window_->device(), window_->library(), 3);
        line = LineFor(Drain(), code);
        refusals = prompts.texts();
        refusals.removeDuplicates(); // the write and the assignment both refuse it
    }
    // A std::string cannot be built from a null pointer, so "no line" is compared as empty text.
    EXPECT_EQ(line.toStdString(), std::string(r.line ? r.line : ""));
    EXPECT_EQ(refusals, r.message ? QStringList{QString::fromUtf8(r.message)} : QStringList());
    // Compared as text, which also fixes the form: "1e3" must come back as 1000 and the German
    // "1,5" as 1.5.
    EXPECT_EQ(record[column].toString(), QString::fromUtf8(r.stored));
    // Whole numbers are stored as numbers, never as the text typed.
    if (column != Column::OutputScale) {
        EXPECT_EQ(record[column].metaType().id(), QMetaType::LongLong);
    }
}

// The table window uses this one text for whichever field is at fault, where the editor names the
// setting and the reason.
const char* const kEntryError = "Data entry error: One or more fields contain invalid value(s).";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BothLocales, NumberEntries,
    ::testing::Values(
        // "." as the decimal separator, "," groups digits.
        NumberRow{"us_editor_scale", false, Entry::EditorScale, "1.5", "QZ5 3,6,1.5", nullptr, "1.5"},
        NumberRow{"us_editor_scale_grouped", false, Entry::EditorScale, "1,000", nullptr, "OutputScale Must Be Numeric", "0.5"},
        NumberRow{"us_editor_offset", false, Entry::EditorOffset, "25", "QZ5 3,7,25", nullptr, "25"},
        NumberRow{"us_editor_offset_exponent", false, Entry::EditorOffset, "1e3", "QZ5 3,7,1000", nullptr, "1000"},
        NumberRow{"us_editor_offset_grouped", false, Entry::EditorOffset, "1,000", nullptr, "OutputOffset Must Be Numeric", "20"},
        NumberRow{"us_editor_offset_decimal", false, Entry::EditorOffset, "12.0", nullptr, "OutputOffset Must Be An Integer", "20"},
        NumberRow{"us_editor_period", false, Entry::EditorPeriod, "250", "QZ5 3,10,4.000000", nullptr, "250"},
        NumberRow{"us_editor_period_grouped", false, Entry::EditorPeriod, "1,000", nullptr, "UpdateRate Must Be Numeric", "100"},
        NumberRow{"us_editor_period_decimal", false, Entry::EditorPeriod, "2.5", nullptr, "UpdateRate Must Be An Integer", "100"},
        NumberRow{"us_record_scale", false, Entry::RecordScale, "0.75", "QZ5 3,6,0.75", nullptr, "0.75"},
        NumberRow{"us_record_scale_grouped", false, Entry::RecordScale, "1,000", nullptr, kEntryError, "0.25"},
        NumberRow{"us_record_offset", false, Entry::RecordOffset, "1000", "QZ5 3,7,1000", nullptr, "1000"},
        NumberRow{"us_record_offset_blanks", false, Entry::RecordOffset, " 7 ", "QZ5 3,7,7", nullptr, "7"},
        NumberRow{"us_record_offset_grouped", false, Entry::RecordOffset, "1,000", nullptr, kEntryError, "-2500"},
        NumberRow{"us_record_offset_decimal", false, Entry::RecordOffset, "12.0", nullptr, kEntryError, "-2500"},
        NumberRow{"us_record_period", false, Entry::RecordPeriod, "250", "QZ5 3,10,4.000000", nullptr, "250"},
        NumberRow{"us_record_period_decimal", false, Entry::RecordPeriod, "2.5", nullptr, kEntryError, "100"},
        // "," as the decimal separator, "." groups digits; scales still
        // travel and are stored with ".".
        NumberRow{"de_editor_scale", true, Entry::EditorScale, "1,5", "QZ5 3,6,1.5", nullptr, "1.5"},
        NumberRow{"de_editor_scale_point", true, Entry::EditorScale, "1.5", "QZ5 3,6,1.5", nullptr, "1.5"},
        NumberRow{"de_editor_scale_grouped", true, Entry::EditorScale, "1.000,5", nullptr, "OutputScale Must Be Numeric", "0.5"},
        NumberRow{"de_editor_offset", true, Entry::EditorOffset, "25", "QZ5 3,7,25", nullptr, "25"},
        NumberRow{"de_editor_offset_decimal", true, Entry::EditorOffset, "2,5", nullptr, "OutputOffset Must Be An Integer", "20"},
        NumberRow{"de_editor_offset_whole_with_comma", true, Entry::EditorOffset, "2,0", nullptr, "OutputOffset Must Be An Integer", "20"},
        NumberRow{"de_editor_offset_grouped", true, Entry::EditorOffset, "1.000", nullptr, "OutputOffset Must Be Numeric", "20"},
        NumberRow{"de_editor_period", true, Entry::EditorPeriod, "250", "QZ5 3,10,4.000000", nullptr, "250"},
        NumberRow{"de_editor_period_decimal", true, Entry::EditorPeriod, "2,5", nullptr, "UpdateRate Must Be An Integer", "100"},
        NumberRow{"de_editor_period_grouped", true, Entry::EditorPeriod, "1.000", nullptr, "UpdateRate Must Be Numeric", "100"},
        NumberRow{"de_record_scale", true, Entry::RecordScale, "0,75", "QZ5 3,6,0.75", nullptr, "0.75"},
        NumberRow{"de_record_scale_grouped", true, Entry::RecordScale, "1.000,5", nullptr, kEntryError, "0.25"},
        NumberRow{"de_record_offset", true, Entry::RecordOffset, "1000", "QZ5 3,7,1000", nullptr, "1000"},
        NumberRow{"de_record_offset_grouped", true, Entry::RecordOffset, "1.000", nullptr, kEntryError, "-2500"},
        NumberRow{"de_record_offset_decimal", true, Entry::RecordOffset, "2,5", nullptr, kEntryError, "-2500"},
        NumberRow{"de_record_period", true, Entry::RecordPeriod, "250", "QZ5 3,10,4.000000", nullptr, "250"},
        NumberRow{"de_record_period_grouped", true, Entry::RecordPeriod, "1.000", nullptr, kEntryError, "100"}),
    [](const ::testing::TestParamInfo<NumberRow>& i) { return std::string(i.param.name); });
// clang-format on

} // namespace
