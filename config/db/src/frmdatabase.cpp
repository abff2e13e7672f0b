#include "configdb/frmdatabase.h"

#include "configcore/device.h"

#include "a11y/a11y.h"
#include "configcore/appinfo.h"
#include "configcore/channelprompt.h"
#include "configcore/configstate.h"
#include "configcore/numeric.h"
#include "configcore/parserctl.h"
#include "configcore/recordtransfer.h"
#include "configcore/terminaltext.h"
#include "prompt/prompt.h"
#include "ui_frmDataBase.h"
#include "windowprompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

namespace vcfg::db {

namespace {

// Turns null by itself when the window is destroyed. Unload clears it sooner, because deleteLater
// keeps the old object alive until the event loop runs and a new window may be loaded before then.
QPointer<frmDataBase> g_loaded;

// cmdAdd_Click looks for this name first, so a record added earlier must be renamed before another
// can be added.
const QString kNewRecordName = QStringLiteral("New Record for User Customization");
const QString kDuplicateName = QStringLiteral("Duplicate Name Field Found in Database");
const QString kDataEntryError = DataEntryErrorText();

struct FieldSpec {
    int index;                   // the box's place in txtFields
    Column column;               // the column the box is bound to
    const ChannelField* setting; // the output setting the box holds; nullptr for the key
    RecordGroup group;
    const char* label;
    const char* unit;
};

// The boxes in the order they are made: the shown ones as their columns
// stand in the table (which is the order of the fields in their groups, top
// to bottom), then the hidden ones by box.
constexpr int kFields = frmDataBase::kFields;

constexpr std::array<FieldSpec, kFields> MakeFieldSpecs() {
    std::array<FieldSpec, kFields> out{};
    std::size_t n = 0;
    for (int p = 1; p < kColumnCount; ++p)
        if (const ChannelField* f = FieldOfColumn(p); f->group != RecordGroup::Hidden)
            out[n++] = {f->box, ColumnOf(*f), f, f->group, f->label, f->unit};
    out[n++] = {0, Column::ID, nullptr, RecordGroup::Hidden, nullptr, nullptr};
    for (int box = 1; box < kFields; ++box)
        if (const ChannelField* f = FieldOfBox(box); f->group == RecordGroup::Hidden)
            out[n++] = {box, ColumnOf(*f), f, f->group, nullptr, nullptr};
    return out;
}
constexpr std::array<FieldSpec, kFields> kFieldSpecs = MakeFieldSpecs();
static_assert(kFields == static_cast<int>(kSettingCount) + 1, "a box for the key and one per setting");

// Why a database that can be browsed cannot be changed: the engine needs to
// write the file and to make its journal beside it.
QString ReadOnlyText(const QString& path) {
    // The file's own permission is tested first; when that is fine, the folder is named by
    // elimination.
    const QFileInfo file(path);
    const QString why = !file.isWritable() ? QStringLiteral("%1 may not be written.").arg(file.fileName())
                                           : QStringLiteral("its folder may not be written (a journal file is made "
                                                            "there while a change is saved).");
    return QStringLiteral("The database is read-only, so changes cannot be saved: ") + why;
}

// The box holding a setting.
int BoxOf(const char* setting) { return ChannelFields()[FieldPosition(setting)].box; }

Column ColumnOfField(int index) {
    const ChannelField* f = FieldOfBox(index);
    return f ? ColumnOf(*f) : Column::ID;
}

// The window a message is centred on: the first window on screen from
// `from` up through its parents, else the window the user works in (a modal
// editor first), else the main window. A library's load or engine error
// often has no window on screen; a box over none would open in a corner.
QWidget* MessageParent(QWidget* from) {
    for (QWidget* w = from; w; w = w->parentWidget())
        if (w->window()->isVisible()) return w->window();
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Form1") && w->isVisible()) return w;
    // With no parent the message box stands on its own.
    return nullptr;
}

void Say(QWidget* from, const QString& text, prompt::Icon icon = prompt::Icon::None,
         const QString& caption = appinfo::Title()) {
    prompt::prompter().message(MessageParent(from), text, caption, icon, prompt::Buttons::Ok);
}

// What the user is told of an engine error of the library's record set.
QString ErrorText(const RecordSet& records, int engineError, const QString& engineText) {
    const bool server = records.engine() == Engine::PostgreSQL;
    // A server's reason goes on a line of its own under the message.
    const QString reason = server && !engineText.isEmpty() ? QLatin1Char('\n') + engineText : QString();
    switch (engineError) {
    case engine::DuplicateValue: return kDuplicateName;
    case engine::FileNotFound: return QStringLiteral("Could not locate Database") + reason;
    // The engine waited its busy time-out first; the edit stays in the boxes.
    case engine::Busy:
        return QStringLiteral("The database is busy: another program is changing it. Your changes are kept; "
                              "try again in a moment.");
    // Never written to or "repaired": the file stays as it is.
    case engine::NotADatabase:
        return QStringLiteral("%1 is not a database or is damaged. It has been left as it is.")
            .arg(QFileInfo(records.path()).fileName());
    case engine::ReadOnly:
        return server ? QStringLiteral("The database is read-only, so changes cannot be saved.") + reason
                      : ReadOnlyText(records.path());
    case engine::PermissionDenied:
        return QStringLiteral("The database server refused access: you have no permission for this. Ask the "
                              "database's administrator for access to the table \"PID Table\".") +
               reason;
    case engine::ChangedElsewhere:
        return QStringLiteral("This record was changed by someone else; it has been reloaded.");
    case engine::InvalidLocation: return QStringLiteral("The parameter library's URL cannot be used: ") + engineText;
    default: return kDataEntryError;
    }
}

// The loaded window when it shows this library.
frmDataBase* WindowOf(RecordLibrary& library) {
    frmDataBase* w = LoadedDataBase();
    return w && &w->library() == &library ? w : nullptr;
}

// A table that cannot be opened, as `report` says: said every time when the
// user asked, else only when nothing was said yet in this run.
void ReportLoadFailure(RecordLibrary& library, OpenReport report, QWidget* askedBy, const QString& text) {
    bool& reported = library.DatabaseFailureReported;
    if (report != OpenReport::Always && reported) return;
    reported = true;
    if (report == OpenReport::OncePerRunLater) {
        QMetaObject::invokeMethod(
            qApp, [text] { Say(nullptr, text); }, Qt::QueuedConnection);
        return;
    }
    Say(askedBy, text);
}

// The library's engine errors outside a load, said once the library was
// loaded through here; while the window shows it, the window says them.
void SayEngineErrors(RecordLibrary& library) {
    static const QString kName = QStringLiteral("engineErrors");
    if (library.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return;
    auto* context = new QObject(&library);
    context->setObjectName(kName);
    RecordLibrary* lib = &library;
    QObject::connect(&library.records(), &RecordSet::error, context, [lib](int engineError, const QString& text) {
        if (lib->settingUp() || WindowOf(*lib)) return;
        Say(nullptr, ErrorText(lib->records(), engineError, text));
    });
}

void LoadReporting(RecordLibrary& library, OpenReport report, QWidget* askedBy) {
    const QPointer<QWidget> asked(askedBy);
    const QMetaObject::Connection c = QObject::connect(
        &library.records(), &RecordSet::error, &library, [&library, report, asked](int engineError, const QString& t) {
            if (library.settingUp())
                ReportLoadFailure(library, report, asked.data(), ErrorText(library.records(), engineError, t));
        });
    library.load();
    QObject::disconnect(c);
    SayEngineErrors(library);
}

} // namespace

frmDataBase::frmDataBase(RecordLibrary& library, QWidget* parent, OpenReport report, QWidget* askedBy)
    : QDialog(parent), ui(std::make_unique<Ui::frmDataBase>()), library_(library), report_(report), askedBy_(askedBy) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    Data1 = ui->Data1;
    cmdAdd = ui->cmdAdd;
    cmdDelete = ui->cmdDelete;
    cmdClose = ui->cmdClose;
    cmdRefresh = ui->cmdRefresh;
    lblLibrary = ui->lblLibrary;
    Command1 = ui->Command1;
    RecordLabel = ui->RecordLabel;
    cmdMoveFirst = ui->cmdMoveFirst;
    cmdMoveLast = ui->cmdMoveLast;
    HScroll1 = ui->HScroll1;
    cmdMoveFirst->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    cmdMoveLast->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    // Like a scroll bar's change event: once, when the thumb is let go.
    HScroll1->setTracking(false);
    // The record is also chosen from the keyboard: arrows, Page Up/Down,
    // Home and End on the focused bar.
    HScroll1->setFocusPolicy(Qt::StrongFocus);
    a11y::Name(HScroll1, QStringLiteral("Record"), QStringLiteral("Moves between the records of the table"));
    a11y::ShowFocus(HScroll1);
    Data1->setRecordSet(library_.records());
    BuildFields();

    connect(Data1, &DataControl::Reposition, this, &frmDataBase::Data1_Reposition);
    connect(Data1, &DataControl::Validate, this, &frmDataBase::Data1_Validate);
    connect(Data1, &DataControl::Error, this, &frmDataBase::Data1_Error);
    connect(cmdMoveFirst, &QToolButton::clicked, this, &frmDataBase::cmdMoveFirst_Click);
    connect(cmdMoveLast, &QToolButton::clicked, this, &frmDataBase::cmdMoveLast_Click);
    connect(HScroll1, &QScrollBar::valueChanged, this, &frmDataBase::HScroll1_Change);
    connect(cmdAdd, &QPushButton::clicked, this, &frmDataBase::cmdAdd_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmDataBase::cmdDelete_Click);
    connect(Command1, &QPushButton::clicked, this, &frmDataBase::Command1_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmDataBase::cmdClose_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmDataBase::cmdRefresh_Click);
    // The library's owner (the main window) may go first: the window goes
    // with it, without touching it again.
    connect(&library_, &QObject::destroyed, this, [this] {
        unloaded_ = true;
        if (g_loaded == this) g_loaded = nullptr;
        hide();
        deleteLater();
    });

    SetUp();
}

void frmDataBase::SetUp() {
    // A library loaded already is read again, as a fresh load would, so the
    // window starts on the first record with the names as they now stand.
    if (!library_.loaded() || (report_ == OpenReport::Always && !library_.usable()))
        LoadReporting(library_, report_, askedBy_ ? askedBy_.data() : this);
    else if (library_.usable() && !library_.scanNames()) library_.markUnusable();
    QString shown;
    if (const std::optional<LibraryUrl> url = ParseLibraryUrl(library_.url())) shown = DisplayText(*url);
    lblLibrary->setText(QStringLiteral("Library: ") + shown);
    if (!library_.usable()) return;
    HScroll1->setMaximum(records().recordCount());
    HScroll1->setMinimum(1);
}

void frmDataBase::Retry(QWidget* askedBy) {
    if (usable()) return;
    report_ = OpenReport::Always;
    askedBy_ = askedBy;
    SetUp();
}

frmDataBase::~frmDataBase() {
    // An unloaded window can be destroyed after its successor was registered; the comparison keeps
    // the successor's pointer.
    if (g_loaded == this) g_loaded = nullptr;
}

void frmDataBase::BuildFields() {
    QGridLayout* grids[] = {ui->gridIdentification, ui->gridReceive, ui->gridRequest, ui->gridScaling,
                            ui->gridInterface};
    int rows[5] = {};
    for (const FieldSpec& f : kFieldSpecs) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("txtFields"));
        box->setProperty("Index", f.index);
        // No length limit on the box: a text filled in from code must not be
        // cut short without a word; the table refuses more than 50 characters.
        txtFields[f.index] = box;
        if (f.group == RecordGroup::Hidden) {
            // Never shown, yet in the accessibility tree: named after its column.
            a11y::Name(box, f.setting ? QString::fromLatin1(f.setting->name) : QStringLiteral("ID"));
            box->hide();
            continue;
        }
        box->setMinimumWidth(f.group == RecordGroup::Identification ? 380 : 150);
        auto* label = new QLabel(QString::fromLatin1(f.label), this);
        label->setObjectName(QStringLiteral("lblLabels"));
        label->setProperty("Index", f.index);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(box);
        lblLabels[f.index] = label;
        const int g = static_cast<int>(f.group);
        QGridLayout* grid = grids[g];
        grid->addWidget(label, rows[g], 0);
        grid->addWidget(box, rows[g], 1);
        if (f.unit) {
            auto* unit = new QLabel(QString::fromLatin1(f.unit), this);
            unit->setObjectName(QStringLiteral("lblUnits"));
            unit->setProperty("Index", f.index);
            grid->addWidget(unit, rows[g], 2);
        }
        ++rows[g];
    }
    for (QGridLayout* grid : grids) grid->setColumnStretch(3, 1);
    txtFields[0]->setReadOnly(true);
    // Bound in field order, so field 11 (Options) writes its column and the
    // auxiliary field 18 only shows it.
    for (int i = 0; i < kFields; ++i) Data1->bind(txtFields[i], ColumnOfField(i));
}

QString frmDataBase::RecordText() const {
    const RecordSet& r = library_.records();
    return QStringLiteral("Record: ") + QString::number(r.absolutePosition() + 1) + QStringLiteral(" of ") +
           QString::number(r.recordCount());
}

void frmDataBase::Form_Activate() {
    Command1->setFocus();
    if (!records().isOpen()) {
        library_.markUnusable();
        return;
    }
    RecordLabel->setText(RecordText());
    HScroll1->setValue(records().absolutePosition() + 1);
}

void frmDataBase::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // The event comes for both gaining and losing activation; only a gain counts. After Unload the
    // records are closed, and Form_Activate would mark the window unusable.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !unloaded_) Form_Activate();
}

void frmDataBase::cmdMoveFirst_Click() {
    records().moveFirst();
    // The thumb follows only if the move arrived, so it does not claim record 1 after a move that
    // failed.
    if (records().absolutePosition() == 0) HScroll1->setValue(1);
    Command1->setFocus();
}

void frmDataBase::cmdMoveLast_Click() {
    records().moveLast();
    // Read back from the record set rather than taken from the count, so the thumb shows where the
    // move really ended.
    HScroll1->setValue(records().absolutePosition() + 1);
    Command1->setFocus();
}

// Changes of the thumb's value made by setValue arrive here as well as the user's. Thumb value 5
// means position 4.
void frmDataBase::HScroll1_Change() {
    records().setAbsolutePosition(HScroll1->value() - 1);
    Command1->setFocus();
}

// Runs on the data control's event, and directly from cmdDelete_Click once the table is empty.
void frmDataBase::Data1_Reposition() {
    unsetCursor();
    const QString text = RecordText();
    Data1->setCaption(text);
    RecordLabel->setText(text);
}

void frmDataBase::Data1_Validate(int action) {
    // Other actions are left alone, and with a dot as the local separator nothing needs
    // converting. Boxes 6 and 8 are OutputScale and DisplayScale, the two columns of kind Scale.
    if (action != action::WriteRecord || state().DecimalIsDot) return;
    // Scales reach the table with "." as the decimal separator; a text that
    // is no number stays as typed and the table refuses it.
    for (int i : {6, 8}) {
        if (const std::optional<QString> t = ScaleText(txtFields[i]->text())) txtFields[i]->setText(*t);
    }
}

void frmDataBase::Data1_Error(int engineError, bool* showEngineMessage) {
    if (showEngineMessage) *showEngineMessage = false;
    // A load's failure is said by the load, as its report asks.
    if (library_.settingUp()) return;
    Say(this, ErrorText(records(), engineError, Data1->engineText()));
}

RecordEntries frmDataBase::Entries() const {
    RecordEntries out;
    for (const FieldSpec& f : kFieldSpecs)
        if (f.setting) out[FieldIndex(*f.setting)] = txtFields[f.index]->text();
    return out;
}

void frmDataBase::SetEntries(const RecordEntries& entries) {
    for (const FieldSpec& f : kFieldSpecs)
        if (f.setting) txtFields[f.index]->setText(entries[FieldIndex(*f.setting)]);
}

void frmDataBase::cmdAdd_Click() {
    RecordSet& r = records();
    if (!r.isOpen()) return;
    const std::optional<RecordSet::Bookmark> mark = r.bookmark();
    if (r.findFirst(Column::Name, kNewRecordName)) {
        Say(this, kDuplicateName);
        return;
    }
    if (!r.eof()) return; // the current record's changes were refused; already reported
    if (mark) r.gotoBookmark(*mark);

    // The copy goes through the window's own scratch record.
    const std::optional<ChannelSettings> copy = SettingsOf(Entries());
    if (!copy) {
        Say(this, kDataEntryError, prompt::Icon::Warning);
        return;
    }
    ChannelSettings& c = addScratch_;
    c = *copy;

    if (!r.addNew()) return;
    RecordEntries shown = EntriesOf(c);
    shown[FieldPosition("Name")] = kNewRecordName;
    SetEntries(shown);
    if (!r.update()) {
        // Refused and reported by the error event: nothing half-made stays.
        r.cancelUpdate();
        return;
    }
    r.moveLast();
    HScroll1->setMaximum(r.recordCount());
}

// Steps forward once to learn whether a record follows, then back to delete the original. With
// three records and the second current, it visits the third, returns, deletes and moves on to the
// former third. With the third current, the step reaches the end, so after the delete the new last
// record is shown. A refused delete makes no further move.
void frmDataBase::cmdDelete_Click() {
    if (prompt::prompter().message(this, QStringLiteral("Are You Sure?"), appinfo::Title(), prompt::Icon::None,
                                   prompt::Buttons::YesNo) != prompt::Answer::Yes)
        return;
    RecordSet& r = records();
    if (!r.hasCurrent() && !r.isNewRecord()) return;
    if (!r.moveNext()) return;
    if (r.eof()) {
        r.movePrevious();
        if (r.deleteRecord()) r.moveLast();
    } else {
        r.movePrevious();
        if (r.deleteRecord()) r.moveNext();
    }
    HScroll1->setMaximum(r.recordCount());
    if (!r.hasCurrent()) {
        // The table is now empty: say so rather than show the deleted record.
        Data1_Reposition();
    }
}

void frmDataBase::Command1_Click() {
    const QString ask = QStringLiteral("Enter the Channel Number to Assign this Data Record.");
    WindowPrompts prompts(this);
    const std::optional<QString> answer = AskChannelNumber(
        prompts, {ask, ask, QStringLiteral("Data Record Channel Assignment"), 2, QStringLiteral("Invalid Channel.")});
    if (!answer) return;
    const std::optional<std::int16_t> n = ToWhole16(*answer);
    if (!n || *n < 1 || *n > 16) return;
    if (!device_) return;
    device_->SelectedChannel = *n - 1;
    WriteRecordToChannel(*device_, library_, *n);
}

void frmDataBase::cmdClose_Click() {
    Unload();
    library_.RecordListStale = true;
}

void frmDataBase::cmdRefresh_Click() {
    if (!usable()) {
        Retry(this);
        return;
    }
    if (records().requery()) {
        HScroll1->setMaximum(std::max(records().recordCount(), 1));
        Form_Activate();
    }
}

void frmDataBase::Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    if (g_loaded == this) g_loaded = nullptr;
    library_.unload(); // writes the current record's changes
    library_.RecordListStale = true;
    hide();
    deleteLater();
}

void frmDataBase::closeEvent(QCloseEvent* e) {
    Unload();
    e->accept();
}

// Escape calls reject, which in QDialog merely hides the window; this unloads it as the close
// button does.
void frmDataBase::reject() { cmdClose_Click(); }

// ---------------------------------------------------------------------------

frmDataBase* LoadedDataBase() { return g_loaded.data(); }

RecordLibrary& LoadLibrary(RecordLibrary& library, OpenReport report, QWidget* askedBy) {
    if (!library.loaded()) LoadReporting(library, report, askedBy);
    return library;
}

RecordLibrary& RequestLibrary(RecordLibrary& library, QWidget* askedBy) {
    if (frmDataBase* w = WindowOf(library)) w->Retry(askedBy);
    else if (!library.loaded() || !library.usable()) LoadReporting(library, OpenReport::Always, askedBy);
    return library;
}

void UnloadLibrary(RecordLibrary& library) {
    if (frmDataBase* w = WindowOf(library)) w->Unload();
    else library.unload();
    library.RecordListStale = true;
}

frmDataBase& LoadDataBase(RecordLibrary& library) {
    if (!g_loaded) g_loaded = new frmDataBase(library, nullptr, OpenReport::OncePerRun);
    return *g_loaded;
}

void UnloadDataBase() {
    if (g_loaded) g_loaded->Unload();
}

void ShowDataBase(Device& device, RecordLibrary& library, QWidget* parent) {
    if (!g_loaded) g_loaded = new frmDataBase(library, nullptr, OpenReport::Always, parent);
    else g_loaded->Retry(parent);
    frmDataBase& w = *g_loaded;
    w.setDevice(&device);
    w.show();
    w.raise();
    w.activateWindow();
}

void RetargetDataBase(Device& device) {
    if (frmDataBase* w = LoadedDataBase()) w->setDevice(&device);
}

bool RebuildRecordList(RecordLibrary& library) {
    RecordLibrary& lib = LoadLibrary(library, OpenReport::OncePerRunLater);
    const bool ok = lib.scanNames() && lib.records().moveFirst();
    lib.RecordListStale = false;
    return ok;
}

void WriteRecordToChannel(Device& device, RecordLibrary& library, int ch) {
    RecordLibrary& lib = LoadLibrary(library);
    frmDataBase* w = WindowOf(lib);
    const RecordEntries entries = lib.entries();
    const AssignPlan plan = PlanAssign(entries, TypeToAssignTo(device, ch, entries));
    if (plan.fault != AssignPlan::Fault::None) {
        Say(w, AssignFaultText(plan, entries), prompt::Icon::Warning);
        return;
    }
    // The record holds the name and message as they go, without their
    // blanks; the window's boxes, bound to it, show them.
    if (w) {
        w->txtFields[BoxOf("Name")]->setText(plan.trimmedName);
        w->txtFields[BoxOf("Message")]->setText(plan.trimmedMessage);
    } else {
        lib.records().setField(Column::Name, plan.trimmedName);
        lib.records().setField(Column::Message, plan.trimmedMessage);
    }
    if (!device.backing() && !JournalAllowsWrite(MessageParent(w))) return;
    const int sent = device.sendAssign(ch, plan);
    const int total = static_cast<int>(ChannelFields().size());
    const QString record = QuotedValue(plan.trimmedName);
    emit device.actionDone(
        sent == total ? QStringLiteral("Record %1 written to output %2 (%3 settings)").arg(record).arg(ch).arg(sent)
        : sent == 0
            ? QStringLiteral("Record %1 was not written to output %2: the device is not connected").arg(record).arg(ch)
            : QStringLiteral("Record %1: %2 of %3 settings went to output %4 before the link ended")
                  .arg(record)
                  .arg(sent)
                  .arg(total)
                  .arg(ch));
}

} // namespace vcfg::db
