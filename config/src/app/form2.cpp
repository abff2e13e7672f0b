#include "form2.h"

#include <utility>

#include "appinfo.h"
#include "configdb/frmdatabase.h"
#include "configstate.h"
#include "dataerror.h"
#include "numeric.h"
#include "parserctl.h"
#include "prompt/prompt.h"
#include "recordtransfer.h"
#include "ui_Form2.h"
#include "windowprompts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <utility>

namespace vcfg {

using db::frmDataBase;
using db::LoadDataBase;
using db::RecordSet;
using db::RequestDataBase;
using db::WriteRecordToChannel;

namespace {

const QString kIgnored = QStringLiteral("Invalid Entry Ignored");
const QString kNoDatabaseToSave = QStringLiteral("The Output Cannot Be Saved: The Database Could Not Be Opened.");
const QString kNoDatabaseToLoad = QStringLiteral("The Output Cannot Be Loaded: The Database Could Not Be Opened.");

ChannelSettings& Edited() { return state().ChannelTable[static_cast<std::size_t>(state().SelectedChannel)]; }
int EditedChannel() { return state().SelectedChannel + 1; }
bool SelectionValid() { return state().SelectedChannel >= 0 && state().SelectedChannel < kChannelTableSize; }

// Why a whole-number entry of the editor is refused, in the words of its data
// error box (field is "OutputOffset" or "UpdateRate"); empty when it is taken.
// An entry longer than eight characters is out of range whatever it reads as.
QString WholeRefusal(const QString& field, const QString& typed, const WholeEntry& e) {
    switch (e.fault) {
    case WholeFault::NotWhole: return field + QStringLiteral(" Must Be An Integer");
    case WholeFault::NotNumeric: return field + QStringLiteral(" Must Be Numeric");
    case WholeFault::OutOfRange: return field + QStringLiteral(" Out of Range");
    case WholeFault::None: break;
    }
    return typed.size() > 8 ? field + QStringLiteral(" Out of Range") : QString();
}

} // namespace

Form2::Form2(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Form2>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Label4 = ui->Label4;
    Label5 = ui->Label5;
    Label6 = ui->Label6;
    Text1 = ui->Text1;
    Text2 = ui->Text2;
    Text3 = ui->Text3;
    Text4 = ui->Text4;
    Text5 = ui->Text5;
    Shape1 = ui->Shape1;
    Combo1 = ui->Combo1;
    Command1 = ui->Command1;
    Command2 = ui->Command2;
    Command3 = ui->Command3;
    Command4 = ui->Command4;
    // No default button, not even the focused one: Enter, also the one that
    // closes a data error box, must not send the five settings again.
    for (QPushButton* b : {Command1, Command2, Command3, Command4}) b->setAutoDefault(false);
    // The list may hold thousands of names: size the box by a fixed number of
    // characters instead of measuring every item.
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Combo1->setMinimumContentsLength(26);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Form2::Timer1_Timer);
    connect(Combo1, &QComboBox::activated, this, &Form2::Combo1_Click);
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form2::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form2::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form2::Command4_Click);

    opened_ = Form_Load();
    if (!opened_) state().RecordListStale = false;
    Timer1->start();
}

Form2::~Form2() = default;

bool Form2::Form_Load() {
    State& s = state();
    RequestDataBase(this);
    if (!SelectionValid()) return false;
    FillBoxes();
    // Every record name, then the empty entry that always follows the last.
    if (s.RecordNameCount < 0 || s.RecordNames.size() <= s.RecordNameCount) return false;
    Combo1->clear();
    Combo1->addItems(s.RecordNames.mid(0, s.RecordNameCount + 1));
    Combo1->setCurrentIndex(-1);
    Command3->setEnabled(false);
    s.SettingsArrived = true;
    s.EditPending = false;
    return true;
}

void Form2::FillBoxes() {
    const ChannelSettings& c = Edited();
    Text1->setText(c.Name);
    Text2->setText(c.Comments);
    Text3->setText(c.OutputScale);
    Text4->setText(DecimalText(c.OutputOffset));
    Text5->setText(DecimalText(c.UpdateRate));
}

// The editor opens ready for typing in its first box; coming back to it
// later (after a box it opened) puts the focus on Modify Output.
void Form2::Form_Activate() {
    if (!std::exchange(activated_, true)) Text1->setFocus();
    else Command1->setFocus();
}

void Form2::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void Form2::Combo1_Click(int position) {
    QScopedValueRollback<bool> hold(holdTicks_, true); // moving the table may say why it failed
    Command3->setEnabled(true);
    Command3->setFocus();
    if (position >= 0 && position < state().RecordNameCount) {
        RecordSet& r = LoadDataBase().records();
        if (r.moveFirst()) r.move(position);
    } else {
        Command3->setEnabled(false);
    }
}

void Form2::BlankMainValueBox() {
    if (OutputTiles* tiles = state().Tiles) tiles->blankValue(state().SelectedChannel);
}

void Form2::Command1_Click() {
    if (!SelectionValid()) return;
    QScopedValueRollback<bool> hold(holdTicks_, true);
    if (!JournalAllowsWrite(this)) return; // nothing sent, nothing staged
    State& s = state();
    const int ch = EditedChannel();
    using namespace qz5;

    BlankMainValueBox();

    // Every entry as it stands now. While a box below is open the main window
    // keeps storing echoes; nothing it does may change what is sent.
    const QString nameTyped = Text1->text(), commentTyped = Text2->text(), scaleTyped = Text3->text(),
                  offsetTyped = Text4->text(), periodTyped = Text5->text();
    struct Refusal {
        QString caption, entry, reason;
    };
    std::vector<Refusal> refused;

    // Name and comment: never refused; a single comma stands for empty.
    const QString name = TrimBlanks(nameTyped);
    Text1->setText(name);
    s.SentSettings.Name = name.isEmpty() ? QStringLiteral(",") : name;
    PutText(disp::mName, ch, s.SentSettings.Name);

    const QString comment = TrimBlanks(commentTyped);
    Text2->setText(comment);
    s.SentSettings.Comments = comment.isEmpty() ? QStringLiteral(",") : comment;
    PutText(disp::Comments, ch, s.SentSettings.Comments);
    // The comment always goes a second time, as it now stands in the box.
    PutText(disp::Comments, ch, comment);

    // Output scale: the device takes "." as the separator whatever the locale.
    // An accepted scale stands in the table until the device's echo replaces
    // it; a refused one never gets there, so a record saved from the table
    // holds what the device reported.
    if (const std::optional<QString> scale = ScaleText(scaleTyped)) {
        Text3->setText(*scale);
        Edited().OutputScale = *scale;
        PutText(disp::OutputScale, ch, *scale);
        s.PendingEdit.OutputScale = *scale;
    } else {
        s.PendingEdit.OutputScale = Edited().OutputScale; // the check finds no difference
        refused.push_back(
            {QStringLiteral("Invalid OutputScale:"), scaleTyped, QStringLiteral("OutputScale Must Be Numeric")});
    }

    // Output offset, whole microvolts.
    const WholeEntry offset = ReadWhole32(offsetTyped);
    if (const QString why = WholeRefusal(QStringLiteral("OutputOffset"), offsetTyped, offset); why.isEmpty()) {
        PutLong(disp::OutputOffset, ch, static_cast<std::int32_t>(offset.value));
        s.PendingEdit.OutputOffset = static_cast<std::int32_t>(offset.value);
    } else {
        s.PendingEdit.OutputOffset = Edited().OutputOffset;
        refused.push_back({QStringLiteral("Invalid OutputOffset:"), offsetTyped, why});
    }

    // Update period in milliseconds (a 16-bit number); the device gets the
    // rate 1000 / period, -1 as it is, and 0 for any period below 1.
    const WholeEntry period = ReadWhole16(periodTyped);
    if (const QString why = WholeRefusal(QStringLiteral("UpdateRate"), periodTyped, period); why.isEmpty()) {
        const auto p = static_cast<std::int32_t>(period.value);
        PutRate(ch, PeriodToRate(p));
        s.PendingEdit.UpdateRate = SentPeriod(p);
    } else {
        s.PendingEdit.UpdateRate = Edited().UpdateRate;
        refused.push_back({QStringLiteral("Invalid UpdateRate:"), periodTyped, why});
    }

    // The refusals, in the order scale, offset, period, once every accepted
    // entry is on its way: echoes that arrive while a box is open then
    // answer every put, and the check after the boxes compares them all.
    for (const Refusal& r : refused) ShowDataError(this, r.caption, r.entry, r.reason, kIgnored);

    s.EditPending = true;
}

void Form2::Timer1_Timer() {
    // While a box of the editor is open (its own event loop runs this timer)
    // the tick is held back: the next one does the work.
    if (holdTicks_ || !SelectionValid()) return;
    QScopedValueRollback<bool> hold(holdTicks_, true);
    State& s = state();
    if (!s.SettingsArrived) return;
    FillBoxes();
    s.SettingsArrived = false;
    if (!s.EditPending) return;
    const ChannelSettings& kept = Edited();
    if (s.PendingEdit.OutputScale != kept.OutputScale)
        ShowDataError(this, QStringLiteral("Invalid OutputScale Sent:"), s.PendingEdit.OutputScale,
                      QStringLiteral("Retained OutputScale:"), kept.OutputScale);
    if (s.PendingEdit.OutputOffset != kept.OutputOffset)
        ShowDataError(this, QStringLiteral("Invalid OutputOffset Sent:"), DecimalText(s.PendingEdit.OutputOffset),
                      QStringLiteral("Retained OutputOffset:"), DecimalText(kept.OutputOffset));
    if (s.PendingEdit.UpdateRate != kept.UpdateRate)
        ShowDataError(this, QStringLiteral("Invalid UpdateRate Sent:"), DecimalText(s.PendingEdit.UpdateRate),
                      QStringLiteral("Retained UpdateRate:"), DecimalText(kept.UpdateRate));
    s.EditPending = false;
}

void Form2::Command2_Click() {
    if (!SelectionValid()) return;
    QScopedValueRollback<bool> hold(holdTicks_, true);
    State& s = state();
    const ChannelSettings c = Edited();

    // Refused when the name is already in the record list, letter case aside;
    // the empty entries after the last name count as well.
    const QString wanted = c.Name.toLower();
    bool duplicate = false;
    for (const QString& entry : std::as_const(s.RecordNames)) {
        if (entry.toLower() != wanted) continue;
        duplicate = true;
        prompt::prompter().message(this, QStringLiteral("Duplicate Record Name Found."), appinfo::Title(),
                                   prompt::Icon::Warning, prompt::Buttons::Ok);
    }
    if (duplicate) return;
    // Once the table failed to open, saving stays off for the run; say so.
    auto noDatabase = [this] {
        prompt::prompter().message(this, kNoDatabaseToSave, appinfo::Title(), prompt::Icon::Warning,
                                   prompt::Buttons::Ok);
    };
    if (s.DatabaseSaveBlocked) return noDatabase();

    frmDataBase& db = LoadDataBase();
    RecordSet& r = db.records();
    if (!r.isOpen()) return noDatabase();
    // Numbers go in as the table reads them; a scale that is no number is
    // refused there, with the table's message, and nothing is saved.
    if (!r.addNew()) return;
    db.SetEntries(EntriesOf(c));
    if (!r.update()) {
        // The table refused the record and said why: nothing was saved.
        r.cancelUpdate();
        return;
    }
    r.moveLast();
    db.Unload();
    s.RecordListStale = true;
    // The table no longer stands on the record chosen in the list: Load waits
    // until the user chooses again.
    Combo1->setCurrentIndex(-1);
    Command3->setEnabled(false);
    prompt::prompter().message(this, QStringLiteral("The Record Has Been Saved Successfully"), appinfo::Title(),
                               prompt::Icon::Information, prompt::Buttons::Ok);
}

void Form2::Command3_Click() {
    if (!SelectionValid()) return;
    QScopedValueRollback<bool> hold(holdTicks_, true);
    BlankMainValueBox();
    if (LoadDataBase().records().isOpen()) {
        WriteRecordToChannel(EditedChannel());
    } else {
        prompt::prompter().message(this, kNoDatabaseToLoad, appinfo::Title(), prompt::Icon::Warning,
                                   prompt::Buttons::Ok);
    }
    Command4->setFocus();
}

void Form2::Command4_Click() { close(); }

void Form2::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    Timer1->stop();
    state().RecordListStale = true;
}

void Form2::closeEvent(QCloseEvent* e) {
    Unload();
    done(QDialog::Rejected);
    e->accept();
}

void Form2::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Cancel)) {
        e->accept();
        Command4_Click(); // Esc closes the editor as Close does
        return;
    }
    QDialog::keyPressEvent(e);
}

void OpenOutputEditor(QWidget* parent, const QString& title) {
    Form2 editor(parent);
    editor.setWindowTitle(title);
    prompt::prompter().exec(editor);
    editor.Unload();
}

} // namespace vcfg
