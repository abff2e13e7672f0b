// The parameter table window: set-up and its failure path, the record label
// and scroll bar, scale normalisation, the engine's messages, Add and Delete,
// and a database that is locked, damaged or read-only.
#include "configdb/frmdatabase.h"
#include "support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <map>

#include <sys/mount.h>

namespace {

using namespace testsupport;
using vcfg::state;
using vcfg::db::Column;
using vcfg::db::frmDataBase;
using vcfg::db::LoadDataBase;
using vcfg::db::LoadedDataBase;
using vcfg::db::ShowDataBase;

// These texts are compared whole, so a change of wording in the program has to be made here and in
// the case tables below, which spell some of them out again.
const QString kDuplicate = QStringLiteral("Duplicate Name Field Found in Database");
const QString kNewRecord = QStringLiteral("New Record for User Customization");
const QString kDataEntry = QStringLiteral("Data entry error: One or more fields contain invalid value(s).");

// Tests in this file compare two views of the data: the window's boxes, as with Name, and the file
// itself, read back through ReadTable or TableNames. An edit that is pending or refused shows in
// the first but not in the second.
class FrmDataBaseTest : public DatabaseTest {
protected:
    QString Name(frmDataBase& w) { return w.txtFields[1]->text(); }
};

TEST_F(FrmDataBaseTest, SetUpScansTheNamesAndSetsTheScrollRange) {
    MakeTable({Named("A"), Named("B"), Named("C")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    EXPECT_TRUE(w.usable());
    // The list ends in two empty entries besides the names, so it is two longer than
    // RecordNameCount.
    EXPECT_EQ(recordLibrary.RecordNames(), (QStringList{"A", "B", "C", "", ""}));
    EXPECT_EQ(recordLibrary.RecordNameCount(), 3);
    // The scroll bar counts records from 1 and absolutePosition counts from 0, so record A is 1 on
    // the bar and 0 in the record set.
    EXPECT_EQ(w.HScroll1->minimum(), 1);
    EXPECT_EQ(w.HScroll1->maximum(), 3);
    EXPECT_EQ(w.records().absolutePosition(), 0);
    EXPECT_EQ(Name(w), QStringLiteral("A"));
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_FALSE(recordLibrary.DatabaseSaveBlocked);
    // Loading a loaded window does nothing.
    EXPECT_EQ(&LoadDataBase(recordLibrary), &w);
}

TEST_F(FrmDataBaseTest, WindowCarriesItsCaptionsAndArrays) {
    MakeTable({Named("A")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("PID Table"));
    EXPECT_EQ(w.cmdAdd->text(), QStringLiteral("&Add"));
    EXPECT_EQ(w.cmdDelete->text(), QStringLiteral("&Delete"));
    EXPECT_EQ(w.cmdClose->text(), QStringLiteral("&Close"));
    EXPECT_EQ(w.Command1->text(), QStringLiteral("Assign"));
    EXPECT_TRUE(w.Command1->isDefault());
    EXPECT_EQ(w.lblLabels[10]->text(), QStringLiteral("Update Rate:"));
    // The boxes share one object name, like a control array. The count covers the 16 shown boxes
    // and the 4 hidden ones checked next.
    EXPECT_EQ(w.findChildren<QLineEdit*>(QStringLiteral("txtFields")).size(), 20);
    for (int hidden : {0, 12, 17, 18}) EXPECT_TRUE(w.txtFields[hidden]->isHidden()) << hidden;
    QStringList headings;
    // The group headings are the labels in bold type. They are compared in the order findChildren
    // returns them, so the order in which the window creates its groups matters too.
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->font().bold()) headings << l->text();
    EXPECT_EQ(headings, (QStringList{"Database Record Identification:", "Bus Message Receive Format:",
                                     "Bus Message Request Format:", "Scaling:", "Interface:"}));
}

// The labels and units are laid out from the settings table: each shown box
// keeps its label at its left and its unit, where it has one, at its right,
// in its group, in the order of the table's columns.
TEST_F(FrmDataBaseTest, EveryShownFieldCarriesItsLabelAndUnit) {
    // The order of the cases is part of the test: boxes of one group must follow each other here
    // just as they do from top to bottom in the window.
    struct Case {
        int index;
        const char* label;
        const char* unit; // nullptr: none
    };
    // clang-format off
    const Case cases[] = {
        {1, "Name:", nullptr},            {19, "Comments:", nullptr},
        {3, "Index:", "Bits"},            {4, "Length:", "Bits"},
        {14, "Filter:", nullptr},         {5, "Storage Type:", nullptr},
        {13, "Message:", nullptr},        {10, "Update Rate:", "mS"},
        {15, "Timeout:", "mS"},           {9, "Display Offset:", nullptr},
        {8, "Display Scale:", nullptr},   {7, "Output Offset:", "uV"},
        {6, "Output Scale:", "uV / Bit"}, {16, "Default Value:", "uV"},
        {2, "Source Channel:", nullptr},  {11, "Options:", nullptr},
    };
    // clang-format on
    MakeTable({Named("A")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    std::map<int, QString> units;
    // Unit labels share one object name, so the Index property tells which text box each belongs
    // to.
    for (QLabel* l : w.findChildren<QLabel*>(QStringLiteral("lblUnits")))
        units[l->property("Index").toInt()] = l->text();
    // Where a box stands: its grid (one per group) and row.
    auto placeOf = [&](QWidget* box) -> std::pair<QGridLayout*, int> {
        // indexOf gives -1 for a widget the grid does not hold, so the search goes on until the
        // box's own grid is found. A box in no grid yields a null grid, which the loop below
        // treats as a failure.
        for (QGridLayout* grid : w.findChildren<QGridLayout*>())
            if (const int i = grid->indexOf(box); i >= 0) {
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(i, &row, &column, &rows, &columns);
                return {grid, row};
            }
        return {nullptr, -1};
    };
    // Starts without a grid, so the first box counts as the start of a new group and must be in
    // row 0.
    std::pair<QGridLayout*, int> previous{nullptr, -1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(w.lblLabels[c.index], nullptr);
        EXPECT_EQ(w.lblLabels[c.index]->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(w.lblLabels[c.index]->buddy(), w.txtFields[c.index]);
        // The count comes first because units[...] would add an empty entry for a box without a
        // unit, and the size check at the end would then no longer see 7.
        EXPECT_EQ(units.count(c.index) ? units[c.index] : QString(), c.unit ? QString::fromLatin1(c.unit) : QString());
        // Top to bottom within a group: each box a row below the one before.
        const auto place = placeOf(w.txtFields[c.index]);
        ASSERT_NE(place.first, nullptr);
        // Within the same grid the row must be exactly one further: with Name in row 0, Comments
        // belongs in row 1. A change of grid starts again at row 0, so a gap or a swapped pair
        // fails.
        EXPECT_EQ(place.second, place.first == previous.first ? previous.second + 1 : 0);
        previous = place;
    }
    // The hidden boxes have no label at all, so code that walks lblLabels must expect null at
    // these indices.
    for (int hidden : {0, 12, 17, 18}) EXPECT_EQ(w.lblLabels[hidden], nullptr) << hidden;
    EXPECT_EQ(units.size(), 7u);
}

TEST_F(FrmDataBaseTest, RecordLabelAndCaptionFollowTheCurrentRecord) {
    MakeTable({Named("A"), Named("B"), Named("C")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    // Moves the record set directly, without a button or the scroll bar, so the label and caption
    // have to follow the record set itself.
    w.records().moveNext();
    EXPECT_EQ(w.RecordLabel->text(), QStringLiteral("Record: 2 of 3"));
    EXPECT_EQ(w.Data1->caption(), QStringLiteral("Record: 2 of 3"));
    // Activation brings the scroll bar to the current record, position 1 giving value 2, and puts
    // the focus on Assign.
    w.Form_Activate();
    EXPECT_EQ(w.HScroll1->value(), 2);
    EXPECT_EQ(w.focusWidget(), w.Command1);
}

TEST_F(FrmDataBaseTest, ScrollBarAndMoveButtonsChooseTheRecord) {
    MakeTable({Named("A"), Named("B"), Named("C")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    // A move of the bar selects the record, and the buttons below move the bar in turn. The two
    // have to agree at the end of each step, whichever side started it.
    w.HScroll1->setValue(3);
    EXPECT_EQ(Name(w), QStringLiteral("C"));
    EXPECT_EQ(w.RecordLabel->text(), QStringLiteral("Record: 3 of 3"));
    w.cmdMoveFirst->click();
    EXPECT_EQ(Name(w), QStringLiteral("A"));
    EXPECT_EQ(w.HScroll1->value(), 1);
    w.cmdMoveLast->click();
    EXPECT_EQ(Name(w), QStringLiteral("C"));
    EXPECT_EQ(w.HScroll1->value(), 3);
    // The data control's own buttons stop at either end.
    w.Data1->nextButton()->click();
    // Pressing Next on the last record must not run past the end and leave the boxes without a
    // record.
    EXPECT_EQ(Name(w), QStringLiteral("C"));
    w.Data1->previousButton()->click();
    EXPECT_EQ(Name(w), QStringLiteral("B"));
}

// What is typed into the two scale boxes and the exact text the table must then hold, for one
// locale.
struct ScaleCase {
    const char* name;
    bool comma;
    const char* typedOutput;
    const char* typedDisplay;
    const char* storedOutput;
    const char* storedDisplay;
};

class ScaleNormalisation : public FrmDataBaseTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleNormalisation, ScalesReachTheTableAsWritten) {
    const ScaleCase& c = GetParam();
    if (c.comma) UseCommaLocale();
    // The scales start at "1", which no row expects in the end, so a write that did not happen
    // cannot pass. Record B is there to give the window somewhere to move.
    MakeTable({Named("A", {{Column::OutputScale, "1"}, {Column::DisplayScale, "1"}}), Named("B")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    w.txtFields[6]->setText(QString::fromUtf8(c.typedOutput));
    w.txtFields[8]->setText(QString::fromUtf8(c.typedDisplay));
    w.cmdMoveLast->click(); // leaving the record writes it
    const Record a = ReadTable().at(0);
    // Scales are stored as text and compared as such. A decimal comma becomes a point, "0,25" to
    // "0.25", but the rest stays as typed: "1.000" keeps its zeros and " 0.25" its leading blank.
    EXPECT_EQ(a[Column::OutputScale].toString(), QString::fromUtf8(c.storedOutput));
    EXPECT_EQ(a[Column::DisplayScale].toString(), QString::fromUtf8(c.storedDisplay));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Locales, ScaleNormalisation,
    ::testing::Values(ScaleCase{"comma_locale_converts", true, "0,25", "1,5", "0.25", "1.5"},
                      ScaleCase{"comma_locale_point_kept", true, "1.000", "2", "1.000", "2"},
                      ScaleCase{"dot_locale_keeps_text", false, " 0.25", "0.5", " 0.25", "0.5"}),
    [](const ::testing::TestParamInfo<ScaleCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST_F(FrmDataBaseTest, MissingFileIsReportedAndBlocksSaving) {
    // Set beforehand so that the check below shows the failed load clearing it; otherwise it could
    // simply have been false from the start.
    recordLibrary.RecordListStale = true;
    frmDataBase& w = LoadDataBase(recordLibrary);
    EXPECT_EQ(prompts.texts(), QStringList{"Could not locate Database"});
    EXPECT_EQ(prompts.shown.at(0).icon, prompt::Icon::None);
    EXPECT_FALSE(w.usable());
    EXPECT_TRUE(recordLibrary.DatabaseSaveBlocked);
    EXPECT_FALSE(recordLibrary.RecordListStale);
    // With no names there remain just the two empty entries that end the list.
    EXPECT_EQ(recordLibrary.RecordNames(), (QStringList{"", ""}));
    EXPECT_EQ(recordLibrary.RecordNameCount(), 0);
    // SQLite normally creates a file that does not exist when it is opened, so a missing database
    // has to be noticed before that happens.
    EXPECT_FALSE(QFile::exists(QStringLiteral("vantor.db")));
    // The window stays loaded and usable as a window.
    EXPECT_EQ(LoadedDataBase(), &w);
    // With no table behind the window, activation, moving, adding and deleting must do nothing,
    // and in particular Add must not bring the file into being.
    w.Form_Activate();
    w.cmdMoveLast->click();
    w.cmdAdd->click();
    w.cmdDelete->click();
    EXPECT_FALSE(QFile::exists(QStringLiteral("vantor.db")));
}

// One typed text tried in each of the whole-number fields, with the number it must give or
// nullopt.
struct WholeFieldCase {
    const char* name;
    bool comma;
    const char* typed;
    std::optional<qlonglong> stored; // nullopt: refused with the data entry message
};

class WholeFields : public FrmDataBaseTest, public ::testing::WithParamInterface<WholeFieldCase> {};

// Every visible whole-number field reads a typed number as the rest of the
// program does and stores that number.
TEST_P(WholeFields, EveryFieldStoresTheNumberRead) {
    const WholeFieldCase& c = GetParam();
    if (c.comma) UseCommaLocale();
    struct Field {
        int index;
        Column column;
    };
    // Pairs each text box with its column. A new visible whole-number field has to be added here
    // by hand to be covered.
    const Field fields[] = {{2, Column::SourceChannel}, {3, Column::Index},        {4, Column::Length},
                            {5, Column::StorageType},   {7, Column::OutputOffset}, {9, Column::DisplayOffset},
                            {10, Column::UpdateRate},   {11, Column::Options},     {15, Column::Timeout},
                            {16, Column::DefaultValue}};
    MakeTable({Named("A")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    for (const Field& f : fields) {
        SCOPED_TRACE(w.lblLabels[f.index]->text().toStdString());
        // The prompts are cleared for each field, so the comparison with a single message holds
        // for the second and later fields as well.
        prompts.clear();
        w.txtFields[f.index]->setText(QString::fromUtf8(c.typed));
        // update() tells whether the record was written. The value is then read from the file, so
        // a success that stored nothing would show.
        const bool written = w.records().update();
        const QVariant v = ReadTable().at(0)[f.column];
        if (c.stored) {
            EXPECT_TRUE(written);
            EXPECT_TRUE(prompts.shown.isEmpty());
            // The type is checked besides the value, because " 7 " must be stored as the number 7
            // and not as text that happens to convert to it.
            EXPECT_EQ(v.metaType().id(), QMetaType::LongLong);
            EXPECT_EQ(v.toLongLong(), *c.stored);
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(prompts.texts(), QStringList{kDataEntry});
            // The record was made with just a name, so a refused entry must leave the column null.
            // This includes "2.0" and the German "2,0", which are whole in value but typed with
            // decimals.
            EXPECT_TRUE(v.isNull());
            // Drops the refused text. It would otherwise still be in its box when the next field
            // is written and fail that write too.
            w.records().cancelUpdate();
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BothLocales, WholeFields,
    ::testing::Values(WholeFieldCase{"us_plain", false, "1000", 1000},
                      WholeFieldCase{"us_blanks", false, " 7 ", 7},
                      WholeFieldCase{"us_grouped", false, "1,000", std::nullopt},
                      WholeFieldCase{"us_decimal", false, "2.0", std::nullopt},
                      WholeFieldCase{"de_plain", true, "1000", 1000},
                      WholeFieldCase{"de_grouped", true, "1.000", std::nullopt},
                      WholeFieldCase{"de_decimal", true, "2,5", std::nullopt},
                      WholeFieldCase{"de_whole_with_comma", true, "2,0", std::nullopt}),
    [](const ::testing::TestParamInfo<WholeFieldCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST_F(FrmDataBaseTest, EscClosesTheWindowLikeClose) {
    MakeTable({Named("A")});
    // Shows the window instead of just loading it, since the key is to reach a window that is open
    // to the user.
    ShowDataBase(device, recordLibrary, nullptr);
    // A pointer suits this test because the window is gone after the key press; w must not be used
    // from then on.
    frmDataBase* w = LoadedDataBase();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    w->txtFields[19]->setText(QStringLiteral("edited"));
    // Reset so that the true found below can come from closing the window alone.
    recordLibrary.RecordListStale = false;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to a text box and not to the window, as it would for a user who is typing. It
    // must close the window from there and still write the edit pending in another box.
    QCoreApplication::sendEvent(w->txtFields[1], &esc);
    EXPECT_EQ(LoadedDataBase(), nullptr);
    EXPECT_TRUE(recordLibrary.RecordListStale);
    EXPECT_EQ(ReadTable().at(0)[Column::Comments].toString(), QStringLiteral("edited"));
}

TEST_F(FrmDataBaseTest, EmptyTableFailsSetUpSilently) {
    MakeTable({});
    frmDataBase& w = LoadDataBase(recordLibrary);
    // An empty table blocks saving just as a missing file does, but without a message.
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_FALSE(w.usable());
    EXPECT_TRUE(recordLibrary.DatabaseSaveBlocked);
    EXPECT_EQ(recordLibrary.RecordNameCount(), 0);
}

// One edit the table refuses: the index into txtFields, the text put there and the message
// expected.
struct EditErrorCase {
    const char* name;
    int field;
    const char* text;
    const char* message;
};

class EditErrors : public FrmDataBaseTest, public ::testing::WithParamInterface<EditErrorCase> {};

TEST_P(EditErrors, RefusedEditShowsItsMessageAndKeepsTheRecord) {
    const EditErrorCase& c = GetParam();
    // Two records are needed, one to edit and one to move to, and B also serves as the name that
    // the first case collides with.
    MakeTable({Named("A"), Named("B")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    w.txtFields[c.field]->setText(QString::fromUtf8(c.text));
    // The move writes the edited record first. When that is refused the move is given up, so the
    // position stays 0 and the typed text stays in its box to be corrected.
    w.cmdMoveLast->click();
    // The name case types "b" against an existing "B", so names that differ just in upper and
    // lower case count as duplicates.
    EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(prompts.shown.at(0).icon, prompt::Icon::None);
    EXPECT_EQ(w.records().absolutePosition(), 0);
    EXPECT_EQ(w.txtFields[c.field]->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(TableNames(), (std::vector<QString>{"A", "B"}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Messages, EditErrors,
    ::testing::Values(EditErrorCase{"duplicate_name", 1, "b", "Duplicate Name Field Found in Database"},
                      EditErrorCase{"letters_in_index", 3, "abc",
                                    "Data entry error: One or more fields contain invalid value(s)."},
                      // Scales are numbers too; "," groups digits in this locale.
                      EditErrorCase{"grouped_output_scale", 6, "0,25",
                                    "Data entry error: One or more fields contain invalid value(s)."},
                      EditErrorCase{"letters_in_display_scale", 8, "x",
                                    "Data entry error: One or more fields contain invalid value(s)."}),
    [](const ::testing::TestParamInfo<EditErrorCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST_F(FrmDataBaseTest, AddCopiesTheCurrentRecordOnceUnderTheFixedName) {
    // Record A carries numbers, a text scale and a comment, and leaves Length empty, so the copy
    // is checked for each kind of value.
    MakeTable({Named("A", {{Column::Index, 24},
                           {Column::UpdateRate, 100},
                           {Column::Options, 3},
                           {Column::OutputScale, "0.25"},
                           {Column::Comments, "c"},
                           {Column::OutputType, 2}}),
               Named("B")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    w.cmdAdd->click();
    EXPECT_TRUE(prompts.shown.isEmpty());
    std::vector<Record> rows = ReadTable();
    ASSERT_EQ(rows.size(), 3u);
    // The copy is a row of its own after B, even though A was the current record.
    const Record copy = rows.back();
    EXPECT_EQ(copy[Column::Name].toString(), kNewRecord);
    EXPECT_EQ(copy[Column::Index].toInt(), 24);
    EXPECT_EQ(copy[Column::UpdateRate].toInt(), 100);
    EXPECT_EQ(copy[Column::Options].toInt(), 3);
    EXPECT_EQ(copy[Column::OutputType].toInt(), 2);
    EXPECT_EQ(copy[Column::OutputScale].toString(), QStringLiteral("0.25"));
    EXPECT_EQ(copy[Column::Comments].toString(), QStringLiteral("c"));
    // Empty whole-number columns are copied as 0.
    EXPECT_EQ(copy[Column::Length].toInt(), 0);
    // The scratch record still holds the name it was copied from; the fixed name appears just in
    // the new row.
    EXPECT_EQ(w.addScratch().Name, QStringLiteral("A"));
    // The copy becomes the current record, position 2 of three, and the scroll range grows with
    // the table.
    EXPECT_EQ(w.records().absolutePosition(), 2);
    EXPECT_EQ(Name(w), kNewRecord);
    EXPECT_EQ(w.HScroll1->maximum(), 3);

    // From another record, a second Add finds the copy, says so and shows it.
    w.cmdMoveFirst->click();
    // The fixed name is already taken, so nothing is added and the table stays at three records.
    // The window then goes to the existing copy instead of staying on A.
    w.cmdAdd->click();
    EXPECT_EQ(prompts.texts(), QStringList{kDuplicate});
    EXPECT_EQ(TableNames().size(), 3u);
    EXPECT_EQ(Name(w), kNewRecord);
}

// One press of Delete: where it happens, how the question is answered and what is left.
struct DeleteCase {
    const char* name;
    // Counted from 0, so 2 is the last of the three records.
    int position; // record current when Delete is pressed
    prompt::Answer answer;
    std::vector<QString> left; // names left in the table
    const char* current;       // name of the record current afterwards
};

class Deletes : public FrmDataBaseTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(Deletes, DeleteAsksAndMovesToTheNeighbour) {
    const DeleteCase& c = GetParam();
    MakeTable({Named("A"), Named("B"), Named("C")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    w.records().setAbsolutePosition(c.position);
    // The answer has to be queued before the click, because the question is asked and answered
    // while the click is being handled.
    prompts.answer(c.answer);
    w.cmdDelete->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Are You Sure?"));
    EXPECT_EQ(prompts.shown[0].buttons, prompt::Buttons::YesNo);
    EXPECT_EQ(prompts.shown[0].icon, prompt::Icon::None);
    // After a deletion the follower takes over: removing B from A, B, C leads to C. The last
    // record has no follower, so removing C leads back to B.
    EXPECT_EQ(TableNames(), c.left);
    EXPECT_EQ(Name(w), QString::fromUtf8(c.current));
    // The range shrinks to the records left, 2 after a deletion, and stays at 3 when the answer is
    // No.
    EXPECT_EQ(w.HScroll1->maximum(), static_cast<int>(c.left.size()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Positions, Deletes,
    ::testing::Values(DeleteCase{"last_goes_to_new_last", 2, prompt::Answer::Yes, {"A", "B"}, "B"},
                      DeleteCase{"first_goes_to_former_second", 0, prompt::Answer::Yes, {"B", "C"}, "B"},
                      DeleteCase{"middle_goes_to_follower", 1, prompt::Answer::Yes, {"A", "C"}, "C"},
                      DeleteCase{"no_deletes_nothing", 1, prompt::Answer::No, {"A", "B", "C"}, "B"}),
    [](const ::testing::TestParamInfo<DeleteCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST_F(FrmDataBaseTest, DeletingTheOnlyRecordLeavesAnEmptyWindow) {
    MakeTable({Named("A")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    // No answer is queued here, so the test relies on the scripted prompter answering Yes by
    // default.
    w.cmdDelete->click();
    EXPECT_TRUE(TableNames().empty());
    EXPECT_EQ(Name(w), QString());
    EXPECT_EQ(w.RecordLabel->text(), QStringLiteral("Record: 0 of 0"));
    // With no current record, activation and both move buttons must cope with an empty set.
    w.Form_Activate();
    w.cmdMoveFirst->click();
    w.cmdMoveLast->click();
    // Add still works on an empty table.
    w.cmdAdd->click();
    // There is nothing to copy now, so Add creates a record with just the fixed name to go by.
    // This differs from a table that is empty at loading, where set-up fails and saving is
    // blocked.
    EXPECT_EQ(TableNames(), std::vector<QString>{kNewRecord});
}

TEST_F(FrmDataBaseTest, CloseUnloadsAndMarksTheListStale) {
    MakeTable({Named("A"), Named("B")});
    frmDataBase& w = LoadDataBase(recordLibrary);
    // Left pending on purpose: no move or update follows, so closing is what has to write it.
    w.txtFields[19]->setText(QStringLiteral("edited"));
    w.cmdClose->click();
    EXPECT_EQ(LoadedDataBase(), nullptr);
    // The table may have changed while the window was open, so closing asks for the record list to
    // be rebuilt.
    EXPECT_TRUE(recordLibrary.RecordListStale);
    // The changed field was written when the window closed.
    EXPECT_EQ(ReadTable().at(0)[Column::Comments].toString(), QStringLiteral("edited"));
}

// The record list is the library's: rebuilding it makes no window.
TEST_F(FrmDataBaseTest, RebuildLoadsTheLibraryWithoutAWindowAndClearsStale) {
    MakeTable({Named("A"), Named("B")});
    recordLibrary.RecordListStale = true;
    int changes = 0;
    // Connected before the rebuild, so that signals sent during loading are counted.
    QObject::connect(&recordLibrary, &vcfg::db::RecordLibrary::namesChanged, [&] { ++changes; });
    EXPECT_TRUE(vcfg::db::RebuildRecordList(recordLibrary));
    EXPECT_EQ(LoadedDataBase(), nullptr);
    EXPECT_TRUE(recordLibrary.loaded());
    // At least one signal is required, not an exact number, so the library may announce the names
    // in several steps.
    EXPECT_GE(changes, 1);
    EXPECT_FALSE(recordLibrary.RecordListStale);
    EXPECT_EQ(recordLibrary.RecordNames(), (QStringList{"A", "B", "", ""}));

    // A table that cannot be read fails once and is not tried again.
    vcfg::db::UnloadLibrary(recordLibrary);
    QFile::remove(QStringLiteral("vantor.db"));
    recordLibrary.RecordListStale = true;
    EXPECT_FALSE(vcfg::db::RebuildRecordList(recordLibrary));
    // The flag is cleared after a failure as well. Left set, it would ask for the same failing
    // rebuild again.
    EXPECT_FALSE(recordLibrary.RecordListStale);
}

// The database when things go wrong around it. Each row puts vantor.db in a
// state, edits the first record's name and moves on, which writes the edit.
enum class Trouble { Busy, NotADatabase, ReadOnlyMount };

// One kind of trouble and what the user gets to see of it. Since said is compared as a beginning,
// it may leave out the end of a message.
struct TroubleCase {
    const char* name;
    Trouble trouble;
    const char* said; // the start of what the user is told
    bool opens;       // the table can still be browsed
};

class DatabaseTrouble : public FrmDataBaseTest, public ::testing::WithParamInterface<TroubleCase> {
protected:
    void TearDown() override {
        FrmDataBaseTest::TearDown(); // leaves the mount before it goes
        // MNT_DETACH takes the mount out of the tree at once even if something still has a file
        // open in it. The other rows leave mounted empty and have nothing to undo.
        if (!mounted.isEmpty()) umount2(mounted.toLocal8Bit().constData(), MNT_DETACH);
    }
    QString mounted;
};

TEST_P(DatabaseTrouble, SaysWhatIsWrongAndNeitherLosesTheEditNorTouchesTheFile) {
    const TroubleCase& c = GetParam();
    MakeTable({Named("A"), Named("B")});
    // Declared outside the switch because the lock must last until the window has tried its write.
    QSqlDatabase locker;
    switch (c.trouble) {
    case Trouble::Busy:
        // Another program's write transaction holds the file for longer than
        // the engine's busy time-out.
        locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(QStringLiteral("vantor.db"));
        ASSERT_TRUE(locker.open());
        // BEGIN IMMEDIATE takes the write lock at once, without changing any data. Other
        // connections can still read, so the window loads normally and just its write fails.
        ASSERT_TRUE(QSqlQuery(locker).exec(QStringLiteral("BEGIN IMMEDIATE")));
        break;
    case Trouble::NotADatabase: {
        QFile f(QStringLiteral("vantor.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Writes 33 bytes 200 times, 6600 in all, so the file is long enough to be examined as a
        // database and is turned down for its content, not for being short.
        f.write(QByteArray("this is a letter, not a database\n").repeated(200));
        break;
    }
    case Trouble::ReadOnlyMount: {
        // Root writes through file permissions, so the file sits on a
        // file system mounted read-only.
        const QByteArray db = [] {
            // The bytes are read while the working directory is still the original one, where the
            // relative name finds the table just made.
            QFile f(QStringLiteral("vantor.db"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        mounted = QDir::current().filePath(QStringLiteral("ro"));
        ASSERT_TRUE(QDir().mkdir(mounted));
        const QByteArray target = mounted.toLocal8Bit();
        // Mounted writable at first so that the copy can be put there; the second mount call below
        // turns the same file system read-only.
        ASSERT_EQ(mount("tmpfs", target.constData(), "tmpfs", 0, "size=1m"), 0)
            << "mounting a tmpfs needs root: " << strerror(errno);
        QFile copy(mounted + QStringLiteral("/vantor.db"));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(db);
        // The file must be closed before the remount, which fails while a file on the mount is
        // open for writing.
        copy.close();
        ASSERT_EQ(mount("tmpfs", target.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
        // The database is opened by its relative name, so changing the directory is what makes the
        // window use the read-only copy.
        ASSERT_TRUE(QDir::setCurrent(mounted));
        break;
    }
    }
    const QByteArray before = [] {
        // Taken after the trouble is set up, so it holds the letter text or the read-only copy
        // where those apply, and the later comparison shows what the window itself did to the
        // file.
        QFile f(QStringLiteral("vantor.db"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    frmDataBase& w = LoadDataBase(recordLibrary);
    if (c.opens) {
        ASSERT_TRUE(w.usable());
        // Loading has to succeed without a word: the trouble is to be reported when something is
        // written, not before.
        EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join("; ").toStdString();
        w.txtFields[1]->setText(QStringLiteral("A edited"));
        // Leaving the record triggers the write, which fails here, so the move must not take place
        // either.
        w.cmdMoveLast->click();
        // The record stays current with the edit in its box.
        EXPECT_EQ(w.records().absolutePosition(), 0);
        EXPECT_EQ(Name(w), QStringLiteral("A edited"));
    } else {
        EXPECT_FALSE(w.usable());
    }
    // One message in all, whether it came from loading or from the write; the same trouble must
    // not be reported twice.
    ASSERT_EQ(prompts.texts().size(), 1);
    EXPECT_TRUE(prompts.texts().at(0).startsWith(QString::fromUtf8(c.said))) << prompts.texts().at(0).toStdString();
    QFile after(QStringLiteral("vantor.db"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // In the busy case the lock is still held here, but its transaction has written nothing, so
    // the bytes can be compared there too.
    EXPECT_EQ(after.readAll(), before) << "the file changed";

    if (c.trouble == Trouble::Busy) {
        // Once the other program is done, the same edit goes in.
        ASSERT_TRUE(QSqlQuery(locker).exec(QStringLiteral("ROLLBACK")));
        prompts.clear();
        // The same click now succeeds because the edit was kept in its box; nothing is typed
        // again.
        w.cmdMoveLast->click();
        EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join("; ").toStdString();
        EXPECT_EQ(TableNames(), (std::vector<QString>{"A edited", "B"}));
    }
    // The windows are closed first, while the directory and the file they work with are still in
    // place.
    UnloadWindows();
    // Just the busy case gives locker a driver; in the other rows it is still default-constructed
    // and not valid.
    if (locker.isValid()) {
        locker.close();
        // removeDatabase expects that no QSqlDatabase object refers to the connection any more, so
        // the handle is replaced by an empty one first.
        locker = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    }
    // Leaves the read-only mount, so that it is no longer the working directory when TearDown
    // detaches it.
    QDir::setCurrent(dir.path());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    States, DatabaseTrouble,
    ::testing::Values(TroubleCase{"locked_by_another_writer", Trouble::Busy, "The database is busy", true},
                      TroubleCase{"not_a_database", Trouble::NotADatabase,
                                  "vantor.db is not a database or is damaged. It has been left as it is.", false},
                      TroubleCase{"read_only_file_system", Trouble::ReadOnlyMount,
                                  "The database is read-only, so changes cannot be saved: vantor.db may not be "
                                  "written.",
                                  true}),
    [](const ::testing::TestParamInfo<TroubleCase>& i) { return std::string(i.param.name); });
// clang-format on

} // namespace
