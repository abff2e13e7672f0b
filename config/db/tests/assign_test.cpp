// Assign's questions and WriteRecordToChannel: the output type check, the
// nineteen puts in order with their staging, and records that cannot be sent.
#include "configdb/frmdatabase.h"
#include "support.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace testsupport;
using vcfg::state;
using vcfg::db::Column;
using vcfg::db::frmDataBase;
using vcfg::db::LoadDataBase;
using host::Variant;

// A whole record as the sample would hold it.
Record FullRecord(const QString& name) {
    // The blanks are there to be followed: those around the message are trimmed on sending, those
    // around the filter are kept. Output type 2 agrees with what the fixture gives the channels.
    return Named(name, {{Column::SourceChannel, 1},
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
                        {Column::Message, " 7DF 02 01 0C "},
                        {Column::Filter, " 7E8 "},
                        {Column::Timeout, 500},
                        {Column::DefaultValue, 1000},
                        {Column::OutputMode, 1},
                        {Column::Comments, "tach"}});
}

// All sixteen channels report output type 2, so FullRecord passes the type check on any of them
// unless a test changes a channel first.
class AssignTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        for (int ch = 1; ch <= 16; ++ch)
            parser.props[{linkctl::dispid::OutputType, ch}] = host::Variant(std::int32_t(2));
    }
    std::vector<host::DispId> PutIds() const {
        std::vector<host::DispId> ids;
        for (const auto& p : parser.puts()) ids.push_back(p.id);
        return ids;
    }
};

// The answers are given in turn, and boxesShown says how many of them get asked for. sentTo counts
// channels from 1, which leaves 0 free to mean that nothing was sent.
struct AnswerCase {
    const char* name;
    std::vector<std::optional<QString>> answers;
    int boxesShown;
    bool invalidMessage;
    int sentTo; // channel the record went to, 0 for none
};

class AssignAnswers : public AssignTest, public ::testing::WithParamInterface<AnswerCase> {};

// Letters or too many characters bring the box up again, but the third box is the last: after x
// and 123 the answer 5 ends in the invalid message although it is a channel. A short number out of
// range, such as 0, 17 or -1, ends the matter after one box and without that message, as does a
// cancel.
TEST_P(AssignAnswers, AsksAtMostThreeTimes) {
    const AnswerCase& c = GetParam();
    MakeTable({FullRecord("A")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    w.setDevice(&device); // as Database, View... shows it
    // The answers must be queued before the click, because the whole run of questions takes place
    // inside it.
    for (const auto& a : c.answers) prompts.answerInput(a);
    // A send moves SelectedChannel to the channel less one, which is 2, 4 or 15 in these cases, so
    // a 9 found afterwards proves it was not touched.
    device.SelectedChannel = 9;
    w.Command1->click();

    int inputs = 0;
    // The list holds message boxes as well, so only the input boxes are counted.
    for (const auto& s : prompts.shown) {
        if (s.kind != prompt::ScriptedPrompter::Shown::Input) continue;
        ++inputs;
        EXPECT_EQ(s.text, QStringLiteral("Enter the Channel Number to Assign this Data Record."));
        EXPECT_EQ(s.caption, QStringLiteral("Data Record Channel Assignment"));
    }
    EXPECT_EQ(inputs, c.boxesShown);
    const bool invalid = prompts.texts().contains(QStringLiteral("User Entered an Invalid response."));
    EXPECT_EQ(invalid, c.invalidMessage);
    if (invalid) {
        // The message has to be the last thing shown, after the third input box.
        EXPECT_EQ(prompts.shown.back().caption, QStringLiteral("Invalid Channel."));
        EXPECT_EQ(prompts.shown.back().icon, prompt::Icon::Warning);
    }
    if (c.sentTo == 0) {
        EXPECT_TRUE(parser.puts().empty());
        EXPECT_EQ(device.SelectedChannel, 9);
        EXPECT_EQ(device.PendingEchoCount(), 0);
    } else {
        // Stop here on a wrong count, as the checks below would only repeat the failure. Puts
        // count channels from 1 and SelectedChannel from 0, so channel 16 is expected as 15.
        // Nineteen puts leave only fifteen echoes pending.
        ASSERT_EQ(parser.puts().size(), 19u);
        for (const auto& p : parser.puts()) EXPECT_EQ(p.channel, c.sentTo);
        EXPECT_EQ(device.SelectedChannel, c.sentTo - 1);
        EXPECT_EQ(device.PendingEchoCount(), 15);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Answers, AssignAnswers,
    ::testing::Values(
        AnswerCase{"three", {QString("3")}, 1, false, 3},
        AnswerCase{"blanks_and_sign", {QString("+5")}, 1, false, 5},
        AnswerCase{"letters_then_number", {QString("x"), QString("16")}, 2, false, 16},
        // The third answer is not looked at.
        AnswerCase{"x_123_5", {QString("x"), QString("123"), QString("5")}, 3, true, 0},
        AnswerCase{"zero", {QString("0")}, 1, false, 0},
        AnswerCase{"seventeen", {QString("17")}, 1, false, 0},
        AnswerCase{"double_zero", {QString("00")}, 1, false, 0},
        AnswerCase{"minus_one", {QString("-1")}, 1, false, 0},
        AnswerCase{"cancel", {std::nullopt}, 1, false, 0},
        AnswerCase{"cancel_on_second", {QString("x"), std::nullopt}, 2, false, 0},
        AnswerCase{"empty_on_second", {QString("abc"), QString("")}, 2, false, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& i) { return std::string(i.param.name); });
// clang-format on

// One line for the main window's status bar says what the write did; a
// device that is not connected took nothing.
TEST_F(AssignTest, TheStatusBarIsToldWhatWentOut) {
    MakeTable({FullRecord(" Oil ")});
    LoadDataBase(recordLibrary);
    QStringList said;
    QObject::connect(&device, &vcfg::Device::actionDone, [&](const QString& t) { said << t; });
    vcfg::db::WriteRecordToChannel(device, recordLibrary, 3);
    // Nothing but the connected flag differs between this write and the next, so the flag alone
    // decides which line is told. Both lines show the name trimmed, though the record holds it
    // with blanks.
    device.DeviceConnected = true;
    vcfg::db::WriteRecordToChannel(device, recordLibrary, 3);
    EXPECT_EQ(said, (QStringList{"Record \"Oil\" was not written to output 3: the device is not connected",
                                 "Record \"Oil\" written to output 3 (19 settings)"}));
}

TEST_F(AssignTest, NineteenPutsInOrderEachStaged) {
    MakeTable({FullRecord(" Oil ")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    // The device is not marked as connected here; the fake parser records the puts all the same,
    // and the values are staged too.
    vcfg::db::WriteRecordToChannel(device, recordLibrary, 3);

    using P = FakeParser::Put;
    // Each row is id, channel and value, and the type of the value counts: scales go as text,
    // offsets as 32-bit integers, the update rate as a float. The record's 100 goes out as 10.0
    // while SentSettings keeps 100. Options is sent twice, as 22 and again as 25, which is why
    // both carry 3.
    const std::vector<P> expected = {
        {12, 3, Variant(std::int32_t(1))},
        {29, 3, Variant(u"Oil")},
        {30, 3, Variant(std::int32_t(24))},
        {15, 3, Variant(std::int32_t(16))},
        {16, 3, Variant(std::int32_t(1))},
        {17, 3, Variant(u"0.25")},
        {18, 3, Variant(std::int32_t(-2500))},
        {19, 3, Variant(u"1.5")},
        {20, 3, Variant(std::int32_t(-40))},
        {31, 3, Variant(10.0f)},
        {22, 3, Variant(std::int32_t(3))},
        {23, 3, Variant(std::int32_t(2))},
        {13, 3, Variant(u"7DF 02 01 0C")},
        {14, 3, Variant(u" 7E8 ")},
        {27, 3, Variant(std::int32_t(500))},
        {26, 3, Variant(std::int32_t(1000))},
        {24, 3, Variant(std::int32_t(1))},
        {25, 3, Variant(std::int32_t(3))},
        {28, 3, Variant(u"tach")},
    };
    // Must be an ASSERT: with fewer puts the loop would read past the end of the list.
    ASSERT_EQ(parser.puts().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(parser.puts()[i].id, expected[i].id) << "put " << i + 1;
        EXPECT_EQ(parser.puts()[i].channel, 3) << "put " << i + 1;
        EXPECT_EQ(parser.puts()[i].value, expected[i].value) << "put " << i + 1;
    }
    EXPECT_EQ(device.PendingEchoCount(), 15);

    // The staged settings hold the texts as sent, not as read from the table: the name and the
    // message without their outer blanks, the filter with them.
    const vcfg::ChannelSettings& s = device.SentSettings;
    EXPECT_EQ(s.SourceChannel, 1);
    EXPECT_EQ(s.Name, QStringLiteral("Oil"));
    EXPECT_EQ(s.Index, 24);
    EXPECT_EQ(s.Length, 16);
    EXPECT_EQ(s.StorageType, 1);
    EXPECT_EQ(s.OutputScale, QStringLiteral("0.25"));
    EXPECT_EQ(s.OutputOffset, -2500);
    EXPECT_EQ(s.DisplayScale, QStringLiteral("1.5"));
    EXPECT_EQ(s.DisplayOffset, -40);
    EXPECT_EQ(s.UpdateRate, 100); // the period
    EXPECT_EQ(s.Options, 3);
    EXPECT_EQ(s.OutputType, 2);
    EXPECT_EQ(s.Message, QStringLiteral("7DF 02 01 0C"));
    EXPECT_EQ(s.Filter, QStringLiteral(" 7E8 "));
    EXPECT_EQ(s.Timeout, 500);
    EXPECT_EQ(s.DefaultValue, 1000);
    EXPECT_EQ(s.OutputMode, 1);
    EXPECT_EQ(s.AuxValue, 3); // the auxiliary field shows the Options column
    EXPECT_EQ(s.Comments, QStringLiteral("tach"));

    // The trimmed texts went back into the fields, and reach the table when
    // the record is left.
    EXPECT_EQ(w.txtFields[1]->text(), QStringLiteral("Oil"));
    EXPECT_EQ(w.txtFields[13]->text(), QStringLiteral("7DF 02 01 0C"));
    // There is only one record, so this ends on the same row, but the move still counts as leaving
    // it and writes the row.
    w.records().moveLast();
    EXPECT_EQ(TableNames(), std::vector<QString>{"Oil"});
}

TEST_F(AssignTest, EmptyNameAndMessageGoAsAComma) {
    // Two blanks trim down to an empty name, and the message is not set at all; both end as a
    // comma. The output type is given only to get past the type check.
    MakeTable({Named("  ", {{Column::OutputType, 2}})});
    vcfg::db::WriteRecordToChannel(device, recordLibrary, 4);
    ASSERT_EQ(parser.puts().size(), 19u);
    // Put 1 is the name and put 12 the message, counted from 0 in the order checked by the test
    // above. Puts 5 and 18, further down, are the output scale and the comments.
    EXPECT_EQ(parser.puts()[1].value, Variant(u","));
    EXPECT_EQ(parser.puts()[12].value, Variant(u","));
    EXPECT_EQ(device.SentSettings.Name, QStringLiteral(","));
    EXPECT_EQ(device.SentSettings.Message, QStringLiteral(","));
    // Empty texts of the other columns are sent empty.
    EXPECT_EQ(parser.puts()[5].value, Variant(u""));
    EXPECT_EQ(parser.puts()[18].value, Variant(u""));
}

TEST_F(AssignTest, WrongOutputTypeSendsAndStagesNothing) {
    MakeTable({FullRecord("A")});
    // Only channel 7 is changed, to 4 against the record's 2. The message names the record's type,
    // not the channel's.
    parser.props[{linkctl::dispid::OutputType, 7}] = host::Variant(std::int32_t(4));
    // A known text put in beforehand shows that the refused write left the staged settings alone;
    // an empty name could not tell.
    device.SentSettings.Name = QStringLiteral("before");
    vcfg::db::WriteRecordToChannel(device, recordLibrary, 7);
    EXPECT_TRUE(parser.puts().empty());
    EXPECT_EQ(prompts.texts(), QStringList{"Error: Incorrect Output Type for this Channel: 2"});
    EXPECT_EQ(prompts.shown.at(0).icon, prompt::Icon::Warning);
    EXPECT_EQ(device.PendingEchoCount(), 0);
    EXPECT_EQ(device.SentSettings.Name, QStringLiteral("before"));
}

TEST_F(AssignTest, FieldsThatAreNoNumberStopTheWriteBeforeAnythingIsSent) {
    MakeTable({FullRecord("A")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    struct Edit {
        int field;
        const char* text;
    };
    // The first text is no number at all; the other two are well-formed numbers too large for
    // their fields, 40000 being above the 16-bit limit of 32767 and 1e12 above any 32-bit integer.
    // So the range is checked as well as the form.
    for (Edit e : {Edit{3, "abc"}, Edit{10, "40000"}, Edit{7, "1e12"}}) {
        prompts.clear();
        parser.clearCalls();
        // Drops the edit of the round before. Without this the abc would still stand in its field
        // and stop the later writes by itself, and those rounds would prove nothing.
        w.records().cancelUpdate();
        // The bad text is only in the window's box and not saved to the table, so the write has to
        // look at the box to refuse it.
        w.txtFields[e.field]->setText(QString::fromUtf8(e.text));
        vcfg::db::WriteRecordToChannel(device, recordLibrary, 2);
        EXPECT_TRUE(parser.puts().empty()) << e.text;
        EXPECT_EQ(prompts.texts(), QStringList{"Data entry error: One or more fields contain invalid value(s)."})
            << e.text;
        EXPECT_EQ(device.PendingEchoCount(), 0);
    }
}

TEST_F(AssignTest, WithoutALoadedWindowTheFirstRecordIsWritten) {
    MakeTable({FullRecord("First"), FullRecord("Second")});
    // A window left open would lead the write down the other path, so the test is worth nothing
    // unless this holds.
    ASSERT_EQ(vcfg::db::LoadedDataBase(), nullptr);
    vcfg::db::WriteRecordToChannel(device, recordLibrary, 1);
    ASSERT_EQ(parser.puts().size(), 19u);
    EXPECT_EQ(parser.puts()[1].value, Variant(u"First"));
    // The library's row went; no window was made to reach it.
    EXPECT_EQ(vcfg::db::LoadedDataBase(), nullptr);
    // The write loads the library on its own and leaves it loaded.
    EXPECT_TRUE(recordLibrary.loaded());
}

// The row as the library holds it goes, and the name and message as sent
// stay in that row (written with it later), as the window's boxes showed
// them.
TEST_F(AssignTest, TheLibraryRowKeepsTheNameAndMessageAsSent) {
    MakeTable({FullRecord("First")});
    vcfg::db::RecordLibrary& library = vcfg::db::LoadLibrary(recordLibrary);
    // This edit is not saved yet, so finding Padded among the puts shows that the write takes the
    // row as it stands in memory and not from the table.
    library.records().setField(Column::Name, QStringLiteral("  Padded  "));
    vcfg::db::WriteRecordToChannel(device, recordLibrary, 1);
    ASSERT_EQ(parser.puts().size(), 19u);
    EXPECT_EQ(parser.puts()[1].value, Variant(u"Padded"));
    EXPECT_EQ(library.records().field(Column::Name), QStringLiteral("Padded"));
    // Unloading writes the pending row, so the table may only be read after it. The field check
    // above has to come before, while the row is still loaded.
    vcfg::db::UnloadLibrary(recordLibrary);
    EXPECT_EQ(TableNames(), std::vector<QString>{"Padded"});
}

} // namespace
