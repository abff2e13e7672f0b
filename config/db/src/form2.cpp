/*
 * Edits the selected channel's settings, sends them to the device and exchanges them with the
 * parameter table. Command1_Click sends the boxes and notes the numeric values in PendingEdit;
 * once SettingsArrived is set, a timer tick refills the boxes and reports each value the channel
 * did not keep. Command2_Click saves the channel as a new record, while Combo1_Click picks a
 * record for Command3_Click to load. These steps meet in the shared state(), whose SelectedChannel
 * must be checked before the channel's entry is used.
 */
#include "configdb/form2.h"

#include "configdb/frmdatabase.h"
#include "configdb/numeric.h"
#include "configstate.h"
#include "dataerror.h"
#include "parserctl.h"
#include "prompt/prompt.h"
#include "ui_Form2.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

namespace vcfg::db {

namespace {

const QString kIgnored = QStringLiteral("Invalid Entry Ignored");

// Returns a reference into the live channel table without a range check, so SelectionValid() must
// hold first. Writing through it changes the channel's own settings.
ChannelSettings& Edited() { return state().ChannelTable[static_cast<std::size_t>(state().SelectedChannel)]; }
// The device calls count channels from 1 and the table from 0: SelectedChannel 0 is channel 1.
int EditedChannel() { return state().SelectedChannel + 1; }
bool SelectionValid() { return state().SelectedChannel >= 0 && state().SelectedChannel < kChannelTableSize; }

// Changes only the first match, in place: "1.2.3" with "." to "," becomes "1,2.3". Text without a
// match stays as it is.
void ReplaceFirst(QString& s, QChar from, QChar to) {
    const qsizetype i = s.indexOf(from);
    if (i >= 0) s[i] = to;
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
    // Modify Output is the default action, but Enter in a box must not close
    // the window.
    for (QPushButton* b : {Command1, Command2, Command3, Command4}) b->setAutoDefault(false);
    Command1->setDefault(true);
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
    // The timer runs even when loading failed; each tick checks the selection for itself.
    Timer1->start();
}

Form2::~Form2() = default;

// Fails when no valid channel is selected or the name list lacks its closing empty entry. With 3
// names the list needs at least 4 entries, and indexes 0 to 3 go into the box.
bool Form2::Form_Load() {
    State& s = state();
    LoadDataBase();
    if (!SelectionValid()) return false;
    FillBoxes();
    // Every record name, then the empty entry that always follows the last.
    if (s.RecordNameCount < 0 || s.RecordNames.size() <= s.RecordNameCount) return false;
    Combo1->clear();
    Combo1->addItems(s.RecordNames.mid(0, s.RecordNameCount + 1));
    // No entry is chosen at first, so Load stays disabled until Combo1_Click has made a record
    // current.
    Combo1->setCurrentIndex(-1);
    Command3->setEnabled(false);
    // Makes the first tick fill the boxes again. EditPending is cleared with it, so that tick does
    // not compare values left from an earlier edit.
    s.SettingsArrived = true;
    s.EditPending = false;
    return true;
}

// Overwrites whatever the user has typed, so it runs only on loading and when new settings have
// arrived.
void Form2::FillBoxes() {
    const ChannelSettings& c = Edited();
    Text1->setText(c.Name);
    Text2->setText(c.Comments);
    Text3->setText(c.OutputScale);
    Text4->setText(DecimalText(c.OutputOffset));
    Text5->setText(DecimalText(c.UpdateRate));
}

void Form2::Form_Activate() { Command1->setFocus(); }

void Form2::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // ActivationChange is sent on losing activation as well; isActiveWindow() lets only the gain
    // through.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

// The list index serves as the record's place in the table: index 2 means moveFirst, then move(2).
// If moveFirst is refused, the second move is skipped. The empty entry at RecordNameCount names no
// record and disables Load again. The button is enabled before setFocus because a disabled one
// cannot take the focus.
void Form2::Combo1_Click(int position) {
    Command3->setEnabled(true);
    Command3->setFocus();
    if (position >= 0 && position < state().RecordNameCount) {
        RecordSet& r = LoadDataBase().records();
        if (r.moveFirst()) r.move(position);
    } else {
        Command3->setEnabled(false);
    }
}

// The tiles take the channel counted from 0, unlike the device calls. Without tiles nothing
// happens.
void Form2::BlankMainValueBox() {
    if (OutputTiles* tiles = state().Tiles) tiles->blankValue(state().SelectedChannel);
}

// Each setting is checked and sent on its own, so an invalid number is reported and skipped while
// the others still go out.
void Form2::Command1_Click() {
    if (!SelectionValid()) return;
    State& s = state();
    const int ch = EditedChannel();
    using namespace qz5;

    BlankMainValueBox();

    // Name and comment: never refused; a single comma stands for empty.
    const QString name = TrimBlanks(Text1->text());
    Text1->setText(name);
    // SentSettings keeps the comma that was sent, while the box stays empty.
    s.SentSettings.Name = name.isEmpty() ? QStringLiteral(",") : name;
    PutText(disp::mName, ch, s.SentSettings.Name);

    const QString comment = TrimBlanks(Text2->text());
    Text2->setText(comment);
    s.SentSettings.Comments = comment.isEmpty() ? QStringLiteral(",") : comment;
    PutText(disp::Comments, ch, s.SentSettings.Comments);
    // The comment always goes a second time, as it now stands in the box.
    PutText(disp::Comments, ch, Text2->text());

    // Output scale: the device takes "." as the separator whatever the locale.
    {
        // A reference to the channel's own entry: the typed text is stored there before any check,
        // and the replacements below change the entry too.
        QString& scale = Edited().OutputScale;
        scale = Text3->text();
        bool sent = false;
        if (s.DecimalIsDot) {
            if (IsNumeric(Text3->text())) {
                PutText(disp::OutputScale, ch, Text3->text());
                s.PendingEdit.OutputScale = Text3->text();
                sent = true;
            }
        } else {
            // Lets a point be typed in a comma locale: where "0.5" is not accepted as a number, it
            // becomes "0,5" here and the next step turns it back into "0.5" for sending.
            if (!IsNumeric(scale)) {
                ReplaceFirst(scale, QLatin1Char('.'), QLatin1Char(','));
                Text3->setText(scale);
            }
            // "2,5" becomes "2.5" in the entry and in the box, so both show the text that was
            // sent.
            if (scale.contains(QLatin1Char(','))) {
                ReplaceFirst(scale, QLatin1Char(','), QLatin1Char('.'));
                Text3->setText(scale);
                PutText(disp::OutputScale, ch, Text3->text());
                s.PendingEdit.OutputScale = Text3->text();
                sent = true;
            } else if (IsNumeric(scale)) {
                PutText(disp::OutputScale, ch, scale);
                s.PendingEdit.OutputScale = scale;
                sent = true;
            }
        }
        if (!sent) {
            s.PendingEdit.OutputScale = Edited().OutputScale;
            ShowDataError(this, QStringLiteral("Invalid OutputScale:"), Text3->text(),
                          QStringLiteral("OutputScale Must Be Numeric"), kIgnored);
        }
    }

    // Output offset, whole microvolts.
    {
        const QString t = Text4->text();
        QString reason;
        std::optional<std::int32_t> v;
        // The order decides which reason is shown: "1.5" is reported as no integer before any
        // other test. The limit of 8 characters includes the sign, so "-1234567" passes and
        // "123456789" does not. Only the last test sets v, so an empty reason means that v holds a
        // value.
        if (t.contains(QLatin1Char('.'))) reason = QStringLiteral("OutputOffset Must Be An Integer");
        else if (!IsNumeric(t)) reason = QStringLiteral("OutputOffset Must Be Numeric");
        else if (t.size() > 8 || !(v = ToWhole32(t))) reason = QStringLiteral("OutputOffset Out of Range");
        if (reason.isEmpty()) {
            PutLong(disp::OutputOffset, ch, *v);
            s.PendingEdit.OutputOffset = *v;
        } else {
            // Takes the channel's present value, so the later comparison does not report an offset
            // that was never sent.
            s.PendingEdit.OutputOffset = Edited().OutputOffset;
            ShowDataError(this, QStringLiteral("Invalid OutputOffset:"), t, reason, kIgnored);
        }
    }

    // Update period in milliseconds; the device gets the rate 1000 / period.
    {
        const QString t = Text5->text();
        QString reason;
        if (t.contains(QLatin1Char('.'))) reason = QStringLiteral("UpdateRate Must Be An Integer");
        else if (!IsNumeric(t)) reason = QStringLiteral("UpdateRate Must Be Numeric");
        else if (t.size() > 8) reason = QStringLiteral("UpdateRate Out of Range");
        else if (ReadNumber(t) == -1.0) {
            PutRate(ch, -1.0f);
            s.PendingEdit.UpdateRate = -1;
        } else if (const std::optional<std::int16_t> p = ToWhole16(TrimBlanks(t)); !p) {
            reason = QStringLiteral("UpdateRate Out of Range"); // beyond the 16-bit period
        } else if (*p > 0) {
            // The device gets the rate but PendingEdit keeps the period, because the tick compares
            // periods. 250 ms is sent as 4. Dividing 1000.0 keeps the fraction: 3 ms gives about
            // 333.33.
            PutRate(ch, static_cast<float>(1000.0 / *p));
            s.PendingEdit.UpdateRate = *p;
        } else {
            // Zero and the negative periods other than -1 end here: -5 is sent as rate 0 and noted
            // as 0.
            PutRate(ch, 0.0f);
            s.PendingEdit.UpdateRate = 0;
        }
        if (!reason.isEmpty()) {
            s.PendingEdit.UpdateRate = Edited().UpdateRate;
            ShowDataError(this, QStringLiteral("Invalid UpdateRate:"), t, reason, kIgnored);
        }
    }

    // Arms the comparison in Timer1_Timer, which waits until settings have arrived.
    s.EditPending = true;
}

void Form2::Timer1_Timer() {
    // A data error box runs its own event loop; a tick falling due meanwhile
    // waits for the next one.
    if (inTick_ || !SelectionValid()) return;
    // Resets inTick_ on every way out, including the early returns below.
    QScopedValueRollback<bool> busy(inTick_, true);
    State& s = state();
    if (!s.SettingsArrived) return;
    FillBoxes();
    // Cleared so that one arrival refills the boxes once; otherwise every tick would overwrite the
    // user's typing.
    s.SettingsArrived = false;
    if (!s.EditPending) return;
    const ChannelSettings& kept = Edited();
    // The scale is compared as text, so "1.0" and "1" count as different; offset and period are
    // compared as numbers.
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

// Saves the channel's settings as they stand in the table, not the texts in the boxes: typing that
// was not sent with Modify Output is not saved.
void Form2::Command2_Click() {
    if (!SelectionValid()) return;
    State& s = state();
    // A copy, so the whole record comes from one state of the channel even if its entry changes
    // meanwhile.
    const ChannelSettings c = Edited();

    // Refused when the name is already in the record list, letter case aside;
    // the empty entries after the last name count as well.
    const QString wanted = c.Name.toLower();
    bool duplicate = false;
    for (const QString& entry : std::as_const(s.RecordNames)) {
        if (entry.toLower() != wanted) continue;
        duplicate = true;
        prompt::prompter().message(this, QStringLiteral("Duplicate Record Name Found."), ProgramTitle(),
                                   prompt::Icon::Warning, prompt::Buttons::Ok);
    }
    if (duplicate || s.DatabaseSaveBlocked) return;

    frmDataBase& db = LoadDataBase();
    RecordSet& r = db.records();
    // addNew first leaves the current record and writes its changes; if that is refused, nothing
    // new is started.
    if (!r.isOpen() || !r.addNew()) return;
    // The values reach the new record through the boxes bound to its columns. The indexes follow
    // the form's boxes, not the Column order: f[2] is the source channel, whereas Column 2 is
    // Comments.
    auto& f = db.txtFields;
    f[1]->setText(c.Name);
    f[2]->setText(DecimalText(c.SourceChannel));
    f[3]->setText(DecimalText(c.Index));
    f[4]->setText(DecimalText(c.Length));
    f[5]->setText(DecimalText(c.StorageType));
    f[6]->setText(c.OutputScale);
    f[7]->setText(DecimalText(c.OutputOffset));
    f[8]->setText(c.DisplayScale);
    f[9]->setText(DecimalText(c.DisplayOffset));
    f[10]->setText(DecimalText(c.UpdateRate));
    f[11]->setText(DecimalText(c.Options));
    f[12]->setText(DecimalText(c.OutputType));
    f[13]->setText(c.Message);
    f[14]->setText(c.Filter);
    f[15]->setText(DecimalText(c.Timeout));
    f[16]->setText(DecimalText(c.DefaultValue));
    f[17]->setText(DecimalText(c.OutputMode));
    f[18]->setText(DecimalText(c.AuxValue)); // shows the Options column; that keeps Options
    f[19]->setText(c.Comments);
    // After a refusal the new record would stay pending with its fields filled, and the next move
    // would try to write it again; cancelUpdate drops it.
    if (!r.update()) {
        // The table refused the record and said why: nothing was saved.
        r.cancelUpdate();
        return;
    }
    // update() returns to the record that was current before addNew, so the move to the end of the
    // table has to follow it.
    r.moveLast();
    db.Unload();
    s.RecordListStale = true;
    // The table no longer stands on the record chosen in the list: Load waits
    // until the user chooses again.
    Combo1->setCurrentIndex(-1);
    Command3->setEnabled(false);
    prompt::prompter().message(this, QStringLiteral("The Record Has Been Saved Successfully"), ProgramTitle(),
                               prompt::Icon::Information, prompt::Buttons::Ok);
}

// Loads whichever record is current in the table, so it relies on Combo1_Click having moved there
// first.
void Form2::Command3_Click() {
    if (!SelectionValid()) return;
    BlankMainValueBox();
    WriteRecordToChannel(EditedChannel());
    Command4->setFocus();
}

void Form2::Command4_Click() { close(); }

// May be called repeatedly: closeEvent and OpenOutputEditor both call it, and only the first call
// has an effect.
void Form2::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    Timer1->stop();
    state().RecordListStale = true;
}

void Form2::closeEvent(QCloseEvent* e) {
    Unload();
    // Ends a running exec() with Rejected. The Close button arrives here too, through close().
    done(QDialog::Rejected);
    e->accept();
}

void Form2::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept(); // the editor closes with its Close button or the close box only
        return;
    }
    QDialog::keyPressEvent(e);
}

void OpenOutputEditor(QWidget* parent, const QString& title) {
    Form2 editor(parent);
    editor.setWindowTitle(title);
    prompt::prompter().exec(editor);
    // Covers an exec that returned without a close event, so the timer is stopped and the list
    // marked stale in either case.
    editor.Unload();
}

} // namespace vcfg::db
