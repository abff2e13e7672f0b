// The output channel editor: opening, record list, Modify Output in both
// decimal-separator paths, the verification tick, and Save / Load.
#include "form2.h"
#include "configcore/journal.h"
#include "configdb/frmdatabase.h"
#include "support.h"

#include "a11y/a11y.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

using namespace testsupport;
using vcfg::state;
using vcfg::db::Column;
using vcfg::Form2;
using host::Variant;

// Sets up output 3, index 2 in the channel table, with known settings and selects it. Tests build
// the editor directly and call its slots, or let the prompter run it where the opening itself
// matters.
class Form2Test : public DatabaseTest {
protected:
    void SetUp() override {
        // Must come first: the lines below write into the device, which the base class provides
        // and prepares.
        DatabaseTest::SetUp();
        vcfg::ChannelSettings& c = device.ChannelTable[2];
        c.Name = QStringLiteral("Oil");
        c.Comments = QStringLiteral("sump");
        // Scales are kept as text, while offset and period are numbers. A refused entry must leave
        // these values staged, so the 0.5 and 20 return as expected results in many tests.
        c.OutputScale = QStringLiteral("0.5");
        c.OutputOffset = 20;
        c.UpdateRate = 0;
        c.OutputType = 2;
        // Counted from 0, while the control and the device's signals use the output's number: what
        // the editor sends must carry channel 3.
        device.SelectedChannel = 2;
    }
    // The data error boxes shown, each as its four value labels.
    std::vector<QStringList> DataErrors() const {
        // Message boxes and other dialogs are passed over and the order of showing is kept, so the
        // index tells which entry was refused first.
        std::vector<QStringList> boxes;
        for (const auto& s : prompts.shown)
            if (s.kind == prompt::ScriptedPrompter::Shown::Dialog && s.objectName == QLatin1String("Dialog2"))
                boxes.push_back(DataErrorLabels(s));
        return boxes;
    }
    // The device reported a setting the editor shows (the name of output 3),
    // as the link session says so.
    void Arrive() { emit device.settingReported(3, vcfg::FieldOfCode(linkctl::protocol::code::Name)); }
    std::vector<FakeParser::Put> PutsOf(host::DispId id) const {
        // Keeps the order of sending. In the tests below 17 is the scale, 18 the offset, 28 the
        // comment, 29 the name and 31 the update rate.
        std::vector<FakeParser::Put> out;
        for (const auto& p : parser.puts())
            if (p.id == id) out.push_back(p);
        return out;
    }
};

TEST_F(Form2Test, OpeningFillsTheBoxesAndTheRecordList) {
    MakeTable({Named("A"), Named("B")});
    // Negative values, to see that the boxes show the sign and that a period of -1 is shown as it
    // is.
    device.ChannelTable[2].UpdateRate = -1;
    device.ChannelTable[2].OutputOffset = -2500;
    bool ran = false;
    prompts.answerDialog([&](QDialog& d) {
        auto& f = static_cast<Form2&>(d);
        ran = true;
        EXPECT_EQ(f.windowTitle(), QStringLiteral(" 3"));
        EXPECT_EQ(f.Text1->text(), QStringLiteral("Oil"));
        EXPECT_EQ(f.Text2->text(), QStringLiteral("sump"));
        EXPECT_EQ(f.Text3->text(), QStringLiteral("0.5"));
        EXPECT_EQ(f.Text4->text(), QStringLiteral("-2500"));
        EXPECT_EQ(f.Text5->text(), QStringLiteral("-1"));
        QStringList items;
        for (int i = 0; i < f.Combo1->count(); ++i) items << f.Combo1->itemText(i);
        // The list ends with an empty item, so with two records index 2 names no record. Choosing
        // it must not enable Load.
        EXPECT_EQ(items, (QStringList{"A", "B", ""}));
        EXPECT_FALSE(f.Command3->isEnabled());
        EXPECT_TRUE(f.Timer1->isActive());
        EXPECT_EQ(f.Timer1->interval(), 1000);
        EXPECT_EQ(f.Command4->text(), QStringLiteral("Close "));
        // The mark is already set on opening, so the editor's first tick does a refresh. Tests
        // that need a quiet start run one tick first to use it up.
        EXPECT_TRUE(f.settingsArrived());
        return int(QDialog::Rejected);
    });
    // An edit left waiting from before, with the rule that ties it to the editor's check. Opening
    // the editor must drop it, or the check would compare values this editor never sent.
    device.PendingEchoes.push_back(
        {3, vcfg::FieldOfCode(linkctl::protocol::code::OutputOffset), std::int32_t(5), vcfg::EchoRule::AtEditorCheck});
    // Without this the check after the editor has closed could pass although nothing had been
    // pending.
    ASSERT_TRUE(device.EditPending());
    vcfg::OpenOutputEditor(device, recordLibrary, nullptr, QStringLiteral(" 3"));
    // The checks inside the queued function would go unnoticed if the editor had never been shown.
    EXPECT_TRUE(ran);
    EXPECT_FALSE(device.EditPending());
    EXPECT_TRUE(recordLibrary.RecordListStale); // set by the editor's unload
    // The library stays loaded; no window was made for it.
    EXPECT_TRUE(recordLibrary.loaded());
    EXPECT_EQ(vcfg::db::LoadedDataBase(), nullptr);
}

TEST_F(Form2Test, RecordListChoosesTheTableRecord) {
    MakeTable({Named("A"), Named("B"), Named("C")});
    // The editor is built but not run, so its slots can be called one by one without a modal loop.
    Form2 f(device, recordLibrary);
    f.Combo1_Click(3); // the empty last item
    EXPECT_FALSE(f.Command3->isEnabled());
    f.Combo1_Click(1);
    EXPECT_TRUE(f.Command3->isEnabled());
    // Choosing an item moves the library's current record, and that record is what Load later
    // sends.
    EXPECT_EQ(recordLibrary.records().field(Column::Name), QStringLiteral("B"));
    f.Combo1_Click(2);
    EXPECT_EQ(recordLibrary.records().field(Column::Name), QStringLiteral("C"));
}

// A change journal that cannot take a line: Modify Output asks first and,
// answered No (the default), sends and stages nothing.
TEST_F(Form2Test, AnUnwritableJournalIsAskedAboutBeforeModifyOutputSends) {
    MakeTable({Named("A")});
    const QString journal = dir.filePath(QStringLiteral("state/vantor/journal.log"));
    // A folder is made under the journal's own name. Opening it as a file fails for every account,
    // and with the reason the message below expects.
    ASSERT_TRUE(QDir().mkpath(journal));
    vcfg::journal::Enable(journal);
    // The journal setting outlives the editor. The guard switches it off even when an ASSERT
    // leaves the test early, so later tests do not write to it.
    const auto off = qScopeGuard([] { vcfg::journal::Enable(QString()); });
    Form2 f(device, recordLibrary);
    f.Text4->setText(QStringLiteral("25"));
    f.Command1_Click();
    // The question comes before anything is sent or staged. Had it come later, a No would leave
    // the device changed without a record.
    EXPECT_TRUE(parser.puts().empty());
    EXPECT_FALSE(device.EditPending());
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last().buttons, prompt::Buttons::YesNoDefaultNo);
    EXPECT_EQ(prompts.shown.last().text,
              "The change journal " + journal + " cannot be written: Is a directory.\n\nWrite without recording?");
    // The same entry again, this time with Yes: it now goes out although the journal still cannot
    // be written.
    prompts.answer(prompt::Answer::Yes);
    f.Command1_Click();
    ASSERT_EQ(PutsOf(18).size(), 1u); // OutputOffset
    EXPECT_EQ(PutsOf(18)[0].value, Variant(std::int32_t(25)));
}

// The editor's Reason goes with what Modify Output sends and is remembered:
// the next editor opens with it.
TEST_F(Form2Test, ReasonIsJournaledAndRemembered) {
    MakeTable({Named("A")});
    vcfg::journal::Enable(dir.filePath(QStringLiteral("state/vantor/journal.log")));
    // The reason is kept outside the editor as well, so both the journal and the reason are reset
    // for the tests that follow.
    const auto off = qScopeGuard([] {
        vcfg::journal::Enable(QString());
        vcfg::journal::SetReason(QString());
    });
    {
        Form2 f(device, recordLibrary);
        ASSERT_NE(f.txtReason, nullptr);
        // Blanks around the reason are dropped before it is journaled and remembered.
        f.txtReason->setText(QStringLiteral("  recalibrated  "));
        f.Text4->setText(QStringLiteral("25"));
        f.Command1_Click();
        ASSERT_EQ(PutsOf(18).size(), 1u);
    }
    // The first editor is gone by now, so the text can only come from what was remembered outside
    // it.
    EXPECT_EQ(vcfg::journal::Reason(), QStringLiteral("recalibrated"));
    Form2 again(device, recordLibrary);
    EXPECT_EQ(again.txtReason->text(), QStringLiteral("recalibrated"));
    // The journal must be written out before the file is read, or the line may not be there yet.
    vcfg::journal::Flush();
    QFile f(dir.filePath(QStringLiteral("state/vantor/journal.log")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Every line of the five settings sent carries it; the first stands for them.
    const QList<QByteArray> fields = f.readAll().split('\n').value(0).split('\t');
    // Fields are separated by tabs, and the count guards the index below. The reason is the
    // eleventh field and stands in quotes.
    ASSERT_EQ(fields.size(), 12);
    EXPECT_EQ(fields[10], "\"recalibrated\"");
}

TEST_F(Form2Test, NameAndCommentAreTrimmedAndCommentSentTwice) {
    MakeTable({Named("A")});
    Form2 f(device, recordLibrary);
    QStringList said;
    // Collects the sentence meant for the main window's status bar, which names the settings that
    // were sent.
    QObject::connect(&device, &vcfg::Device::actionDone, [&](const QString& t) { said << t; });
    f.Text1->setText(QStringLiteral("  Pump  "));
    f.Text2->setText(QStringLiteral("abc"));
    f.Command1_Click();
    EXPECT_EQ(said, QStringList{"Output 3: name, comment, scale, offset and update period sent"});
    // The trimmed name goes back into the box as well, so the user sees what was sent.
    EXPECT_EQ(f.Text1->text(), QStringLiteral("Pump"));
    ASSERT_EQ(PutsOf(29).size(), 1u);
    EXPECT_EQ(PutsOf(29)[0].value, Variant(u"Pump"));
    EXPECT_EQ(PutsOf(29)[0].channel, 3);
    // The comment goes out twice on each Modify Output, so tests that list the calls expect two
    // entries with 28.
    ASSERT_EQ(PutsOf(28).size(), 2u);
    EXPECT_EQ(PutsOf(28)[0].value, Variant(u"abc"));
    EXPECT_EQ(PutsOf(28)[1].value, Variant(u"abc"));
    EXPECT_EQ(device.SentSettings.Name, QStringLiteral("Pump"));
    EXPECT_TRUE(device.EditPending());

    parser.clearCalls();
    // Neither an empty name nor a comment of blanks is sent as such: a comma stands in for it. For
    // the comment the second sending then carries the empty text, while the comma is what is noted
    // as sent.
    f.Text1->setText(QString());
    f.Text2->setText(QStringLiteral("   "));
    f.Command1_Click();
    EXPECT_EQ(PutsOf(29)[0].value, Variant(u","));
    ASSERT_EQ(PutsOf(28).size(), 2u);
    EXPECT_EQ(PutsOf(28)[0].value, Variant(u","));
    EXPECT_EQ(PutsOf(28)[1].value, Variant(u""));
    EXPECT_EQ(device.SentSettings.Comments, QStringLiteral(","));
}

struct ScaleCase {
    const char* name;
    // Whether the row runs with a decimal comma as the system's separator.
    bool comma;
    const char* typed;
    const char* sent; // nullptr: refused
    const char* box;  // Text3 afterwards
};

// Each row types one scale and leaves the other boxes as filled, so a box that comes up belongs to
// the scale.
class ModifyScale : public Form2Test, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ModifyScale, ScaleIsCheckedAndSentWithAPoint) {
    const ScaleCase& c = GetParam();
    // Switched before the editor is built, so that opening and checking both work with the comma.
    if (c.comma) UseCommaLocale();
    MakeTable({Named("A")});
    Form2 f(device, recordLibrary);
    f.Text3->setText(QString::fromUtf8(c.typed));
    f.Command1_Click();
    const auto puts = PutsOf(17);
    if (c.sent) {
        ASSERT_EQ(puts.size(), 1u);
        // The scale is sent as text and with a point whatever the locale: "1,5" typed under the
        // comma locale goes out as "1.5".
        EXPECT_EQ(puts[0].value, Variant(host::FromUtf8(c.sent)));
        EXPECT_EQ(device.PendingEdit().OutputScale, QString::fromUtf8(c.sent));
        EXPECT_TRUE(DataErrors().empty());
    } else {
        EXPECT_TRUE(puts.empty());
        ASSERT_EQ(DataErrors().size(), 1u);
        // The four labels are the setting, the text as typed, the reason and the outcome.
        EXPECT_EQ(DataErrors()[0], (QStringList{"Invalid OutputScale:", QString::fromUtf8(c.box),
                                                "OutputScale Must Be Numeric", "Invalid Entry Ignored"}));
        // The refused text stays out of the output's settings; the check
        // compares the device's value with itself and finds no difference.
        EXPECT_EQ(device.ChannelTable[2].OutputScale, QStringLiteral("0.5"));
        EXPECT_EQ(device.PendingEdit().OutputScale, device.ChannelTable[2].OutputScale);
    }
    // An accepted entry is rewritten the way it was sent, so "1,5" shows as "1.5" afterwards. A
    // refused one stays as typed for the user to correct.
    EXPECT_EQ(f.Text3->text(), QString::fromUtf8(c.box));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Locales, ModifyScale,
    ::testing::Values(ScaleCase{"dot_decimal", false, "1.5", "1.5", "1.5"},
                      ScaleCase{"dot_letters", false, "abc", nullptr, "abc"},
                      ScaleCase{"dot_comma_is_no_number", false, "1,5", nullptr, "1,5"},
                      ScaleCase{"dot_grouped", false, "1,000", nullptr, "1,000"},
                      ScaleCase{"comma_decimal", true, "1,5", "1.5", "1.5"},
                      ScaleCase{"comma_whole", true, "2", "2", "2"},
                      ScaleCase{"comma_locale_point_typed", true, "1.5", "1.5", "1.5"},
                      ScaleCase{"comma_letters", true, "abc", nullptr, "abc"},
                      ScaleCase{"comma_grouped", true, "1.000,5", nullptr, "1.000,5"},
                      ScaleCase{"comma_letters_with_comma", true, "abc,def", nullptr, "abc,def"},
                      ScaleCase{"comma_empty", true, "", nullptr, ""}),
    [](const ::testing::TestParamInfo<ScaleCase>& i) { return std::string(i.param.name); });
// clang-format on

struct NumberCase {
    // Also becomes the name of the test, so it may hold only letters, digits and underscores and
    // must be unique within its list.
    const char* name;
    bool comma;
    const char* typed;
    std::optional<Variant> sent; // nullopt: refused
    // For a refused entry this is the value the output already had: 20 for the offset and 50 for
    // the period. The later check then finds no difference to report.
    std::int32_t staged;         // PendingEdit afterwards
    const char* reason;
};

// Shares its row type with ModifyPeriod below. The two differ in the box typed into and in the
// form in which the number is sent.
class ModifyOffset : public Form2Test, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(ModifyOffset, OffsetMustBeAWholeNumberOfEightCharacters) {
    const NumberCase& c = GetParam();
    if (c.comma) UseCommaLocale();
    MakeTable({Named("A")});
    Form2 f(device, recordLibrary);
    // The limit counts characters, sign included: "-9999999" has eight and passes, "123456789" has
    // nine and is out of range. Length alone is not enough, as the short "1e99" is refused as out
    // of range too. Blanks around the number do no harm.
    f.Text4->setText(QString::fromUtf8(c.typed));
    f.Command1_Click();
    const auto puts = PutsOf(18);
    if (c.sent) {
        ASSERT_EQ(puts.size(), 1u);
        EXPECT_EQ(puts[0].value, *c.sent);
        EXPECT_TRUE(DataErrors().empty());
    } else {
        EXPECT_TRUE(puts.empty());
        ASSERT_EQ(DataErrors().size(), 1u);
        EXPECT_EQ(DataErrors()[0], (QStringList{"Invalid OutputOffset:", QString::fromUtf8(c.typed),
                                                QString::fromUtf8(c.reason), "Invalid Entry Ignored"}));
    }
    // Checked for both outcomes: an accepted number is staged for comparison with the echo, a
    // refused one leaves the output's own value there.
    EXPECT_EQ(device.PendingEdit().OutputOffset, c.staged);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Entries, ModifyOffset,
    ::testing::Values(
        NumberCase{"plain", false, "25", Variant(std::int32_t(25)), 25, ""},
        NumberCase{"eight_characters", false, "-9999999", Variant(std::int32_t(-9999999)), -9999999, ""},
        NumberCase{"blanks_around", false, " 7 ", Variant(std::int32_t(7)), 7, ""},
        NumberCase{"decimal_point", false, "12.0", std::nullopt, 20, "OutputOffset Must Be An Integer"},
        NumberCase{"letters", false, "abc", std::nullopt, 20, "OutputOffset Must Be Numeric"},
        NumberCase{"empty", false, "", std::nullopt, 20, "OutputOffset Must Be Numeric"},
        NumberCase{"nine_digits", false, "123456789", std::nullopt, 20, "OutputOffset Out of Range"},
        NumberCase{"short_but_huge", false, "1e99", std::nullopt, 20, "OutputOffset Out of Range"},
        // The comma locale's decimal separator makes no whole number; its
        // point is a group separator, refused like any text that is no number.
        NumberCase{"comma_decimal", true, "2,5", std::nullopt, 20, "OutputOffset Must Be An Integer"},
        NumberCase{"comma_locale_point", true, "2.5", std::nullopt, 20, "OutputOffset Must Be Numeric"},
        NumberCase{"dot_grouped", false, "1,000", std::nullopt, 20, "OutputOffset Must Be Numeric"}),
    [](const ::testing::TestParamInfo<NumberCase>& i) { return std::string(i.param.name); });
// clang-format on

class ModifyPeriod : public Form2Test, public ::testing::WithParamInterface<NumberCase> {};

// The box holds a period and the control gets a rate, 1000 divided by the period: 100 is sent as
// 10. Zero is sent as 0 and -1 as -1, while any other negative, such as -5, becomes 0.
TEST_P(ModifyPeriod, PeriodIsSentAsARate) {
    const NumberCase& c = GetParam();
    if (c.comma) UseCommaLocale();
    MakeTable({Named("A")});
    // Differs from the fixture's 0, so that a refused entry, which keeps 50, cannot be mistaken
    // for one staged as zero.
    device.ChannelTable[2].UpdateRate = 50;
    Form2 f(device, recordLibrary);
    f.Text5->setText(QString::fromUtf8(c.typed));
    f.Command1_Click();
    const auto puts = PutsOf(31);
    if (c.sent) {
        ASSERT_EQ(puts.size(), 1u);
        EXPECT_EQ(puts[0].value, *c.sent);
        EXPECT_EQ(puts[0].channel, 3);
        EXPECT_TRUE(DataErrors().empty());
    } else {
        EXPECT_TRUE(puts.empty());
        ASSERT_EQ(DataErrors().size(), 1u);
        EXPECT_EQ(DataErrors()[0], (QStringList{"Invalid UpdateRate:", QString::fromUtf8(c.typed),
                                                QString::fromUtf8(c.reason), "Invalid Entry Ignored"}));
    }
    // What is staged is the period, not the rate sent: for 100 the control gets 10 and the edit
    // holds 100. The rows for -5 and 0 both stage 0.
    EXPECT_EQ(device.PendingEdit().UpdateRate, c.staged);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Entries, ModifyPeriod,
    ::testing::Values(
        NumberCase{"hundred", false, "100", Variant(10.0f), 100, ""},
        NumberCase{"minus_one", false, "-1", Variant(-1.0f), -1, ""},
        NumberCase{"zero", false, "0", Variant(0.0f), 0, ""},
        NumberCase{"negative", false, "-5", Variant(0.0f), 0, ""},
        NumberCase{"letters", false, "abc", std::nullopt, 50, "UpdateRate Must Be Numeric"},
        NumberCase{"decimal_point", false, "1.5", std::nullopt, 50, "UpdateRate Must Be An Integer"},
        NumberCase{"nine_digits", false, "123456789", std::nullopt, 50, "UpdateRate Out of Range"},
        NumberCase{"beyond_16_bits", false, "40000", std::nullopt, 50, "UpdateRate Out of Range"},
        NumberCase{"comma_hundred", true, "100", Variant(10.0f), 100, ""},
        NumberCase{"comma_decimal", true, "2,5", std::nullopt, 50, "UpdateRate Must Be An Integer"},
        NumberCase{"comma_grouped", true, "1.000", std::nullopt, 50, "UpdateRate Must Be Numeric"}),
    [](const ::testing::TestParamInfo<NumberCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST_F(Form2Test, RejectionsComeInOrderAndTheRestIsStillSent) {
    MakeTable({Named("A")});
    Form2 f(device, recordLibrary);
    QStringList said;
    QObject::connect(&device, &vcfg::Device::actionDone, [&](const QString& t) { said << t; });
    // Three bad entries at once: each gets its own box, in the order of the form, and none of them
    // holds back the settings that are valid.
    f.Text3->setText(QStringLiteral("x"));
    f.Text4->setText(QStringLiteral("y"));
    f.Text5->setText(QStringLiteral("z"));
    f.Command1_Click();
    // The main window's status bar is told what went, once the boxes are closed.
    EXPECT_EQ(said, QStringList{"Output 3: name and comment sent; 3 entries refused"});
    ASSERT_EQ(DataErrors().size(), 3u);
    EXPECT_EQ(DataErrors()[0][0], QStringLiteral("Invalid OutputScale:"));
    EXPECT_EQ(DataErrors()[1][0], QStringLiteral("Invalid OutputOffset:"));
    EXPECT_EQ(DataErrors()[2][0], QStringLiteral("Invalid UpdateRate:"));
    // Name and comment (twice) still went out.
    std::vector<host::DispId> ids;
    for (const auto& p : parser.puts()) ids.push_back(p.id);
    // Nothing but the name and the comment went out, the comment twice. The edit is still pending
    // for them, so the next check has something to compare.
    EXPECT_EQ(ids, (std::vector<host::DispId>{29, 28, 28}));
    EXPECT_TRUE(device.EditPending());
}

TEST_F(Form2Test, ModifyBlanksTheMainWindowValueBox) {
    MakeTable({Named("A")});
    // The main window's value boxes, blanked as it does when the device says
    // an output's value no longer stands.
    QWidget main;
    QLineEdit* boxes[16];
    // The boxes are children of the window above and are deleted with it.
    for (QLineEdit*& box : boxes) box = new QLineEdit(QStringLiteral("123"), &main);
    // The signal carries the output's number, counted from 1, hence the minus one: output 3 blanks
    // the box at index 2.
    QObject::connect(&device, &vcfg::Device::valueStale,
                     [&](int output) { boxes[output - 1]->setText(QStringLiteral(" ")); });
    Form2 f(device, recordLibrary, &main);
    f.Command1_Click();
    EXPECT_EQ(boxes[2]->text(), QStringLiteral(" "));
    // The neighbour keeps its text, so the signal is meant for the changed output alone.
    EXPECT_EQ(boxes[1]->text(), QStringLiteral("123"));
}

TEST_F(Form2Test, VerificationTickReportsWhatTheDeviceDidNotKeep) {
    MakeTable({Named("A")});
    Form2 f(device, recordLibrary);
    // Uses up the refresh asked for on opening. Otherwise the first tick after Modify Output would
    // refill the boxes although no echo has come.
    f.Timer1_Timer(); // the opening asked for one refresh
    EXPECT_FALSE(f.settingsArrived());

    f.Text3->setText(QStringLiteral("0.75"));
    f.Text4->setText(QStringLiteral("25"));
    f.Text5->setText(QStringLiteral("100"));
    f.Command1_Click();

    // A tick before any echo changes nothing, typed text included.
    f.Text1->setText(QStringLiteral("typing"));
    f.Timer1_Timer();
    EXPECT_EQ(f.Text1->text(), QStringLiteral("typing"));
    EXPECT_TRUE(device.EditPending());

    // The echoes: the device kept 20 instead of 25, the rest as sent.
    vcfg::ChannelSettings& t = device.ChannelTable[2];
    t.Name = QStringLiteral("Oil");
    t.OutputScale = QStringLiteral("0.75");
    // The only difference from what was sent, so exactly one box must come up, with 25 as sent and
    // 20 as retained.
    t.OutputOffset = 20;
    t.UpdateRate = 100;
    // Writing the table does not tell the editor anything. This signal sets its mark, and only
    // then does the tick compare and refresh.
    Arrive();
    f.Timer1_Timer();
    ASSERT_EQ(DataErrors().size(), 1u);
    EXPECT_EQ(DataErrors()[0], (QStringList{"Invalid OutputOffset Sent:", "25", "Retained OutputOffset:", "20"}));
    // The refresh overwrites whatever was being typed, here "typing", with the device's settings.
    EXPECT_EQ(f.Text1->text(), QStringLiteral("Oil"));
    EXPECT_EQ(f.Text4->text(), QStringLiteral("20"));
    EXPECT_FALSE(device.EditPending());
    EXPECT_FALSE(f.settingsArrived());

    // The check runs once per Modify Output.
    Arrive();
    f.Timer1_Timer();
    EXPECT_EQ(DataErrors().size(), 1u);
}

TEST_F(Form2Test, AllKeptMeansNoBoxAndRefusedPeriodIsNotReported) {
    MakeTable({Named("A")});
    Form2 f(device, recordLibrary);
    f.Text3->setText(QStringLiteral("0.5"));
    f.Text4->setText(QStringLiteral("20"));
    // The refused period leaves the output's own 0 staged, so the check compares 0 with 0.
    f.Text5->setText(QStringLiteral("abc")); // refused; the output's period is 0
    f.Command1_Click();
    ASSERT_EQ(DataErrors().size(), 1u);
    Arrive();
    f.Timer1_Timer();
    // Still the one box of the refusal itself. The tick has added none for the period, nor for
    // scale and offset, which were kept as sent.
    EXPECT_EQ(DataErrors().size(), 1u);
}

TEST_F(Form2Test, ScaleAndPeriodDifferencesAreReportedToo) {
    MakeTable({Named("A")});
    Form2 f(device, recordLibrary);
    f.Text3->setText(QStringLiteral("1.5"));
    f.Text4->setText(QStringLiteral("20"));
    f.Text5->setText(QStringLiteral("3"));
    f.Command1_Click();
    // The same number written differently. Scales are compared as text, so "1.5" against "1.50" is
    // reported as a difference.
    device.ChannelTable[2].OutputScale = QStringLiteral("1.50");
    device.ChannelTable[2].UpdateRate = 4;
    Arrive();
    f.Timer1_Timer();
    ASSERT_EQ(DataErrors().size(), 2u);
    EXPECT_EQ(DataErrors()[0], (QStringList{"Invalid OutputScale Sent:", "1.5", "Retained OutputScale:", "1.50"}));
    // Both values are periods, as the user typed them, although a rate went to the control.
    EXPECT_EQ(DataErrors()[1], (QStringList{"Invalid UpdateRate Sent:", "3", "Retained UpdateRate:", "4"}));
}

// After the duplicate's box the record of that name may be replaced; No
// (the default) keeps it as it was.
TEST_F(Form2Test, SaveRefusesANameAlreadyListedLetterCaseAside) {
    MakeTable({Named("OIL")});
    // Taken before the save and compared in full afterwards, since the list of names alone would
    // not show a changed field.
    const std::vector<Record> before = ReadTable();
    Form2 f(device, recordLibrary);
    f.Command2_Click();
    // Save warns first and then asks whether to replace. The output's name is "Oil", the record's
    // "OIL", and the question shows the record's spelling.
    EXPECT_EQ(prompts.texts(), (QStringList{"Duplicate Record Name Found.",
                                            "Replace the record \"OIL\" with the settings of output 3?"}));
    EXPECT_EQ(prompts.shown[0].icon, prompt::Icon::Warning);
    EXPECT_EQ(prompts.shown[1].buttons, prompt::Buttons::YesNoDefaultNo);
    EXPECT_EQ(ReadTable(), before) << "the record was changed";
}

// Yes replaces the record in its place with the output's settings, under
// the output's name as it is written.
TEST_F(Form2Test, SaveUnderAnExistingNameReplacesTheRecordOnYes) {
    MakeTable({Named("A"), Named("OIL"), Named("B")});
    const std::vector<Record> before = ReadTable();
    // A value the record did not have, to prove that its settings were replaced and not just its
    // name.
    device.ChannelTable[2].OutputOffset = 4321;
    Form2 f(device, recordLibrary);
    // Answers are used in order: Ok closes the warning about the duplicate, Yes answers the
    // question that follows.
    prompts.answer(prompt::Answer::Ok);
    prompts.answer(prompt::Answer::Yes);
    f.Command2_Click();
    EXPECT_EQ(prompts.texts(),
              (QStringList{"Duplicate Record Name Found.", "Replace the record \"OIL\" with the settings of output 3?",
                           "The Record Has Been Saved Successfully"}));
    // The record keeps its place between its neighbours and takes on the output's spelling, "Oil"
    // for "OIL".
    EXPECT_EQ(TableNames(), (std::vector<QString>{"A", "Oil", "B"}));
    const std::vector<Record> rows = ReadTable();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].value(Column::OutputOffset).toString(), "4321");
    EXPECT_EQ(rows[0], before[0]);
    EXPECT_EQ(rows[2], before[2]);
    // Marks the list for a rebuild, because the name shown in it has changed.
    EXPECT_TRUE(recordLibrary.RecordListStale);
}

TEST_F(Form2Test, SaveOfAnEmptyNameMatchesBothEmptyEntries) {
    MakeTable({Named("A")});
    device.ChannelTable[2].Name.clear();
    Form2 f(device, recordLibrary);
    f.Command2_Click();
    // An empty name brings the warning twice and no question about replacing, and the table stays
    // as it was.
    EXPECT_EQ(prompts.texts(), (QStringList{"Duplicate Record Name Found.", "Duplicate Record Name Found."}));
    EXPECT_EQ(TableNames(), std::vector<QString>{"A"});
}

TEST_F(Form2Test, SaveAddsTheOutputAsARecord) {
    MakeTable({Named("A")});
    vcfg::ChannelSettings& c = device.ChannelTable[2];
    c.Name = QStringLiteral("Oil2");
    c.UpdateRate = 100;
    c.Index = 24;
    // Options and the auxiliary value get different numbers, so a mix-up of the two would show in
    // the saved record.
    c.Options = 3;
    c.AuxValue = 9;
    c.Message = QStringLiteral("7DF 02 01 0C");
    Form2 f(device, recordLibrary);
    // Chooses a record first, so that Load is enabled before the save. Otherwise the check that it
    // is disabled afterwards would prove nothing.
    f.Combo1->setCurrentIndex(0);
    f.Combo1_Click(0);
    f.Command2_Click();
    EXPECT_EQ(prompts.texts(), QStringList{"The Record Has Been Saved Successfully"});
    // The chosen record is no longer current: Load waits for a new choice.
    EXPECT_FALSE(f.Command3->isEnabled());
    // No item is selected after the save, which matches the disabled Load: the user must choose
    // again.
    EXPECT_EQ(f.Combo1->currentIndex(), -1);
    EXPECT_EQ(prompts.shown[0].icon, prompt::Icon::Information);
    const std::vector<Record> rows = ReadTable();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][Column::Name].toString(), QStringLiteral("Oil2"));
    EXPECT_EQ(rows[1][Column::UpdateRate].toInt(), 100); // the period
    EXPECT_EQ(rows[1][Column::Index].toInt(), 24);
    EXPECT_EQ(rows[1][Column::Options].toInt(), 3); // Options, not the auxiliary value
    EXPECT_EQ(rows[1][Column::OutputScale].toString(), QStringLiteral("0.5"));
    EXPECT_EQ(rows[1][Column::Message].toString(), QStringLiteral("7DF 02 01 0C"));
    EXPECT_EQ(vcfg::db::LoadedDataBase(), nullptr);
    EXPECT_TRUE(recordLibrary.RecordListStale);

    // The next opening lists it.
    UnloadWindows();
    Form2 again(device, recordLibrary);
    EXPECT_EQ(again.Combo1->itemText(1), QStringLiteral("Oil2"));
}

TEST_F(Form2Test, SaveThatTheTableRefusesIsNotReportedAsSaved) {
    MakeTable({Named("A")});
    // The table, not the editor, turns this down. The user must see the table's message and no
    // word of success.
    device.ChannelTable[2].Name = QString(60, QLatin1Char('n')); // longer than the column
    Form2 f(device, recordLibrary);
    f.Command2_Click();
    EXPECT_EQ(prompts.texts(), QStringList{"Data entry error: One or more fields contain invalid value(s)."});
    EXPECT_EQ(TableNames(), std::vector<QString>{"A"});
    // The failed addition is given up and the library is back on an existing record, ready for the
    // next command.
    EXPECT_TRUE(recordLibrary.records().hasCurrent());
}

TEST_F(Form2Test, SaveAndLoadSayWhyWithoutADatabase) {
    Form2 f(device, recordLibrary); // no file: the database window fails its set-up and says so
    EXPECT_EQ(prompts.texts(), QStringList{"Could not locate Database"});
    // Drops the message of the opening, so the list below holds only what Save and Load say.
    prompts.clear();
    // The state both commands depend on here. If the set-up had not failed, the messages below
    // would have another cause.
    ASSERT_TRUE(recordLibrary.DatabaseSaveBlocked);
    device.ChannelTable[2].Name = QStringLiteral("Oil");
    f.Command2_Click();
    // Load is handled the same way should it ever be pressed without a table.
    f.Command3_Click();
    EXPECT_EQ(prompts.texts(), (QStringList{"The Output Cannot Be Saved: The Database Could Not Be Opened.",
                                            "The Output Cannot Be Loaded: The Database Could Not Be Opened."}));
    for (const auto& shown : prompts.shown) EXPECT_EQ(shown.icon, prompt::Icon::Warning);
    EXPECT_TRUE(parser.puts().empty());
    // After either refusal the focus goes to Close, the one button that still leads somewhere
    // without a database.
    EXPECT_EQ(f.focusWidget(), f.Command4);
    // The attempt to save must not leave an empty database file behind in the current folder.
    EXPECT_FALSE(QFile::exists(QStringLiteral("vantor.db")));
}

TEST_F(Form2Test, LoadWritesTheChosenRecord) {
    // Different periods in the two records, so that the rate sent tells which one was used: 50
    // would give 20, 100 gives 10.
    MakeTable({Named("A", {{Column::OutputType, 2}, {Column::UpdateRate, 50}}),
               Named("B", {{Column::OutputType, 2}, {Column::UpdateRate, 100}})});
    // The fake's answer when asked for the type of output 3. It must match the record's type, or
    // Load sends nothing, as the next test shows.
    parser.props[{linkctl::dispid::OutputType, 3}] = host::Variant(std::int32_t(2));
    Form2 f(device, recordLibrary);
    f.Combo1_Click(1);
    f.Command3_Click();
    ASSERT_EQ(parser.puts().size(), 19u);
    EXPECT_EQ(parser.puts()[1].value, Variant(u"B"));
    // The stored period of 100 goes out as a rate of 10, by the same conversion as in Modify
    // Output.
    EXPECT_EQ(parser.puts()[9].value, Variant(10.0f));
    EXPECT_EQ(device.PendingEchoCount(), 15);
    // Echoes are awaited after Load, but they are no editor edit, so the editor's tick has nothing
    // to compare for them.
    EXPECT_FALSE(device.EditPending());
    EXPECT_EQ(f.focusWidget(), f.Command4);
}

TEST_F(Form2Test, LoadOfAnotherOutputTypeSendsNothing) {
    // The record's type is 8 and the output's is 2. The comparison comes before the first setting,
    // so the output is never left half written.
    MakeTable({Named("A", {{Column::OutputType, 8}})});
    parser.props[{linkctl::dispid::OutputType, 3}] = host::Variant(std::int32_t(2));
    Form2 f(device, recordLibrary);
    f.Combo1_Click(0);
    f.Command3_Click();
    EXPECT_TRUE(parser.puts().empty());
    // The number in the message is the record's type, not the output's.
    EXPECT_EQ(prompts.texts(), QStringList{"Error: Incorrect Output Type for this Channel: 8"});
    EXPECT_EQ(f.focusWidget(), f.Command4);
}

// ---------------------------------------------------------------------------
// Modify Output while its boxes are open.

struct BoxCase {
    const char* name;
    const char* scale;
    const char* offset;
    const char* period;
    // No value means that the entry is refused and nothing may be sent for it. The same holds for
    // the rate below.
    std::optional<Variant> offsetSent;
    std::optional<Variant> rateSent;
    QStringList reasons; // of the data error boxes, in order
};

// Both rows type a bad scale, so a box is sure to open before the offset and the period are dealt
// with. That is the moment these tests are about.
class ModifyWithBoxOpen : public Form2Test, public ::testing::WithParamInterface<BoxCase> {};

// While the first box is open the main window stores an echo and the
// editor's timer falls due. The tick must wait, and what goes out is what
// was typed when the button was pressed.
TEST_P(ModifyWithBoxOpen, EntriesGoAsTypedAndTheTickWaits) {
    const BoxCase& c = GetParam();
    MakeTable({Named("A")});
    Form2 f(device, recordLibrary);
    f.Timer1_Timer(); // the opening's refresh
    f.Text3->setText(QString::fromUtf8(c.scale));
    f.Text4->setText(QString::fromUtf8(c.offset));
    f.Text5->setText(QString::fromUtf8(c.period));
    bool ticked = false;
    // Runs while the first data error box is open, in place of the events a real box would let
    // through.
    prompts.answerDialog([&](QDialog&) {
        // The echo of the name, as the main window's handler stores it.
        device.ChannelTable[2].Name = QStringLiteral("Oil");
        Arrive();
        f.Timer1_Timer();
        ticked = true;
        // The mark must still be set: the tick left the report for later instead of using it up.
        // Had it refreshed the boxes, the offset and period still to be checked would have been
        // replaced by the device's values.
        EXPECT_TRUE(f.settingsArrived()) << "the tick ran inside the box";
        EXPECT_EQ(f.Text4->text(), QString::fromUtf8(c.offset));
        return int(QDialog::Accepted);
    });
    f.Command1_Click();
    // Without this, a run that never opened a box would skip the checks above unnoticed.
    ASSERT_TRUE(ticked);

    QStringList reasons;
    // The third label is the reason, and it is enough to tell the boxes apart and check their
    // order.
    for (const QStringList& box : DataErrors()) reasons << box.at(2);
    EXPECT_EQ(reasons, c.reasons);
    const auto offsets = PutsOf(18), rates = PutsOf(31);
    ASSERT_EQ(offsets.size(), c.offsetSent ? 1u : 0u);
    if (c.offsetSent) {
        EXPECT_EQ(offsets[0].value, *c.offsetSent);
    }
    ASSERT_EQ(rates.size(), c.rateSent ? 1u : 0u);
    if (c.rateSent) {
        EXPECT_EQ(rates[0].value, *c.rateSent);
    }
    // The scale is refused in both rows, so it is neither sent nor written into the output's
    // settings.
    EXPECT_TRUE(PutsOf(17).empty());
    EXPECT_EQ(device.ChannelTable[2].OutputScale, QStringLiteral("0.5"));

    // The device keeps what was sent; the next tick finds nothing to report.
    if (c.offsetSent) device.ChannelTable[2].OutputOffset = device.PendingEdit().OutputOffset;
    // Plays the device's echo of a value it kept as sent. A refused entry needs none, since the
    // output's own value was staged.
    if (c.rateSent) device.ChannelTable[2].UpdateRate = device.PendingEdit().UpdateRate;
    Arrive();
    f.Timer1_Timer();
    // The count is unchanged, so the postponed check ran and found nothing to report, for sent and
    // refused entries alike.
    EXPECT_EQ(DataErrors().size(), static_cast<std::size_t>(c.reasons.size()));
    EXPECT_FALSE(device.EditPending());
    // Now the refresh has taken place, and the refused "abc" gives way to the device's scale.
    EXPECT_EQ(f.Text3->text(), QStringLiteral("0.5"));
    EXPECT_EQ(f.Text4->text(), QString::number(device.ChannelTable[2].OutputOffset));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Entries, ModifyWithBoxOpen,
    ::testing::Values(BoxCase{"offset_and_period_sent_as_typed", "abc", "25", "250", Variant(std::int32_t(25)),
                              Variant(4.0f), {"OutputScale Must Be Numeric"}},
                      BoxCase{"every_refusal_reported", "abc", "abc", "1.5", std::nullopt, std::nullopt,
                              {"OutputScale Must Be Numeric", "OutputOffset Must Be Numeric",
                               "UpdateRate Must Be An Integer"}}),
    [](const ::testing::TestParamInfo<BoxCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST_F(Form2Test, TicksWaitWhileSaveOrLoadShowABox) {
    // One record serves both commands: its name matches "Oil" apart from letter case, which stops
    // Save, and its type 8 differs from the output's 2, which stops Load.
    MakeTable({Named("OIL", {{Column::OutputType, 8}})});
    parser.props[{linkctl::dispid::OutputType, 3}] = host::Variant(std::int32_t(2));
    Form2 f(device, recordLibrary);
    // Uses up the opening's refresh, so that the mark is set again only inside the boxes.
    f.Timer1_Timer();
    // Save refuses the duplicate name and Load the output type, each in a
    // message box; the editor's timer falls due while each is open.
    int ticksInsideBoxes = 0;
    // Called for each box while it is open, so one function covers the warning, the question and
    // the error of Load.
    prompts.whileShown = [&] {
        Arrive();
        f.Text1->setText(QStringLiteral("typing"));
        f.Timer1_Timer();
        ++ticksInsideBoxes;
        EXPECT_EQ(f.Text1->text(), QStringLiteral("typing")) << "the tick refilled the boxes";
    };
    f.Combo1_Click(0);
    f.Command2_Click();
    f.Command3_Click();
    // Removed before the last tick, and because it refers to local variables of this test.
    prompts.whileShown = nullptr;
    EXPECT_EQ(prompts.texts(),
              (QStringList{"Duplicate Record Name Found.", "Replace the record \"OIL\" with the settings of output 3?",
                           "Error: Incorrect Output Type for this Channel: 8"}));
    // Two boxes from Save and one from Load. The count proves that the check inside ran in all of
    // them.
    EXPECT_EQ(ticksInsideBoxes, 3);
    // The tick that follows does the refresh.
    f.Timer1_Timer();
    // The reports that came in meanwhile were not lost: the first tick outside a box puts the name
    // back.
    EXPECT_EQ(f.Text1->text(), QStringLiteral("Oil"));
}

// ---------------------------------------------------------------------------
// A rejected scale and what Save stores.

TEST_F(Form2Test, SaveStoresTheScaleTheDeviceReportedNotTheRefusedEntry) {
    MakeTable({Named("A")});
    // A name not in the table, so that Save goes straight through without the question about a
    // duplicate.
    device.ChannelTable[2].Name = QStringLiteral("Oil2");
    Form2 f(device, recordLibrary);
    f.Text3->setText(QStringLiteral("abc"));
    // The entry is refused, and the box goes on showing "abc" until a report from the device lets
    // the tick refresh it.
    f.Command1_Click();
    ASSERT_EQ(DataErrors().size(), 1u);
    // The next echo refreshes the box with the device's value.
    Arrive();
    f.Timer1_Timer();
    EXPECT_EQ(f.Text3->text(), QStringLiteral("0.5"));
    f.Command2_Click();
    const std::vector<Record> rows = ReadTable();
    ASSERT_EQ(rows.size(), 2u);
    // Save takes the scale from the output's settings, which the refused entry never reached.
    EXPECT_EQ(rows[1][Column::OutputScale].toString(), QStringLiteral("0.5"));
}

struct UnsavableCase {
    const char* name;
    bool comma;
    // Goes straight into the output's settings, past the check of Modify Output, so that the
    // refusal must come from Save itself. The display scale, which the editor's boxes do not
    // offer, is tested the same way.
    const char* outputScale;
    const char* displayScale;
};

// In each row one of the two scales is no plain number, and either one is enough to refuse the
// whole record.
class SaveRefusesNoNumber : public Form2Test, public ::testing::WithParamInterface<UnsavableCase> {};

// A scale that is no number (as an earlier build could leave in the table,
// or a device report) is refused with the table's message; nothing is saved.
TEST_P(SaveRefusesNoNumber, RecordIsNotSaved) {
    const UnsavableCase& c = GetParam();
    if (c.comma) UseCommaLocale();
    MakeTable({Named("A")});
    vcfg::ChannelSettings& t = device.ChannelTable[2];
    t.Name = QStringLiteral("Oil2");
    t.OutputScale = QString::fromUtf8(c.outputScale);
    t.DisplayScale = QString::fromUtf8(c.displayScale);
    Form2 f(device, recordLibrary);
    f.Command2_Click();
    // The same message as for a name too long for its column: the user is not told which field was
    // at fault.
    EXPECT_EQ(prompts.texts(), QStringList{"Data entry error: One or more fields contain invalid value(s)."});
    EXPECT_EQ(TableNames(), std::vector<QString>{"A"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Scales, SaveRefusesNoNumber,
    ::testing::Values(UnsavableCase{"letters", false, "abc", "1"},
                      UnsavableCase{"grouped_display_scale", false, "0.5", "1,000"},
                      UnsavableCase{"comma_locale_grouped", true, "1.000,5", "1"}),
    [](const ::testing::TestParamInfo<UnsavableCase>& i) { return std::string(i.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// Keys.

TEST_F(Form2Test, EnterSendsNothingAndEscClosesLikeClose) {
    MakeTable({Named("A")});
    Form2 f(device, recordLibrary);
    f.show();
    // In a dialog a push button is an automatic default unless told otherwise, and Enter would
    // then press it. With both properties off on all four buttons, Enter cannot send settings by
    // accident.
    for (QPushButton* b : {f.Command1, f.Command2, f.Command3, f.Command4}) {
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
    }
    // Enter where the focus goes on activation and where the user types.
    for (QWidget* w : {static_cast<QWidget*>(f.Command1), static_cast<QWidget*>(f.Text4)}) {
        // Return is the main key and Enter the one on the number pad, which comes with the keypad
        // modifier. Both must do nothing.
        for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QCoreApplication::sendEvent(w, &press);
        }
    }
    EXPECT_TRUE(parser.puts().empty());
    EXPECT_TRUE(f.isVisible());

    // Cleared so that the mark found after Esc can come only from the editor's unload.
    recordLibrary.RecordListStale = false;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to a text box, where the user would press it. The box passes it on to the dialog, which
    // closes as rejected.
    QCoreApplication::sendEvent(f.Text1, &esc);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), int(QDialog::Rejected));
    EXPECT_TRUE(recordLibrary.RecordListStale); // unloaded as by Close
    EXPECT_TRUE(parser.puts().empty());
}

// The editor opens ready for typing in its first box; back from a box it
// opened (activated again), the focus is on Modify Output.
TEST_F(Form2Test, OpensWithTheFocusInTheFirstBox) {
    MakeTable({Named("A")});
    Form2 f(device, recordLibrary);
    f.show();
    // Focus is settled only once the window is active, so the checks must wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(f.focusWidget(), f.Text1);
    // The line above asks which box the editor would focus, this one where the keyboard really
    // goes.
    EXPECT_EQ(QApplication::focusWidget(), f.Text1);

    // Another window takes the activation away, as a box opened by the editor would, so that the
    // editor can be activated a second time.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(f.focusWidget(), f.Command1);
}

} // namespace

namespace {

// Tab through the shown editor from its first box; object names in order.
QStringList TabChain(QDialog& d) {
    d.show();
    // Tab needs a widget with the keyboard focus to start from, and the application names one only
    // within the active window.
    QApplication::setActiveWindow(&d);
    QStringList chain;
    QWidget* start = QApplication::focusWidget();
    // With no focus there is nothing to send a key to. The empty list then fails the caller's
    // comparison instead of crashing here.
    if (!start) return chain;
    chain << start->objectName();
    // The walk ends when the focus is back at its start. The limit of 20 stops it if the order
    // runs in a circle that leaves the start out.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == start) break;
        chain << QApplication::focusWidget()->objectName();
    }
    return chain;
}

} // namespace

// The editor read from the top: the boxes in the order they are labelled
// (the change's reason under them), Modify Output, the record list and its
// commands, Close last; each box
// named after its label, with the unit said where the label does not.
TEST_F(Form2Test, TabOrderAndNamesFollowTheForm) {
    MakeTable({Named("A"), Named("B")});
    QStringList chain;
    QStringList names;
    QString offsetDescription;
    // The order is read while the editor is open through its real opening path, with the record
    // list filled and no record chosen.
    prompts.answerDialog([&](QDialog& d) {
        chain = TabChain(d);
        auto& f = static_cast<Form2&>(d);
        for (QWidget* w : std::initializer_list<QWidget*>{f.Text1, f.Text2, f.Text3, f.Text4, f.Text5, f.Combo1})
            names << a11y::SpokenName(w);
        offsetDescription = f.Text4->accessibleDescription();
        return int(QDialog::Rejected);
    });
    vcfg::OpenOutputEditor(device, recordLibrary, nullptr, QStringLiteral(" 3"));
    // Load Output From Database waits for a chosen record: not a stop yet.
    EXPECT_EQ(chain, (QStringList{"Text1", "Text2", "Text3", "Text4", "Text5", "txtReason", "Command1", "Combo1",
                                  "Command2", "Command4"}));
    EXPECT_EQ(names, (QStringList{"Name", "Comments", "Output Scale", "Output Offset", "Update Rate",
                                  "Database Record List:"}));
    EXPECT_EQ(offsetDescription, QStringLiteral("Microvolts added to the output"));
}
