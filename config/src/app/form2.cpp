#include "form2.h"

#include "a11y/a11y.h"

#include <utility>

#include "configcore/appinfo.h"
#include "configcore/configstate.h"
#include "configcore/device.h"
#include "configcore/journal.h"
#include "configcore/numeric.h"
#include "configcore/parserctl.h"
#include "configcore/recordtransfer.h"
#include "configcore/terminaltext.h"
#include "configdb/frmdatabase.h"
#include "dataerror.h"
#include "prompt/prompt.h"
#include "ui_Form2.h"
#include "windowprompts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace vcfg {

using db::LoadLibrary;
using db::RecordLibrary;
using db::RecordSet;
using db::WriteRecordToChannel;

namespace {

const QString kIgnored = QStringLiteral("Invalid Entry Ignored");
const QString kNoDatabaseToSave = QStringLiteral("The Output Cannot Be Saved: The Database Could Not Be Opened.");
const QString kNoDatabaseToLoad = QStringLiteral("The Output Cannot Be Loaded: The Database Could Not Be Opened.");

ChannelSettings& Edited(Device& device) {
    return device.ChannelTable[static_cast<std::size_t>(device.SelectedChannel)];
}
int EditedChannel(const Device& device) { return device.SelectedChannel + 1; }
bool SelectionValid(const Device& device) {
    return device.SelectedChannel >= 0 && device.SelectedChannel < kOutputCount;
}

// "Output 5: name, comment, scale and offset sent; 1 entry refused".
QString EditSummary(int output, const OutputEdit& edit) {
    QStringList sent{QStringLiteral("name"), QStringLiteral("comment")};
    if (edit.scale) sent << QStringLiteral("scale");
    if (edit.offset) sent << QStringLiteral("offset");
    if (edit.period) sent << QStringLiteral("update period");
    const QString last = sent.takeLast();
    QString text = QStringLiteral("Output %1: %2 and %3 sent").arg(output).arg(sent.join(QStringLiteral(", ")), last);
    const auto refused = edit.refusals.size();
    if (refused)
        text += QStringLiteral("; %1 refused")
                    .arg(refused == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(refused));
    return text;
}

} // namespace

Form2::Form2(Device& device, RecordLibrary& library, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Form2>()), device_(device), library_(library) {
    ui->setupUi(this);
    // The labels name the boxes (their buddies); these say the units.
    a11y::Name(ui->Text3, QStringLiteral("Output Scale"), QStringLiteral("Microvolts per bit of the value"));
    a11y::Name(ui->Text4, QStringLiteral("Output Offset"), QStringLiteral("Microvolts added to the output"));
    a11y::Name(ui->Text5, QStringLiteral("Update Rate"), QStringLiteral("Milliseconds between two requests"));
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
    // Reason: optional, journaled with what this editor sends; the process
    // remembers it for the next write.
    txtReason = new QLineEdit(journal::Reason(), this);
    txtReason->setObjectName(QStringLiteral("txtReason"));
    txtReason->setPlaceholderText(QStringLiteral("optional, for the change journal"));
    auto* reasonLabel = new QLabel(QStringLiteral("Reason"), this);
    reasonLabel->setObjectName(QStringLiteral("lblReason"));
    reasonLabel->setBuddy(txtReason);
    const int reasonRow = ui->fieldGrid->rowCount();
    ui->fieldGrid->addWidget(reasonLabel, reasonRow, 0);
    ui->fieldGrid->addWidget(txtReason, reasonRow, 1, 1, ui->fieldGrid->columnCount() - 1);
    // In the Tab chain where it stands: after the boxes, before Modify Output.
    setTabOrder(ui->Text5, txtReason);
    setTabOrder(txtReason, ui->Command1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Form2::Timer1_Timer);
    connect(Combo1, &QComboBox::activated, this, &Form2::Combo1_Click);
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form2::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form2::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form2::Command4_Click);
    // Name, scale, offset and period tell the editor to refresh and check.
    connect(&device_, &Device::settingReported, this, [this](int, const ChannelField* field) {
        if (field->setsArrived) settingsArrived_ = true;
    });
    connect(&device_, &Device::echoDiffers, this,
            [this](int, const ChannelField* field, const QString& sent, const QString& kept) {
                ShowEchoDiffers(field, sent, kept);
            });

    opened_ = Form_Load();
    if (!opened_) library_.RecordListStale = false;
    Timer1->start();
}

Form2::~Form2() = default;

bool Form2::Form_Load() {
    db::RequestLibrary(library_, this);
    if (!SelectionValid(device_)) return false;
    FillBoxes();
    // Every record name, then the empty entry that always follows the last.
    const QStringList& names = library_.RecordNames();
    const int count = library_.RecordNameCount();
    if (count < 0 || names.size() <= count) return false;
    Combo1->clear();
    Combo1->addItems(names.mid(0, count + 1));
    Combo1->setCurrentIndex(-1);
    Command3->setEnabled(false);
    settingsArrived_ = true;
    device_.dropEchoes(EchoRule::AtEditorCheck);
    return true;
}

void Form2::FillBoxes() {
    const ChannelSettings& c = Edited(device_);
    Text1->setText(c.Name);
    Text2->setText(c.Comments);
    Text3->setText(c.OutputScale);
    Text4->setText(DecimalText(c.OutputOffset));
    Text5->setText(DecimalText(c.UpdateRate));
    // A settings file that does not name a setting: its box stays empty
    // (and an empty box leaves the setting out of the file).
    namespace code = linkctl::protocol::code;
    const std::pair<QLineEdit*, int> boxes[] = {{Text1, code::Name},
                                                {Text2, code::Comments},
                                                {Text3, code::OutputScale},
                                                {Text4, code::OutputOffset},
                                                {Text5, code::UpdateRate}};
    for (const auto& [box, field] : boxes) {
        const bool named = !device_.backing() || device_.backing()->names(EditedChannel(device_), *FieldOfCode(field));
        if (!named) box->clear();
        box->setPlaceholderText(named ? QString() : QStringLiteral("not in the file"));
    }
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
    if (position >= 0 && position < library_.RecordNameCount()) {
        RecordSet& r = LoadLibrary(library_).records();
        if (r.moveFirst()) r.move(position);
    } else {
        Command3->setEnabled(false);
    }
}

void Form2::BlankMainValueBox() { device_.withdrawValue(EditedChannel(device_)); }

void Form2::Command1_Click() {
    if (!SelectionValid(device_)) return;
    QScopedValueRollback<bool> hold(holdTicks_, true);
    // The journal records what goes to a device; a settings file's edit sends nothing.
    if (!device_.backing() && !JournalAllowsWrite(this)) return; // nothing sent, nothing staged
    journal::SetReason(txtReason->text().trimmed());
    BlankMainValueBox();
    // Every entry as it stands now. While a box below is open the main window
    // keeps storing echoes; nothing it does may change what is sent.
    const OutputEntries entries{Text1->text(), Text2->text(), Text3->text(), Text4->text(), Text5->text()};
    const OutputEdit edit = device_.editOutput(EditedChannel(device_), entries, [this](const OutputEdit& e) {
        Text1->setText(e.name);
        Text2->setText(e.comments);
        if (e.scale) Text3->setText(*e.scale);
    });
    // The refusals once every accepted entry is on its way: echoes that
    // arrive while a box is open then answer every put, and the check after
    // the boxes compares them all.
    for (const EditRefusal& r : edit.refusals) ShowDataError(this, r.caption, r.entry, r.reason, kIgnored);
    emit device_.actionDone(EditSummary(EditedChannel(device_), edit));
}

void Form2::Timer1_Timer() {
    // While a box of the editor is open (its own event loop runs this timer)
    // the tick is held back: the next one does the work.
    if (holdTicks_ || !SelectionValid(device_)) return;
    QScopedValueRollback<bool> hold(holdTicks_, true);
    if (!settingsArrived_) return;
    FillBoxes();
    settingsArrived_ = false;
    device_.checkEdit();
}

void Form2::ShowEchoDiffers(const ChannelField* field, const QString& sent, const QString& kept) {
    ShowDataError(this, QString::fromLatin1(field->sentCaption), sent, QString::fromLatin1(field->retainedCaption),
                  kept);
}

namespace {
// The output's settings as a save writes them: scales reach the table with
// "." as the decimal separator, as the table window writes them; a text
// that is no number stays as it is.
RecordEntries SavedEntries(const ChannelSettings& c) {
    RecordEntries entries = EntriesOf(c);
    if (!state().DecimalIsDot)
        for (const char* scale : {"OutputScale", "DisplayScale"})
            if (const std::optional<QString> t = ScaleText(entries[FieldPosition(scale)]))
                entries[FieldPosition(scale)] = *t;
    return entries;
}

} // namespace

void Form2::Command2_Click() {
    if (!SelectionValid(device_)) return;
    QScopedValueRollback<bool> hold(holdTicks_, true);
    const ChannelSettings c = Edited(device_);

    // Refused when the name is already in the record list, letter case aside;
    // the empty entries after the last name count as well.
    const QString wanted = c.Name.toLower();
    bool duplicate = false;
    for (const QString& entry : library_.RecordNames()) {
        if (entry.toLower() != wanted) continue;
        duplicate = true;
        prompt::prompter().message(this, QStringLiteral("Duplicate Record Name Found."), appinfo::Title(),
                                   prompt::Icon::Warning, prompt::Buttons::Ok);
    }
    if (duplicate) return OfferReplace(c);
    if (library_.DatabaseSaveBlocked) return SayNoDatabase();

    RecordLibrary& db = LoadLibrary(library_);
    RecordSet& r = db.records();
    if (!r.isOpen()) return SayNoDatabase();
    // Numbers go in as the table reads them; a scale that is no number is
    // refused there, with the table's message, and nothing is saved.
    if (!r.addNew()) return;
    db.setEntries(SavedEntries(c));
    if (!r.update()) {
        // The table refused the record and said why: nothing was saved.
        r.cancelUpdate();
        return;
    }
    r.moveLast();
    Saved(db);
}

// Once the table failed to open, saving stays off for the run; say so.
void Form2::SayNoDatabase() {
    prompt::prompter().message(this, kNoDatabaseToSave, appinfo::Title(), prompt::Icon::Warning, prompt::Buttons::Ok);
}

void Form2::Saved(RecordLibrary& db) {
    db::UnloadLibrary(db);
    // The table no longer stands on the record chosen in the list: Load waits
    // until the user chooses again.
    Combo1->setCurrentIndex(-1);
    Command3->setEnabled(false);
    prompt::prompter().message(this, QStringLiteral("The Record Has Been Saved Successfully"), appinfo::Title(),
                               prompt::Icon::Information, prompt::Buttons::Ok);
}

// After the duplicate's boxes: a record of that name (letter case aside) in
// the table may take the output's settings in its place, when the user says
// so. Its name becomes the output's as typed. A name that only matched the
// list's empty entries has no record to replace.
void Form2::OfferReplace(const ChannelSettings& c) {
    if (c.Name.isEmpty() || library_.DatabaseSaveBlocked) return;
    RecordLibrary& db = LoadLibrary(library_);
    RecordSet& r = db.records();
    if (!r.isOpen()) return;
    const std::vector<QString> names = r.columnTexts(db::Column::Name);
    const auto found =
        std::find_if(names.begin(), names.end(), [&](const QString& n) { return n.toLower() == c.Name.toLower(); });
    if (found == names.end()) return;
    const QString question = QStringLiteral("Replace the record %1 with the settings of output %2?")
                                 .arg(QuotedValue(*found))
                                 .arg(EditedChannel(device_));
    if (prompt::prompter().message(this, question, appinfo::Title(), prompt::Icon::Question,
                                   prompt::Buttons::YesNoDefaultNo) != prompt::Answer::Yes)
        return;
    if (!r.setAbsolutePosition(static_cast<int>(found - names.begin()))) return;
    db.setEntries(SavedEntries(c));
    if (!r.update()) {
        r.cancelUpdate();
        return;
    }
    Saved(db);
}

void Form2::Command3_Click() {
    if (!SelectionValid(device_)) return;
    QScopedValueRollback<bool> hold(holdTicks_, true);
    BlankMainValueBox();
    journal::SetReason(txtReason->text().trimmed());
    if (LoadLibrary(library_).records().isOpen()) {
        WriteRecordToChannel(device_, library_, EditedChannel(device_));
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
    library_.RecordListStale = true;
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

void OpenOutputEditor(Device& device, RecordLibrary& library, QWidget* parent, const QString& title) {
    Form2 editor(device, library, parent);
    editor.setWindowTitle(title);
    prompt::prompter().exec(editor);
    editor.Unload();
}

} // namespace vcfg
