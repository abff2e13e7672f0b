/*
 * Runs the configurator's main window, a grid of output tiles that shows either the connected
 * device or an open settings file. The device's tile signals are ignored while document_ is set,
 * so the file owns the tiles until CloseDocument repaints them from the device's table. Menu
 * commands go to the session, and a timer drives the session, the live feed and the enabled state
 * of commands. Reconcile brings file and device together once there is both a whole read and a
 * link. The control is made late in the constructor, after the signals are connected and before
 * Form_Load, and is detached before it is destroyed.
 */
#include "form1.h"

#include "ui_Form1.h"

#include "about.h"
#include "configcore/appinfo.h"
#include "configcore/configstate.h"
#include "configcore/parserctl.h"
#include "configcore/profile.h"
#include "configcore/savefile.h"
#include "configcore/settingstransfer.h"
#include "configcore/snapshots.h"
#include "configcore/startup.h"
#include "configports/hotplugmonitor.h"
#include "dataerror.h"
#include "diagnose.h"
#include "importdialog.h"
#include "journalwindow.h"
#include "liveview.h"
#include "newfiledialog.h"
#include "outputicons.h"
#include "outputtile.h"
#include "portdialog.h"
#include "protocolmonitor.h"
#include "readable.h"
#include "startpictures.h"

#include "a11y/a11y.h"
#include "configdb/frmdatabase.h"
#include "configdb/library.h"
#include "configdb/pidtable.h"
#include "configdb/recordset.h"
#include "form2.h"
#include "host/location.h"
#include "prompt/prompt.h"
#include "provisionwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

namespace vcfg {

namespace disp = qz5::disp;

namespace {

// Edge of a tile's picture in pixels. BuildTiles fixes the label around it at 4 more each way, 52
// by 52.
constexpr int kPictureSize = 48;

// Gives nullptr for a type without a picture of its own, which setPictureType takes as "keep the
// one shown". PictureWords compares against the same names, so a change here needs the same change
// there or the tile's description loses its words.
const char* PictureFileOf(int type) {
    switch (type) {
    case 2: return "Squarewave.ico";
    case 4: return "Sinewave.ico";
    case 8: return "NumericDisplay.ico";
    default: return nullptr;
    }
}

// The object name is shared by the boxes of all tiles; the Index property tells them apart. Click
// focus lets a user select and copy the text with the mouse while Tab passes the box by.
QLineEdit* MakeTextBox(QWidget* parent, const char* arrayName, int index) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(QString::fromLatin1(arrayName));
    t->setProperty("Index", index);
    t->setReadOnly(true);
    t->setFrame(false);
    t->setFocusPolicy(Qt::ClickFocus);
    t->setContextMenuPolicy(Qt::NoContextMenu);
    return t;
}

// A hidden widget normally gives up its space in a layout. Retaining it keeps a tile's other parts
// from shifting as texts and pictures come and go.
void KeepPlaceWhenHidden(QWidget* w) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

// A text box's place in its tile's grid until the box is made: the sizes
// the hidden box's own layout item asks for, so the grid lays the tile out
// as it would with the box.
class TextBoxPlace final : public QLayoutItem {
public:
    // A copy of every answer the grid asks of a layout item, so the numbers outlast the box they
    // were measured on.
    struct Sizes {
        QSize hint, minimum, maximum;
        Qt::Orientations expanding;
        QSizePolicy::ControlTypes controls;
    };
    // The widget behind the item must still be alive here, as these calls ask it; nothing refers
    // to it afterwards.
    static Sizes Of(const QLayoutItem& box) {
        return {box.sizeHint(), box.minimumSize(), box.maximumSize(), box.expandingDirections(), box.controlTypes()};
    }
    // Changes only the stored numbers. The grid keeps its own computed sizes, so the caller has to
    // invalidate it, as MeasureTextBoxPlaces does.
    void take(const Sizes& sizes) { sizes_ = sizes; }

    QSize sizeHint() const override { return sizes_.hint; }
    QSize minimumSize() const override { return sizes_.minimum; }
    QSize maximumSize() const override { return sizes_.maximum; }
    Qt::Orientations expandingDirections() const override { return sizes_.expanding; }
    QSizePolicy::ControlTypes controlTypes() const override { return sizes_.controls; }
    // As the hidden box that keeps its place: an empty item would also drop
    // the spacing beside its row.
    bool isEmpty() const override { return false; }
    // There is nothing to move or draw; the rectangle is kept so that geometry() can give back
    // what the grid assigned.
    void setGeometry(const QRect& r) override { geometry_ = r; }
    QRect geometry() const override { return geometry_; }

private:
    // Holds invalid sizes until the first take(), which BuildTiles brings about before it returns.
    Sizes sizes_;
    QRect geometry_;
};

// The cast is unchecked and rests on BuildTiles giving each tile a QGridLayout. A tile with
// another kind of layout would break the text box code.
QGridLayout* GridOf(QWidget* tile) { return static_cast<QGridLayout*>(tile->layout()); }

// Starts from the box's own palette and changes one role, so the text colour PaintFileTile sets
// for a refusal survives a repaint of the background.
void PaintTextBox(QLineEdit* box, const QColor& face) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, face);
    box->setPalette(p);
}

// Shows the start of a long text and the whole of it as a tip.
void SetBoxText(QLineEdit* box, const QString& text) {
    box->setText(text);
    // setText leaves the cursor at the end, which would scroll a long text so that its beginning
    // is out of sight.
    box->setCursorPosition(0);
    // A text of 24 characters gets no tip, one of 25 does. The empty string matters as well: it
    // removes the tip of a longer text shown before.
    box->setToolTip(text.size() > 24 ? text : QString());
}

} // namespace

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
}

// Reports a click on release, and only for the left button inside the box, so a press can still be
// called off by dragging away. The base handler runs first because the accept() below must have
// the last word on the event.
void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        // Taken here: the tile around would open the editor a second time.
        e->accept();
        emit clicked();
    }
}

// Has the signature the constructor calls its factory with. When no control comes back, the text
// left in error is what the constructor shows the user.
std::unique_ptr<host::ControlHandle> Form1::CreateParserControl(std::string* error) {
    return qz5::CreateParserControl(error);
}

// The order of the steps matters. setupUi comes before any use of ui, the live feed before the
// tiles that refer to it, the menus and signal connections before the control that can set them
// off, and the control before Form_Load, which may open the port dialog. If no control can be made
// the window still loads, with control() returning nullptr.
Form1::Form1(ControlFactory factory, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Form1>()),
      pictureFolder_(QString::fromStdString(host::Layout().dataDir.string())) {
    a11y::Install();
    ui->setupUi(this);
    setWindowIcon(QIcon(QPixmap::fromImage(icons::StartImage(icons::Kind::Application, 64))));
    // Runs before lblUnsaved_ is made and so leaves that label out; the second call, once the
    // label exists, colours it.
    PaintStatusLine();
    // Must exist before BuildTiles, where each tile's TrendView takes a reference to it.
    liveFeed_ = new LiveFeed(device_, this);
    BuildTiles();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);

    connect(ui->mnuExit, &QAction::triggered, this, &Form1::mnuExit_Click);
    connect(ui->mnuSetSerialPort, &QAction::triggered, this, &Form1::mnuSetSerialPort_Click);
    connect(ui->mnuConnect, &QAction::triggered, this, &Form1::mnuConnect_Click);
    // Device, Disconnect: under Connect, so the port can be changed without
    // unplugging the adapter.
    mnuDisconnect_ = new QAction(QStringLiteral("&Disconnect"), this);
    mnuDisconnect_->setObjectName(QStringLiteral("mnuDisconnect"));
    // Inserts before the action that follows Connect. With Connect at index 2 that is the action
    // at index 3; with Connect last, value() gives a null pointer and insertAction appends, so
    // both cases end up right under Connect.
    ui->mnuDevice->insertAction(ui->mnuDevice->actions().value(ui->mnuDevice->actions().indexOf(ui->mnuConnect) + 1),
                                mnuDisconnect_);
    connect(mnuDisconnect_, &QAction::triggered, this, &Form1::mnuDisconnect_Click);
    UpdateDisconnect();
    connect(ui->mnuReadCurrentSettings, &QAction::triggered, this, &Form1::ReadSettings);
    connect(ui->mnuRestorePreviouslySavedSettings, &QAction::triggered, this,
            &Form1::mnuRestorePreviouslySavedSettings_Click);
    connect(ui->mnuSaveCurrentSettings, &QAction::triggered, this, &Form1::SaveSettings);
    connect(ui->mnuView, &QAction::triggered, this, &Form1::mnuView_Click);
    connect(ui->mnuAbout, &QAction::triggered, this, &Form1::mnuAbout_Click);
    connect(ui->Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form1::ReadSettings);
    connect(ui->Command3, &QPushButton::clicked, this, &Form1::SaveSettings);
    connect(ui->cmdUninitButton, &QPushButton::clicked, this, &Form1::cmdUninitButton_Click);
    // Diagnose…: at the end of the status line, shown while the session
    // offers it (after a failed Connect); its place is kept, so the status
    // line keeps its height.
    cmdDiagnose_ = new QPushButton(QStringLiteral("Diagnose…"), ui->statusFrame);
    cmdDiagnose_->setObjectName(QStringLiteral("cmdDiagnose"));
    KeepPlaceWhenHidden(cmdDiagnose_);
    cmdDiagnose_->hide();
    lblUnsaved_ = new QLabel(ui->statusFrame);
    lblUnsaved_->setObjectName(QStringLiteral("lblUnsaved"));
    lblUnsaved_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lblUnsaved_->setContentsMargins(12, 0, 0, 0);
    lblUnsaved_->hide();
    ui->statusRow->addWidget(lblUnsaved_);
    PaintStatusLine();
    ui->statusRow->addWidget(cmdDiagnose_);
    connect(cmdDiagnose_, &QPushButton::clicked, this, &Form1::cmdDiagnose_Click);
    // View, Protocol Monitor: a dock over the control's wire tap, made on first use.
    QMenu* view = menuBar()->insertMenu(ui->mnuHelp->menuAction(), new QMenu(QStringLiteral("&View"), this))->menu();
    QAction* monitor = view->addAction(QStringLiteral("&Protocol Monitor"));
    monitor->setObjectName(QStringLiteral("mnuProtocolMonitor"));
    // control() is asked when the action is triggered, not here: parser_ is still empty at this
    // point of the constructor.
    connect(monitor, &QAction::triggered, this, [this] { monitor::ShowProtocolMonitor(this, control()); });
    QAction* liveValues = view->addAction(QStringLiteral("&Live Values"));
    liveValues->setObjectName(QStringLiteral("mnuLiveValues"));
    connect(liveValues, &QAction::triggered, this, &Form1::ShowLiveValues);
    QAction* changeJournal = view->addAction(QStringLiteral("Change &Journal"));
    changeJournal->setObjectName(QStringLiteral("mnuChangeJournal"));
    connect(changeJournal, &QAction::triggered, this, &Form1::ShowChangeJournal);
    // View, High Contrast: the user's choice is kept; without one the
    // desktop's wish holds.
    view->addSeparator();
    QAction* highContrast = view->addAction(QStringLiteral("&High Contrast"));
    highContrast->setObjectName(QStringLiteral("mnuHighContrast"));
    highContrast->setCheckable(true);
    if (const std::optional<bool> chosen = StoredHighContrast()) a11y::SetHighContrast(*chosen);
    else if (a11y::DesktopAsksHighContrast()) a11y::SetHighContrast(true);
    highContrast->setChecked(a11y::HighContrast());
    // Listens to triggered, which comes only from the user's own use of the menu, and not to
    // toggled. The setChecked connected below follows changes from elsewhere; with toggled, each
    // of those would be written to the profile as if the user had chosen it, and the desktop's
    // wish would not be heard again.
    connect(highContrast, &QAction::triggered, this, [](bool on) {
        a11y::SetHighContrast(on);
        profile::WriteString(profile::ConfigFile(), QStringLiteral("View"), QStringLiteral("High Contrast"),
                             on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    connect(&a11y::Notifier::instance(), &a11y::Notifier::highContrastChanged, highContrast, &QAction::setChecked);
    // The desktop's settings portal may answer later, or change its mind:
    // it holds while the user never chose.
    connect(&a11y::Notifier::instance(), &a11y::Notifier::desktopAsked, this, [](bool on) {
        if (!StoredHighContrast()) a11y::SetHighContrast(on);
    });
    // Waits for the event loop, so the watch starts after the constructor is done.
    QTimer::singleShot(0, this, [] { a11y::WatchDesktop(); });
    // Edit, Undo Last Write, after File.
    QMenu* edit = menuBar()->insertMenu(ui->mnuDevice->menuAction(), new QMenu(QStringLiteral("&Edit"), this))->menu();
    edit->setObjectName(QStringLiteral("mnuEdit"));
    QAction* undo = edit->addAction(QStringLiteral("&Undo Last Write"));
    undo->setObjectName(QStringLiteral("mnuUndoLastWrite"));
    connect(undo, &QAction::triggered, this, &Form1::mnuUndoLastWrite_Click);

    // Tools, Provision...: a window of its own, over vantorctl provision.
    QMenu* tools = menuBar()->insertMenu(ui->mnuHelp->menuAction(), new QMenu(QStringLiteral("&Tools"), this))->menu();
    QAction* provision = tools->addAction(QStringLiteral("&Provision..."));
    provision->setObjectName(QStringLiteral("mnuProvision"));
    connect(provision, &QAction::triggered, this, &Form1::ShowProvision);

    // File, Record Live Values...; the status bar says while it records.
    mnuRecordLiveValues_ = new QAction(QStringLiteral("&Record Live Values..."), this);
    mnuRecordLiveValues_->setObjectName(QStringLiteral("mnuRecordLiveValues"));
    connect(mnuRecordLiveValues_, &QAction::triggered, this, &Form1::mnuRecordLiveValues_Click);
    // Added as a normal status bar widget, so a passing message from showAction covers it for as
    // long as the message lasts.
    recordingLabel_ = new QLabel(this);
    recordingLabel_->setObjectName(QStringLiteral("lblRecording"));
    statusBar()->addWidget(recordingLabel_, 1);
    libraryNotice_ = new QLabel(this);
    libraryNotice_->setObjectName(QStringLiteral("lblLibraryNotice"));
    libraryNotice_->hide();
    statusBar()->addWidget(libraryNotice_, 1);
    // The bar starts hidden; UpdateStatusBar shows it while there is a recording, a library notice
    // or a message to read.
    statusBar()->hide();
    session_.setLiveObserver([this](int index, std::int32_t value) { liveFeed_->add(index, value); });
    connect(liveFeed_, &LiveFeed::recordingChanged, this, &Form1::UpdateLiveValues);
    connect(liveFeed_, &LiveFeed::recordingFailed, this, [this](const QString& why) {
        // The path is taken before stopRecording, so the message can name the file whatever
        // stopping does to the recorder. Stopping comes before the message because the timer can
        // go on ticking while the box is open, and a recording still running could fail again
        // behind it.
        const QString path = liveFeed_->recorder().path();
        liveFeed_->stopRecording();
        prompt::prompter().message(this, QStringLiteral("Recording live values to %1 stopped: %2").arg(path, why),
                                   appinfo::Title(), prompt::Icon::Warning);
    });

    // File, New and Open Settings File..., Save and Save As..., at the top.
    auto* create = new QAction(QStringLiteral("&New Settings File..."), this);
    create->setObjectName(QStringLiteral("mnuNewSettingsFile"));
    create->setShortcut(QKeySequence::New);
    connect(create, &QAction::triggered, this, &Form1::mnuNewSettingsFile_Click);
    auto* open = new QAction(QStringLiteral("&Open Settings File..."), this);
    open->setObjectName(QStringLiteral("mnuOpenSettingsFile"));
    open->setShortcut(QKeySequence::Open);
    mnuSaveSettingsFile_ = new QAction(QStringLiteral("&Save"), this);
    mnuSaveSettingsFile_->setObjectName(QStringLiteral("mnuSaveSettingsFile"));
    mnuSaveSettingsFile_->setShortcut(QKeySequence::Save);
    mnuSaveSettingsFileAs_ = new QAction(QStringLiteral("Save &As..."), this);
    mnuSaveSettingsFileAs_->setObjectName(QStringLiteral("mnuSaveSettingsFileAs"));
    mnuSaveSettingsFileAs_->setShortcut(QKeySequence::SaveAs);
    // The actions go in before the menu's present first entry and keep the order of the list. In
    // an empty menu value(0) is null and they are appended.
    QAction* first = ui->mnuFile->actions().value(0);
    ui->mnuFile->insertActions(first, {create, open, mnuSaveSettingsFile_, mnuSaveSettingsFileAs_});
    ui->mnuFile->insertSeparator(first);
    connect(open, &QAction::triggered, this, &Form1::mnuOpenSettingsFile_Click);
    connect(mnuSaveSettingsFile_, &QAction::triggered, this, &Form1::SaveSettingsFile);
    connect(mnuSaveSettingsFileAs_, &QAction::triggered, this, &Form1::mnuSaveSettingsFileAs_Click);

    // File, Export and Import Device Settings, above Exit.
    mnuExportDeviceSettings_ = new QAction(QStringLiteral("&Export Device Settings..."), this);
    mnuExportDeviceSettings_->setObjectName(QStringLiteral("mnuExportDeviceSettings"));
    mnuImportDeviceSettings_ = new QAction(QStringLiteral("&Import Device Settings..."), this);
    mnuImportDeviceSettings_->setObjectName(QStringLiteral("mnuImportDeviceSettings"));
    ui->mnuFile->insertActions(ui->mnuExit, {mnuExportDeviceSettings_, mnuImportDeviceSettings_, mnuRecordLiveValues_});
    ui->mnuFile->insertSeparator(ui->mnuExit);
    connect(mnuExportDeviceSettings_, &QAction::triggered, this, &Form1::mnuExportDeviceSettings_Click);
    connect(mnuImportDeviceSettings_, &QAction::triggered, this, &Form1::mnuImportDeviceSettings_Click);
    UpdateSettingsFileCommands();

    // Filled by position, so the order must match the members of databaseWindows_. The lambdas
    // call shownDevice() when they run, not now, so the editor and the database window open on the
    // settings file while one is open and on the device otherwise.
    databaseWindows_ = {
        [this] { return db::RebuildRecordList(library_); },
        [this](QWidget* parent, const QString& title) { OpenOutputEditor(shownDevice(), library_, parent, title); },
        [this](QWidget* parent) { db::ShowDataBase(shownDevice(), library_, parent); },
        [this] { db::UnloadLibrary(library_); }, db::RetargetDataBase};
    // The session gets a pointer to the flag, not a copy, so it sees each change and library_ must
    // stay where it is. The rebuild goes through databaseWindows_ at call time, so an entry
    // replaced later takes effect.
    session_.setRecordList(&library_.RecordListStale, [this] { return databaseWindows_.rebuildRecordList(); });
    // While a settings file is open the tiles are the file's: what the link
    // reports meanwhile waits in the device's table for the reconcile.
    connect(&device_, &Device::valueStale, this, [this](int output) {
        // valueStale counts outputs from 1, so output 1 blanks tile 0. The tile signals below
        // already carry indexes from 0.
        if (!document_) blankValue(output - 1);
    });
    connect(&device_, &Device::tileName, this, [this](int i, const QString& t) {
        if (!document_) showName(i, t);
    });
    connect(&device_, &Device::tileComments, this, [this](int i, const QString& t) {
        if (!document_) showComments(i, t);
    });
    connect(&device_, &Device::tileValue, this, [this](int i, std::int32_t v) {
        if (!document_) showValue(i, v);
    });
    connect(&device_, &Device::tilePicture, this, [this](int i) {
        if (!document_) showPicture(i);
    });
    connect(&device_, &Device::tilePictureType, this, [this](int i, std::int32_t type) {
        if (!document_) setPictureType(i, type);
    });
    connect(&device_, &Device::tileTextsHidden, this, [this] {
        if (!document_) hideTileTexts();
    });
    connect(&device_, &Device::tilesHidden, this, [this] {
        if (!document_) hideTiles();
    });
    connect(&device_, &Device::tileTextsCleared, this, [this](int i) {
        if (!document_) clearTileTexts(i);
    });
    connect(&device_, &Device::readComplete, this, [this] {
        // Queued, not called: Reconcile opens a modal dialog, which should not run inside the
        // device's signal while the read is still finishing.
        if (document_) QTimer::singleShot(0, this, &Form1::Reconcile);
    });
    connect(&device_, &Device::statusChanged, this, &Form1::showStatus);
    connect(&device_, &Device::portTextChanged, this, &Form1::showPortText);
    connect(&device_, &Device::linkCommandsChanged, this, &Form1::setLinkCommandsEnabled);
    connect(&device_, &Device::dataError, this, &Form1::showDataError);
    connect(&device_, &Device::diagnoseOffered, this, &Form1::offerDiagnose);
    connect(&device_, &Device::unsavedChanged, this, &Form1::showUnsaved);
    connect(&device_, &Device::actionDone, this, &Form1::showAction);
    connect(&device_, &Device::linkChanged, this, &Form1::linkChanged);
    // Once an output has reported a Real field, UpdateLiveValues takes an UpdateRate of 0 in the
    // table as the device's word; before that, 0 may just be an entry not yet filled. Output 3
    // sets entry 2.
    connect(&device_, &Device::settingReported, this, [this](int output, const ChannelField* field) {
        if (output >= 1 && output <= kTiles && field->kind == FieldKind::Real)
            rateKnown_[std::size_t(output - 1)] = true;
    });

    Form_Initialize();

    // The control exists before the window loads: the port dialog of the
    // load already hands it the chosen port.
    std::string error;
    // An empty factory is allowed and ends in the same message as one that fails, with "no control
    // was made" as the reason.
    if (factory) parser_ = factory(&error);
    // A handle without a control inside counts as a failure too. The else branch drops it, so from
    // here on a parser_ that is set means a control that exists, which control() and the
    // destructor rely on without testing again.
    if (parser_ && parser_->control) {
        parser_->control->SetSite(this);
        parser_->control->Advise(&session_);
        device_.setControl(parser_->control.get());
    } else {
        parser_.reset();
        prompt::prompter().message(
            nullptr,
            QStringLiteral("The device link control QZ5Parser could not be loaded:\n%1")
                .arg(QString::fromStdString(error.empty() ? std::string("no control was made") : error)),
            appinfo::Title(), prompt::Icon::Critical);
    }

    Form_Load();
}

// Cuts the ties before the control goes. The timer stops first so no tick reaches the session;
// then the control loses its sink and its site, so that closing the port cannot call back into a
// window being destroyed; and device_ drops its pointer before the control is freed.
Form1::~Form1() {
    Timer1->stop();
    if (parser_) {
        parser_->control->Advise(nullptr);
        parser_->control->SetSite(nullptr);
        device_.setControl(nullptr);
        parser_.reset(); // the control closes its port as it goes
    }
}

// The pointer stays owned by parser_. It is nullptr when the control could not be loaded, so
// callers have to allow for that.
host::Control* Form1::control() const { return parser_ ? parser_->control.get() : nullptr; }

// Makes the picture, label, value box and trend of each tile at once, but only reserves the places
// of the name and comment boxes; MakeTileTextBox puts those in on first use. Tiles fill the grid
// four to a row: index 6 lands in row 1, column 2.
void Form1::BuildTiles() {
    const QPixmap defaultPicture = icons::StartPixmap(icons::Kind::Default, kPictureSize);
    QFont labelFont = font();
    labelFont.setUnderline(true);
    nameFont_ = font();
    nameFont_.setBold(true);
    // Room for any 32-bit value; the sixteen value boxes share one font, so
    // the first one measures for all.
    int valueWidth = -1;
    for (int i = 0; i < kTiles; ++i) {
        auto* tile = new OutputTile(i, ui->tileArea);
        connect(tile, &OutputTile::activated, this, &Form1::Picture1_Click);
        connect(tile, &OutputTile::moveWanted, this, &Form1::MoveTileFocus);
        connect(tile, &OutputTile::focused, this, &Form1::KeepTabOnTile);
        tile->setFrameShape(QFrame::StyledPanel);
        tile->setFrameShadow(QFrame::Raised);
        tile->setMinimumWidth(230);
        auto* g = new QGridLayout(tile);
        g->setContentsMargins(6, 5, 6, 5);
        g->setHorizontalSpacing(8);
        g->setVerticalSpacing(1);

        auto* picture = new PictureBox(tile);
        picture->setObjectName(QStringLiteral("Picture1"));
        picture->setProperty("Index", i);
        picture->setFixedSize(kPictureSize + 4, kPictureSize + 4);
        picture->setPixmap(defaultPicture);
        picture->setToolTip(QStringLiteral("Edit output %1").arg(i + 1));
        connect(picture, &PictureBox::clicked, this, [this, i] { Picture1_Click(i); });

        auto* label = new QLabel(QStringLiteral("Output%1: ").arg(i + 1), tile);
        label->setObjectName(QStringLiteral("Label1"));
        label->setProperty("Index", i);
        label->setFont(labelFont);

        QLineEdit* value = MakeTextBox(tile, "Text3", i);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Measured on the first box only, -1 meaning not measured yet. The sample is the longest
        // 32-bit value, 11 characters with its sign.
        if (valueWidth < 0) valueWidth = value->fontMetrics().horizontalAdvance(QStringLiteral("-2147483648")) + 8;
        value->setMinimumWidth(valueWidth);
        a11y::Name(value, QStringLiteral("Output %1 value").arg(i + 1));

        // The picture spans rows 0 to 3 of column 0. Label and value share row 0, the two texts
        // and the trend each span columns 1 and 2, and only column 2 stretches, so a wider tile
        // gives its extra room to the texts.
        g->addWidget(picture, 0, 0, 4, 1, Qt::AlignVCenter);
        g->addWidget(label, 0, 1);
        g->addWidget(value, 0, 2);
        // The grid owns the two placeholders. They have to sit at the row and column where
        // MakeTileTextBox and MeasureTextBoxPlaces look for them.
        g->addItem(new TextBoxPlace, kNameRow, 1, 1, 2);
        g->addItem(new TextBoxPlace, kCommentRow, 1, 1, 2);
        auto* trend = new TrendView(*liveFeed_, i, tile);
        // Under the texts, as wide as they are: the name keeps its width.
        trend->setFixedHeight(22);
        g->addWidget(trend, 3, 1, 1, 2);
        g->setColumnStretch(2, 1);
        Trend[i] = trend;

        for (QWidget* w : {static_cast<QWidget*>(picture), static_cast<QWidget*>(label), static_cast<QWidget*>(value)})
            KeepPlaceWhenHidden(w);
        // As designed: only the value box is visible (and empty) at first.
        picture->hide();
        label->hide();

        Label1[i] = label;
        Text3[i] = value;
        Picture1[i] = picture;
        Tile[i] = tile;
        ui->tileGrid->addWidget(tile, i / 4, i % 4);
    }
    // Goes over all tiles, so it can run only once the loop has filled Tile. Until then the
    // placeholders have no usable sizes.
    MeasureTextBoxPlaces();
    KeepTabOnTile(0);
}

// Makes the box on first access and returns the same one from then on. Code that merely wants to
// touch boxes already there must use ifMade, which makes none; a loop with [] over all tiles would
// create every box. An index out of range throws from at().
QLineEdit* Form1::TileTextBoxes::operator[](int index) const {
    QLineEdit*& box = boxes_.at(static_cast<std::size_t>(index));
    if (!box) box = form_->MakeTileTextBox(index, row_);
    return box;
}

// Builds a box without putting it in the grid. The real boxes and the prototype that
// MeasureTextBoxPlaces measures both come from here; if they were set up differently, a tile would
// change its layout when its box is made.
QLineEdit* Form1::NewTileTextBox(int index, int row) {
    const bool name = row == kNameRow;
    QLineEdit* box = MakeTextBox(Tile[index], name ? "Text1" : "Text2", index);
    if (name) box->setFont(nameFont_);
    a11y::Name(box, (name ? QStringLiteral("Output %1 name") : QStringLiteral("Output %1 comment")).arg(index + 1));
    // Also needed for measuring: the layout item of a hidden widget reports a size of zero unless
    // the widget keeps its place, and the placeholders would then collapse.
    KeepPlaceWhenHidden(box);
    box->hide();
    return box;
}

// Swaps the placeholder for a real box in the same cell. The box comes back hidden, so showing it
// is up to the caller.
QLineEdit* Form1::MakeTileTextBox(int index, int row) {
    QLineEdit* box = NewTileTextBox(index, row);
    QGridLayout* g = GridOf(Tile[index]);
    // takeAt hands the item over to the caller, hence the delete. It must happen before the box is
    // added, or two items would share the cell and itemAtPosition could find the wrong one.
    delete g->takeAt(g->indexOf(g->itemAtPosition(row, 1)));
    g->addWidget(box, row, 1, 1, 2);
    // Where it would be had it been made with the tile (value, name,
    // comment, trend): in the focus chain and in the order of the tile's
    // children, which a screen reader reads.
    QWidget* after = Text3[index];
    QWidget* before = Trend[index];
    // Either box may be made first. A comment box made alone goes between value and trend; a name
    // box made later goes after the value and before that comment, giving value, name, comment,
    // trend. made() and ifMade are used because [] would create the neighbour from inside this
    // call.
    if (row == kCommentRow && Text1.made(index)) after = Text1.ifMade(index);
    if (row == kNameRow && Text2.made(index)) before = Text2.ifMade(index);
    QWidget::setTabOrder(after, box);
    box->stackUnder(before);
    // The colour is invalid until PaintTextBoxes has run once. A box made earlier than that is
    // coloured by that first run.
    if (textBoxFace_.isValid()) PaintTextBox(box, textBoxFace_);
    return box;
}

// Makes a throwaway box for each of the two text rows, reads what its layout item asks for and
// copies the numbers into every placeholder of that row. Tile 0 serves as parent for the
// measuring, so the box inherits the font and style a real one would have.
void Form1::MeasureTextBoxPlaces() {
    if (!Tile[0]) return; // a change before the tiles are built
    for (const TileTextBoxes* boxes : {&Text1, &Text2}) {
        const std::unique_ptr<QLineEdit> prototype(NewTileTextBox(0, boxes->row_));
        // The QWidgetItem does not own the prototype; the unique_ptr deletes it at the end of the
        // round, by which time the sizes are copied.
        const TextBoxPlace::Sizes sizes = TextBoxPlace::Of(QWidgetItem(prototype.get()));
        for (int i = 0; i < kTiles; ++i) {
            // Where a box has been made the cell holds a widget item, and the cast to TextBoxPlace
            // below would be wrong.
            if (boxes->made(i)) continue;
            QGridLayout* g = GridOf(Tile[i]);
            static_cast<TextBoxPlace*>(g->itemAtPosition(boxes->row_, 1))->take(sizes);
            // Without this the grid would go on using the sizes it computed from the old numbers.
            g->invalidate();
        }
    }
}

// Makes the whole grid a single Tab stop. Tab reaches only this tile, while the others take focus
// by click or through MoveTileFocus. As a tile's focused signal leads here, Tab comes back to the
// tile used last.
void Form1::KeepTabOnTile(int index) {
    for (int i = 0; i < kTiles; ++i) Tile[i]->setFocusPolicy(i == index ? Qt::StrongFocus : Qt::ClickFocus);
}

// Steps from tile to tile without wrapping round. From tile 5 (column 1, row 1) a dx of -1 gives
// tile 4; from tile 3 a dx of 1 gives column 4 and is ignored rather than running on to the next
// row.
void Form1::MoveTileFocus(int index, int dx, int dy) {
    const int column = index % 4 + dx, row = index / 4 + dy;
    if (column < 0 || column > 3 || row < 0 || row >= kTiles / 4) return;
    Tile[row * 4 + column]->setFocus(Qt::TabFocusReason);
}

namespace {
// Takes the tile's PictureFile property. An unset one, as with the default picture, matches
// nothing and gives an empty string, which DescribeTile leaves out.
QString PictureWords(const QVariant& file) {
    const QString f = file.toString();
    if (f == QLatin1String("Squarewave.ico")) return QStringLiteral("square wave output");
    if (f == QLatin1String("Sinewave.ico")) return QStringLiteral("sine wave output");
    if (f == QLatin1String("NumericDisplay.ico")) return QStringLiteral("numeric output");
    return {};
}
// Asks isHidden and not isVisible: the latter is false for every box while the window itself is
// not shown, and all descriptions would come out empty. A box not made yet is a null pointer and
// reads as empty.
QString Shown(const QLineEdit* box) { return box && !box->isHidden() ? box->text() : QString(); }
} // namespace

// Puts into words what the tile shows, for assistive tools. Every method that changes a tile's
// texts, picture or link state has to call it afterwards, or the description falls behind the
// screen. It uses ifMade, so describing a tile makes no boxes.
void Form1::DescribeTile(int index) {
    if (index < 0 || index >= kTiles) return;
    QStringList state;
    if (const QString kind = PictureWords(Picture1[index]->property("PictureFile")); !kind.isEmpty()) state << kind;
    // The first case that applies wins: a hidden picture means nothing was read, then comes the
    // link, then a stale value. A read square wave tile without a link becomes "square wave
    // output, not connected", however old its value is.
    if (Picture1[index]->isHidden()) state << QStringLiteral("not read");
    else if (!linkUp_) state << QStringLiteral("not connected");
    else if (Trend[index]->stale()) state << QStringLiteral("no live value");
    else state << QStringLiteral("live");
    Tile[index]->describe(Shown(Text1.ifMade(index)), Shown(Text3[index]), Shown(Text2.ifMade(index)),
                          state.join(QStringLiteral(", ")));
}

// The background of the tiles' text boxes follows the system's button face
// (a box made later gets the same).
void Form1::PaintTextBoxes() {
    textBoxFace_ = palette().color(QPalette::Button);
    for (int i = 0; i < kTiles; ++i)
        for (QLineEdit* box : {Text1.ifMade(i), Text2.ifMade(i), Text3[i]})
            if (box) PaintTextBox(box, textBoxFace_);
}

// The status line's colours as designed for a light window, made readable
// on a dark one.
void Form1::PaintStatusLine() {
    readable::SetTextColour(ui->Label2, QColor(0x00, 0x80, 0x00));
    readable::SetTextColour(ui->ConnectedLabel, QColor(0xc0, 0x00, 0x00));
    readable::SetTextColour(ui->Label3, QColor(0x00, 0x00, 0xc0));
    if (lblUnsaved_) readable::SetTextColour(lblUnsaved_, QColor(0xa0, 0x50, 0x00));
}

void Form1::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) PaintTextBoxes();
    if (e->type() == QEvent::PaletteChange) PaintStatusLine();
    // The placeholders hold copied sizes and know nothing of a new font or style, so they are
    // measured again; boxes already made answer for themselves.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) MeasureTextBoxPlaces();
    QMainWindow::changeEvent(e);
}

void Form1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    PaintTextBoxes();
    // Only on the first show, so a window the user has moved stays put when it is hidden and shown
    // again. The frame is centred, title bar included, which fits move(): that too takes the
    // frame's corner.
    if (!centred_) {
        centred_ = true;
        if (QScreen* scr = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(scr->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

// Only an exact "1" or "0" counts as a choice. A missing key or any other text gives nullopt, and
// the desktop's wish then holds, both at start and when it changes later.
std::optional<bool> Form1::StoredHighContrast() {
    const QString v =
        profile::ReadString(profile::ConfigFile(), QStringLiteral("View"), QStringLiteral("High Contrast"));
    if (v == QLatin1String("1")) return true;
    if (v == QLatin1String("0")) return false;
    return std::nullopt;
}

void Form1::Form_Initialize() { state().DecimalIsDot = startup::DecimalSeparatorIsDot(); }

// Settles the port first, since the session loads with the number in device_; the dialog gets a
// preset of 1 so it has something to start from.
void Form1::Form_Load() {
    library_.RecordListStale = false;
    if (const std::optional<int> port = startup::StoredPort()) {
        device_.ComPortNumber = *port;
    } else {
        // Nothing usable stored (no file, no key, or a value that is no whole
        // number): start with COM1 chosen and ask.
        device_.ComPortNumber = 1;
        RunPortDialog(this, &device_);
    }
    session_.Load();
    // Started after Load, so the first tick finds the session loaded. While the port dialog above
    // is open there are no ticks.
    Timer1->start(LinkSession::kTickMs);
    // Started from the menu, an installed configurator has no vantor.db in
    // its folder: its library is the user's own, made from the shipped
    // sample the first time; the status bar says so that once.
    const db::LibraryChoice library = db::ConfiguredLibraryChoice();
    if (!library.madeFrom.isEmpty()) {
        // mid() drops the scheme from the library's address: sqlite:/a/b.db is shown as /a/b.db.
        // Both paths go into one arg call, so a percent sign in the first cannot be taken for a
        // place marker.
        libraryNotice_->setText(
            QStringLiteral("Parameter library %1 made from the sample %2")
                .arg(QDir::toNativeSeparators(library.url.mid(QLatin1String("sqlite:").size())),
                     QDir::toNativeSeparators(library.madeFrom)));
        libraryNotice_->show();
        statusBar()->show();
        // The timer is bound to this and dies with the window. UpdateLiveValues ends in
        // UpdateStatusBar, which hides the bar again unless something else still needs it.
        QTimer::singleShot(kLibraryNoticeMs, this, [this] {
            libraryNotice_->hide();
            UpdateLiveValues();
        });
    }
}

// The session is told first because the message box does not return until the user has answered
// it.
void Form1::ShowMessage(const std::u16string& text, const std::u16string& caption) {
    session_.OnControlMessage();
    prompt::prompter().message(this, qz5::ToQString(text), qz5::ToQString(caption));
}

// The session goes first so that the rest of the tick shows the state it has just reached. The
// file status and the commands are looked at on each tick because they depend on session state
// that can change between two signals.
void Form1::Timer1_Timer() {
    session_.Tick();
    if (document_) PaintFileStatus();
    UpdateSettingsFileCommands();
    UpdateDisconnect();
    liveFeed_->tick();
    UpdateLiveValues();
}

// Brings trends, notes, descriptions, the recording command and the status bar up to date. It runs
// on each tick and also directly after a change that should not wait for one, such as a new link
// state or a recording that starts or stops.
void Form1::UpdateLiveValues() {
    const std::int64_t now = liveFeed_->nowMs();
    for (int i = 0; i < kTiles; ++i) {
        // One reading of the clock serves all tiles, so two outputs of the same age are judged
        // alike.
        Trend[i]->refresh(liveFeed_->values().isStale(i, now, device_.ChannelTable[i]));
        // An output the device was told to send no live value for says so
        // rather than leave the trend empty.
        const std::size_t n = static_cast<std::size_t>(i);
        // The first matching case wins: no note on a tile that has shown nothing or while a file
        // is open, then the missing link, then the rate. An UpdateRate of 0 is mentioned only when
        // rateKnown_ says the device reported it.
        Trend[i]->setNote(!shown_[n] || document_ ? QString()
                          : !linkUp_              ? QStringLiteral("not connected")
                          : rateKnown_[n] && device_.ChannelTable[n].UpdateRate == 0
                              ? QStringLiteral("no live value (update rate 0)")
                              : QString());
        // After refresh, because the description reads the trend's stale().
        DescribeTile(i);
    }
    const bool on = liveFeed_->recording();
    // One action both starts and stops. Its text follows the same recording() that
    // mnuRecordLiveValues_Click looks at, so the words tell what the next click will do.
    mnuRecordLiveValues_->setText(on ? QStringLiteral("Stop &Recording Live Values")
                                     : QStringLiteral("&Record Live Values..."));
    UpdateStatusBar();
    if (on)
        recordingLabel_->setText(QStringLiteral("Recording live values to %1 (%2)")
                                     .arg(QFileInfo(liveFeed_->recorder().path()).fileName(),
                                          locale().formattedDataSize(liveFeed_->recorder().size())));
}

void Form1::mnuRecordLiveValues_Click() {
    if (liveFeed_->recording()) {
        liveFeed_->stopRecording();
        return;
    }
    QFileDialog dialog(this, QStringLiteral("Record Live Values"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Recording appends to a file that exists; nothing in it is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters({QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (prompt::prompter().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    StartRecording(dialog.selectedFiles().constFirst());
}

bool Form1::StartRecording(const QString& path) {
    QString why;
    if (liveFeed_->startRecording(path, &why)) return true;
    // Path and reason are filled in by one arg call. In two calls, a path containing %2 would have
    // its own characters replaced by the reason.
    prompt::prompter().message(this, QStringLiteral("Live values cannot be recorded to %1: %2").arg(path, why),
                               appinfo::Title(), prompt::Icon::Warning);
    return false;
}

ProvisionWindow* Form1::ShowProvision() {
    // The window deletes itself on close, so this test relies on provision_ turning null then; the
    // next call makes a new one. ShowLiveValues and ShowChangeJournal work the same way.
    if (!provision_) {
        provision_ = new ProvisionWindow(this);
        provision_->setAttribute(Qt::WA_DeleteOnClose);
    }
    provision_->show();
    provision_->raise();
    return provision_;
}

LiveValuesWindow* Form1::ShowLiveValues() {
    if (!liveValues_) {
        liveValues_ = new LiveValuesWindow(*liveFeed_, this);
        liveValues_->setAttribute(Qt::WA_DeleteOnClose);
    }
    liveValues_->show();
    liveValues_->raise();
    return liveValues_;
}

JournalWindow* Form1::ShowChangeJournal() {
    if (!journalWindow_) {
        // With no journal path set, the default path is shown instead.
        journalWindow_ = new JournalWindow(journal::Path().isEmpty() ? journal::DefaultPath() : journal::Path(), this);
        journalWindow_->setAttribute(Qt::WA_DeleteOnClose);
        connect(journalWindow_, &JournalWindow::undoSession, this, &Form1::UndoSession);
    } else {
        journalWindow_->reload();
    }
    journalWindow_->show();
    journalWindow_->raise();
    return journalWindow_;
}

// An empty id stands for the last write session on the present port; UndoSession looks it up.
void Form1::mnuUndoLastWrite_Click() { UndoSession(QString()); }

// Works out what a write session changed and puts the way back before the user in an ImportDialog;
// nothing is sent from here. A whole read is required because the plan compares the journal with
// what the device holds now. Each obstacle ends the method with a message of its own.
void Form1::UndoSession(const QString& session) {
    auto warn = [this](const QString& text, prompt::Icon icon = prompt::Icon::Warning) {
        prompt::prompter().message(this, text, appinfo::Title(), icon);
    };
    if (!journal::Enabled()) return warn(QStringLiteral("Nothing can be undone: the change journal is off."));
    if (!WholeReadOrRefuse(QStringLiteral("put back"))) return;
    const QString path = journal::Path();
    QString why;
    const auto entries = journal::ReadJournal(path, nullptr, &why);
    if (!entries) return warn(QStringLiteral("The change journal %1 cannot be read: %2").arg(path, why));
    // Journal entries are matched by the port's name, so port 3 looks for "COM3". Both the last
    // session and the plan are limited to it.
    const QString port = QStringLiteral("COM%1").arg(device_.ComPortNumber);
    const QString id = session.isEmpty() ? journal::LastSession(*entries, port) : session;
    // The snapshot holds what the session found; without it (pruned) the
    // journal's values before each put stand in.
    const journal::UndoPlan plan =
        journal::PlanUndo(*entries, port, id, settings::FromControl(device_, device_.Firmware),
                          snapshots::LoadSession(snapshots::FolderBeside(path), id), false);
    if (!plan.error.isEmpty()) return warn(QStringLiteral("Nothing can be undone: %1.").arg(plan.error));
    // An empty plan is not an error: the old values are back already, or a later session changed
    // them again and they are left alone. The message names the latter so the user knows why they
    // stay.
    if (plan.changes.empty()) {
        QString text =
            QStringLiteral("The device already holds what it held before write session %1.").arg(plan.session);
        if (!plan.changedLater.isEmpty())
            text += QStringLiteral("\nChanged again by a later session, left as they are: %1.")
                        .arg(plan.changedLater.join(QStringLiteral(", ")));
        return warn(text, prompt::Icon::Information);
    }
    ImportDialog dialog(session_, QString(), plan.changes, this);
    dialog.setUndo(plan.session, plan.changedLater);
    prompt::prompter().exec(dialog);
    // The dialog may have written to the device and so added to the journal. The pointer is tested
    // after exec because the journal window can be closed in the meantime.
    if (journalWindow_) journalWindow_->reload();
}

// Export needs a whole read; Import also a device that answers.
void Form1::UpdateSettingsFileCommands() {
    mnuSaveSettingsFile_->setEnabled(document_ != nullptr);
    mnuSaveSettingsFileAs_->setEnabled(document_ != nullptr);
    mnuExportDeviceSettings_->setEnabled(session_.readComplete());
    mnuImportDeviceSettings_->setEnabled(session_.readComplete() && device_.LinkEstablished);
}

// One dialog for both directions. An empty result means the user cancelled, and the callers then
// do nothing.
QString Form1::AskSettingsFile(bool save) {
    QFileDialog dialog(this,
                       save ? QStringLiteral("Export Device Settings") : QStringLiteral("Import Device Settings"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Device settings (*.txt *.json)"), QStringLiteral("All files (*)")});
    // The name's ending decides the format on export, so a name typed without one, such as "unit",
    // becomes unit.txt and is written as text.
    if (save) dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (prompt::prompter().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void Form1::mnuExportDeviceSettings_Click() {
    if (const QString path = AskSettingsFile(true); !path.isEmpty()) ExportDeviceSettings(path);
}

void Form1::mnuImportDeviceSettings_Click() {
    if (const QString path = AskSettingsFile(false); !path.isEmpty()) ImportDeviceSettings(path);
}

// Export and Import's comparison stand on the last read: false, after a
// warning, unless it was whole.
bool Form1::WholeReadOrRefuse(const QString& what) {
    if (session_.readComplete()) return true;
    // A read that was tried and failed gives its own reason; otherwise the general words stand in.
    // The caller's word completes the sentence, as in "cannot be exported".
    const QString why = session_.readIncomplete() ? session_.readFailure()
                                                  : QStringLiteral("the device's settings have not been read whole");
    prompt::prompter().message(this, QStringLiteral("The device settings cannot be %1: %2").arg(what, why),
                               appinfo::Title(), prompt::Icon::Warning);
    return false;
}

// Writes the settings as last read, not as the device may hold them by now; it sends no query.
// Returns false after telling the user, so a caller need not report again.
bool Form1::ExportDeviceSettings(const QString& path) {
    if (!WholeReadOrRefuse(QStringLiteral("exported"))) return false;
    const settings::DeviceSettings device = settings::FromControl(device_, device_.Firmware);
    const QString port = QStringLiteral("COM%1").arg(device_.ComPortNumber);
    // The ending is compared without regard to case, so unit.JSON is JSON too and anything else is
    // text. Title, time and port are handed to the text form only.
    const QByteArray bytes =
        path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)
            ? settings::WriteJson(device)
            : settings::WriteText(device, {appinfo::Title(), QDateTime::currentDateTimeUtc(), port});
    QString error;
    if (WriteFileWhole(path, bytes, &error)) {
        // Emits the device's own signal, so the note takes the same way to the status bar as the
        // device's messages, through showAction.
        emit device_.actionDone(QStringLiteral("Device settings exported to %1").arg(QDir::toNativeSeparators(path)));
        return true;
    }
    prompt::prompter().message(this,
                               QStringLiteral("The device settings could not be written to %1:\n%2").arg(path, error),
                               appinfo::Title(), prompt::Icon::Warning);
    return false;
}

// Compares a file with the device and lets the user pick in a dialog. Unlike OpenSettingsFile it
// leaves document_ alone, so the tiles go on showing what they showed before.
void Form1::ImportDeviceSettings(const QString& path) {
    if (!WholeReadOrRefuse(QStringLiteral("imported"))) return;
    const settings::ParseResult file = settings::LoadFile(path);
    if (!file.ok()) {
        prompt::prompter().message(this, file.error->toString(), appinfo::Title(), prompt::Icon::Warning);
        return;
    }
    // The device goes first and the file second, as in Reconcile; swapped, the two sides of each
    // change would trade places.
    std::vector<settings::Change> changes =
        settings::Diff(settings::FromControl(device_, device_.Firmware), file.settings);
    if (changes.empty()) {
        prompt::prompter().message(this, QStringLiteral("The device already holds every setting of %1.").arg(path),
                                   appinfo::Title(), prompt::Icon::Information);
        return;
    }
    ImportDialog dialog(session_, QFileInfo(path).fileName(), std::move(changes), this);
    prompt::prompter().exec(dialog);
}

// ---------------------------------------------------------------------------
// A settings file open for editing

namespace {

QString SettingsFileFilter() { return QStringLiteral("Settings files (*.vantor *.txt *.json)"); }

} // namespace

void Form1::mnuOpenSettingsFile_Click() {
    QFileDialog dialog(this, QStringLiteral("Open Settings File"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({SettingsFileFilter(), QStringLiteral("All files (*)")});
    if (prompt::prompter().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    OpenSettingsFile(dialog.selectedFiles().constFirst());
}

// Closes the present file first, which may ask about unsaved changes and be called off. If the new
// file then cannot be opened, the earlier one is closed already and the window shows the device.
bool Form1::OpenSettingsFile(const QString& path) {
    if (!CloseSettingsFile()) return false;
    auto document = std::make_unique<SettingsDocument>(fileDevice_);
    QString why;
    if (!document->open(path, &why)) {
        prompt::prompter().message(this, why, appinfo::Title(), prompt::Icon::Warning);
        return false;
    }
    document_ = std::move(document);
    // Connected only after open() has succeeded, so loading paints no single tiles; PaintTiles
    // below does them all at once. The signal counts outputs from 1, the tiles from 0.
    connect(document_.get(), &SettingsDocument::outputChanged, this, [this](int output) { PaintFileTile(output - 1); });
    connect(document_.get(), &SettingsDocument::dirtyChanged, this, &QWidget::setWindowModified);
    databaseWindows_.retargetDatabase(fileDevice_);
    // Qt shows [*] as an asterisk while the window is marked as modified and as nothing otherwise.
    // The mark must stay in the title for dirtyChanged to be seen there.
    setWindowTitle(QStringLiteral("%1[*] \u2014 %2").arg(document_->fileName(), appinfo::Title()));
    setWindowModified(false);
    PaintTiles();
    PaintFileStatus();
    UpdateSettingsFileCommands();
    // A device read before the file was opened will send no readComplete for it, so the comparison
    // is started here. Otherwise the signal starts it once a read is whole.
    if (session_.readComplete() && device_.LinkEstablished) QTimer::singleShot(0, this, &Form1::Reconcile);
    return true;
}

// False covers both no open file and a failed write. Callers take it as a reason to stop, which
// keeps unsaved changes in the window.
bool Form1::SaveSettingsFile() {
    if (!document_) return false;
    QString why;
    if (document_->save(&why)) return true;
    prompt::prompter().message(
        this, QStringLiteral("The settings could not be written to %1:\n%2").arg(document_->path(), why),
        appinfo::Title(), prompt::Icon::Warning);
    return false;
}

bool Form1::SaveSettingsFileAs(const QString& path) {
    if (!document_) return false;
    QString why;
    if (document_->saveAs(path, &why)) {
        // The document goes by its new name after saveAs, so the title and the status line, which
        // both show it, are set again.
        setWindowTitle(QStringLiteral("%1[*] \u2014 %2").arg(document_->fileName(), appinfo::Title()));
        PaintFileStatus();
        return true;
    }
    prompt::prompter().message(this, QStringLiteral("The settings could not be written to %1:\n%2").arg(path, why),
                               appinfo::Title(), prompt::Icon::Warning);
    return false;
}

void Form1::mnuSaveSettingsFileAs_Click() {
    if (!document_) return;
    QFileDialog dialog(this, QStringLiteral("Save Settings File As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({SettingsFileFilter(), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(document_->path());
    if (prompt::prompter().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SaveSettingsFileAs(dialog.selectedFiles().constFirst());
}

// Closes the open file before asking anything, so a cancel in one of the dialogs below leaves the
// window on the device.
void Form1::mnuNewSettingsFile_Click() {
    if (!CloseSettingsFile()) return;
    QStringList names;
    db::RecordSet library;
    // A library that will not open leaves the list empty and the dialog still comes up;
    // NewSettingsFile opens the library again and reports the trouble.
    if (library.open(db::ConfiguredLibrary()))
        for (bool more = library.moveFirst(); more && library.hasCurrent(); more = library.moveNext())
            names << library.field(db::Column::Name);
    NewFileDialog dialog(names, this);
    if (prompt::prompter().exec(dialog) != QDialog::Accepted) return;
    std::array<QString, kTiles> records;
    for (int i = 0; i < kTiles; ++i) records[static_cast<std::size_t>(i)] = dialog.recordFor(i + 1);
    QFileDialog save(this, QStringLiteral("Save New Settings File"));
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.setFileMode(QFileDialog::AnyFile);
    save.setNameFilters({SettingsFileFilter(), QStringLiteral("All files (*)")});
    save.setDefaultSuffix(QStringLiteral("txt"));
    if (prompt::prompter().exec(save) != QDialog::Accepted || save.selectedFiles().isEmpty()) return;
    NewSettingsFile(records, save.selectedFiles().constFirst());
}

// Builds the file on a device object of its own, so neither the connected device nor fileDevice_
// is touched while it is made. Writing comes after the loop: a missing record or one that cannot
// be assigned ends the method before the file is written. The finished file is then opened like
// any other.
bool Form1::NewSettingsFile(const std::array<QString, kTiles>& records, const QString& path) {
    if (!CloseSettingsFile()) return false;
    db::RecordSet library;
    const auto fail = [this](const QString& why) {
        prompt::prompter().message(this, QStringLiteral("The new settings file was not made: %1").arg(why),
                                   appinfo::Title(), prompt::Icon::Warning);
        return false;
    };
    if (!library.open(db::ConfiguredLibrary()))
        return fail(QStringLiteral("the parameter library could not be opened"));
    // Every output through the whole-record write's plan, into a file of
    // its own: a record that could not go to a device does not go here.
    Device made;
    auto document = std::make_unique<SettingsDocument>(made);
    for (int output = 1; output <= kTiles; ++output) {
        const QString& name = records[static_cast<std::size_t>(output - 1)];
        // An output for which no record was chosen is passed over.
        if (name.isEmpty()) continue;
        if (!library.findFirst(db::Column::Name, name))
            return fail(QStringLiteral("the library has no record named %1").arg(name));
        RecordEntries entries;
        for (const ChannelField& f : ChannelFields()) entries[FieldIndex(f)] = library.field(db::ColumnOf(f));
        // PlanAssign judges the record as a whole against the type the output would take; one
        // faulty entry rejects it, and the message names the output and the record.
        const AssignPlan plan = PlanAssign(entries, TypeToAssignTo(made, output, entries));
        if (plan.fault != AssignPlan::Fault::None)
            return fail(
                QStringLiteral("output %1, record %2: %3").arg(output).arg(name, AssignFaultText(plan, entries)));
        made.sendAssign(output, plan);
    }
    QString why;
    if (!document->saveAs(path, &why)) return fail(QStringLiteral("%1: %2").arg(path, why));
    document.reset();
    return OpenSettingsFile(path);
}

// True means that no file is open any more, and callers must stop on false. No drops the changes,
// Cancel or a dismissed box keeps the file open, and Yes closes only if the save succeeds.
bool Form1::CloseSettingsFile() {
    if (!document_) return true;
    if (document_->dirty()) {
        switch (prompt::prompter().message(
            this, QStringLiteral("Save the changes to %1 before closing it?").arg(document_->fileName()),
            appinfo::Title(), prompt::Icon::Warning, prompt::Buttons::YesNoCancel)) {
        case prompt::Answer::Yes:
            if (!SaveSettingsFile()) return false;
            break;
        case prompt::Answer::No: break;
        default: return false;
        }
    }
    CloseDocument();
    return true;
}

// Hands the window back to the device without asking, so unsaved changes have to be dealt with
// before. document_ goes first because the painting below tests it to decide whose values to show.
void Form1::CloseDocument() {
    document_.reset();
    fileDevice_.ChannelTable = {};
    databaseWindows_.retargetDatabase(device_);
    setWindowTitle(appinfo::Title());
    setWindowModified(false);
    PaintTiles();
    // Puts back the link text that "Editing..." had replaced. showStatus kept it in linkStatus_
    // all the while.
    showStatus(linkStatus_);
    UpdateSettingsFileCommands();
}

// Does nothing while the link is active, so the link's own text then takes precedence over the
// name of the file.
void Form1::PaintFileStatus() {
    if (!document_ || session_.linkActive()) return;
    ui->ConnectedLabel->setText(QStringLiteral("Editing %1 \u2014 no device").arg(document_->fileName()));
    ui->ConnectedLabel->show();
}

// Shows one output of the open file: its texts, a warning in the value box, a tip with the reasons
// and its picture. It writes only to the window, so it can run again whenever the file or the
// known device type changes.
void Form1::PaintFileTile(int index) {
    if (!document_ || index < 0 || index >= kTiles) return;
    const int output = index + 1;
    namespace c = linkctl::protocol::code;
    const QString missing = QStringLiteral("not in the file");
    const auto text = [&](int code) {
        const auto v = document_->value(output, *FieldOfCode(code));
        return v ? std::get<QString>(*v) : missing;
    };
    Label1[index]->show();
    SetBoxText(Text1[index], text(c::Name));
    SetBoxText(Text2[index], text(c::Comments));
    for (QLineEdit* box : {Text1[index], Text2[index]}) {
        box->show();
        QFont f = box->font();
        // Set either way, so the slant goes when the file gains the value.
        f.setItalic(box->text() == missing);
        box->setFont(f);
    }
    // No live values from a file; the value box flags what a device would refuse.
    const std::optional<std::int32_t> unitType =
        session_.readComplete() ? std::optional<std::int32_t>(device_.ChannelTable[index].OutputType) : std::nullopt;
    // The device's output type is passed along only after a whole read. That is why Reconcile
    // paints the tiles again: refusals may differ once the type is known.
    const QStringList refusals = document_->refusals(output, unitType);
    Text3[index]->show();
    Text3[index]->setText(refusals.isEmpty() ? QString() : QStringLiteral("\u26a0 refused"));
    QPalette p = Text3[index]->palette();
    p.setColor(QPalette::Text, refusals.isEmpty()
                                   ? palette().color(QPalette::Text)
                                   : readable::On(QColor(0xc0, 0x00, 0x00), palette().color(QPalette::Button)));
    Text3[index]->setPalette(p);
    QStringList absent;
    for (const ChannelField& f : ChannelFields())
        if (!document_->value(output, f)) absent << QLatin1String(f.name);
    QStringList tip;
    if (!refusals.isEmpty()) tip << QStringLiteral("A device would refuse:") << refusals;
    // When every setting is missing, one sentence replaces a list of all the field names.
    if (absent.size() == static_cast<qsizetype>(kSettingCount))
        tip << QStringLiteral("Output %1 is not in the file").arg(output);
    else if (!absent.isEmpty()) tip << QStringLiteral("Not in the file: ") + absent.join(QStringLiteral(", "));
    Text3[index]->setToolTip(tip.join(u'\n'));
    // The tip goes on the tile as well, so it also appears beside the small value box.
    Text3[index]->parentWidget()->setToolTip(tip.join(u'\n'));
    // Back to the default first, since setPictureType leaves the picture alone for a type it does
    // not know; the icon of an earlier type would otherwise remain.
    Picture1[index]->setPixmap(icons::StartPixmap(icons::Kind::Default, kPictureSize));
    Picture1[index]->setProperty("PictureFile", QVariant());
    if (const auto type = document_->outputType(output)) setPictureType(index, *type);
    Picture1[index]->show();
}

// Repaints all tiles for whichever side owns them, the file or the device. Used when a file opens
// or closes.
void Form1::PaintTiles() {
    // A tile is disabled only when it shows values of a device that is no longer linked. An open
    // file, a live link or a tile that never showed anything keeps it enabled.
    for (int i = 0; i < kTiles; ++i) Tile[i]->setEnabled(document_ || linkUp_ || !shown_[static_cast<std::size_t>(i)]);
    UpdateLiveValues();
    if (document_) {
        for (int i = 0; i < kTiles; ++i) PaintFileTile(i);
        return;
    }
    // The device's outputs as last reported, or the empty tiles of a window
    // that has read none.
    for (int i = 0; i < kTiles; ++i) {
        // From here on the marks PaintFileTile leaves are taken off: tips, the warning colour,
        // italics and the picture.
        Text3[i]->setToolTip(QString());
        Text3[i]->parentWidget()->setToolTip(QString());
        QPalette p = Text3[i]->palette();
        p.setColor(QPalette::Text, palette().color(QPalette::Text));
        Text3[i]->setPalette(p);
        for (QLineEdit* box : {Text1.ifMade(i), Text2.ifMade(i)}) {
            if (!box) continue;
            QFont f = box->font();
            f.setItalic(false);
            box->setFont(f);
        }
        Picture1[i]->setPixmap(icons::StartPixmap(icons::Kind::Default, kPictureSize));
        Picture1[i]->setProperty("PictureFile", QVariant());
        Text3[i]->setText(QString());
        // Without a whole read the table cannot fill every tile, so the tile goes back to how
        // BuildTiles left it: an empty value box and nothing else.
        if (!session_.readComplete()) {
            Picture1[i]->hide();
            Label1[i]->hide();
            for (QLineEdit* box : {Text1.ifMade(i), Text2.ifMade(i)}) {
                if (!box) continue;
                box->hide();
                box->clear();
            }
            Text3[i]->show();
            continue;
        }
        // While a file was open the device's signals did not reach the tiles, but its table went
        // on filling, so this holds what was reported in the meantime.
        const ChannelSettings& c = device_.ChannelTable[static_cast<std::size_t>(i)];
        showName(i, c.Name);
        showComments(i, c.Comments);
        showPicture(i);
        setPictureType(i, c.OutputType);
        Text3[i]->show();
        // The table's settings carry no live value; the box stays blank until the next one
        // arrives.
        blankValue(i);
    }
}

// Settles the differences between the open file and the device, after which the window goes on
// with the device. Its callers queue it, so the conditions are tested here again: by the time it
// runs the file may be closed or the link lost.
void Form1::Reconcile() {
    if (!document_ || reconciling_ || !session_.readComplete() || !device_.LinkEstablished) return;
    // The dialog below runs an event loop in which another read can complete and ask for a second
    // Reconcile; the flag turns that away. The rollback clears it on every return.
    QScopedValueRollback<bool> hold(reconciling_, true);
    const settings::DeviceSettings unit = settings::FromControl(device_, device_.Firmware);
    std::vector<settings::Change> changes = settings::Diff(unit, document_->settings());
    for (int i = 0; i < kTiles; ++i) PaintFileTile(i); // the unit's output types are known now
    if (!changes.empty()) {
        ImportDialog dialog(session_, document_->fileName(), std::move(changes), this, ImportDialog::Mode::Reconcile);
        prompt::prompter().exec(dialog);
        if (!dialog.applied()) {
            // Neither side changes: the file stays open, without the device.
            session_.Disconnect();
            UpdateDisconnect();
            PaintFileStatus();
            return;
        }
        // Where the user kept the device's value, the file takes it over. If output 3 keeps the
        // device's name, that name goes into the document, which is then saved. An entry without a
        // device value has nothing to take over and is skipped.
        for (const settings::Change& c : dialog.keptFromDevice())
            if (c.device) document_->setValue(c.output, *c.field, *c.device);
        // If the save fails the file stays open with the values taken over, so the user can save
        // it elsewhere.
        if (document_->dirty() && !SaveSettingsFile()) return;
    }
    // File and device agree now: the window goes on with the device.
    CloseDocument();
}
// ---------------------------------------------------------------------------
// Commands

void Form1::mnuConnect_Click() { Connect(LinkSession::kMenuConnectTicks); }
// The button and the menu differ only in the number of ticks they give the session.
void Form1::Command1_Click() { Connect(LinkSession::kButtonConnectTicks); }
void Form1::Connect(int ticks) {
    // udev's notices: an adapter the session waits for is looked at as soon
    // as it is back (the tick's look a second stays for where none come).
    // Only a session that was connected waits for one, so the monitor is
    // made with the first Connect, not at start.
    if (!hotplug_)
        hotplug_ = std::make_unique<ports::HotplugMonitor>([this](const hotplug::Event& e) { session_.OnHotplug(e); });
    session_.Connect(ticks);
    UpdateDisconnect();
}
void Form1::mnuDisconnect_Click() {
    session_.Disconnect();
    UpdateDisconnect();
}
void Form1::UpdateDisconnect() { mnuDisconnect_->setEnabled(session_.linkActive()); }
// The message tells what was asked for, not that it is done; the read goes on after this returns.
void Form1::ReadSettings() {
    session_.ReadSettings();
    emit device_.actionDone(QStringLiteral("Reading every output's settings from the device"));
}
void Form1::SaveSettings() {
    session_.SaveSettings();
    emit device_.actionDone(QStringLiteral("The device stores its settings in its memory; reading them back"));
}
void Form1::mnuRestorePreviouslySavedSettings_Click() {
    session_.RestoreSettings();
    emit device_.actionDone(QStringLiteral("The device goes back to the settings in its memory; they are read next"));
}
void Form1::cmdUninitButton_Click() { session_.UninitializeChannel(); }

void Form1::mnuSetSerialPort_Click() { RunPortDialog(this, &device_); }

// The port is kept as a name: "COM7" loses its first three characters and the doctor runs on 7. A
// name of another form, or an empty one, does nothing. ConnectingOn is asked at the click, as a
// connection may have started since the offer.
void Form1::cmdDiagnose_Click() {
    if (diagnosePort_.startsWith(QLatin1String("COM")))
        RunDoctor(this, ConnectingOn(&device_), diagnosePort_.mid(3).toInt());
}

void Form1::mnuView_Click() { databaseWindows_.showDatabase(this); }

void Form1::mnuAbout_Click() {
    if (!about_) about_ = new frmAbout(this);
    about_->show();
    about_->raise();
    about_->activateWindow();
}

// Asks about the open file here because exitRequested_ makes closeEvent skip its question along
// with the close step.
void Form1::mnuExit_Click() {
    // Unsaved changes of a settings file are not lost without asking.
    if (!CloseSettingsFile()) return;
    // Ends the program at once; the close step (database window, ClosePort)
    // does not run. The control still closes its port when it is destroyed.
    exitRequested_ = true;
    Timer1->stop();
    QCoreApplication::exit(0);
}

// Asks before anything is taken down, so that a cancel leaves the database window and the port as
// they were.
void Form1::closeEvent(QCloseEvent* e) {
    if (!exitRequested_ && !CloseSettingsFile()) {
        e->ignore();
        return;
    }
    if (!exitRequested_) {
        databaseWindows_.unloadDatabase();
        qz5::Call(device_, disp::ClosePort);
    }
    Timer1->stop();
    if (about_) about_->close();
    e->accept();
}

// The editor finds its output through SelectedChannel, so that is set before it opens. It counts
// from 0 while the title counts from 1: tile 2 sets channel 2 and gives the title " 3". The device
// is the file's own while a file is open.
void Form1::Picture1_Click(int index) {
    if (index < 0 || index >= kTiles) return;
    const QString title = QStringLiteral(" ") + QString::number(index + 1);
    shownDevice().SelectedChannel = index;
    databaseWindows_.openEditor(this, title);
}

// ---------------------------------------------------------------------------
// What the session shows

void Form1::setLinkCommandsEnabled(bool established) {
    // The two groups are always opposite: talking to the device needs a link, while connecting or
    // changing the port needs there to be none. Disconnect is not among them; it follows
    // session_.linkActive() in UpdateDisconnect.
    for (QAction* a : {ui->mnuReadCurrentSettings, ui->mnuRestorePreviouslySavedSettings, ui->mnuSaveCurrentSettings})
        a->setEnabled(established);
    for (QPushButton* b : {ui->Command2, ui->Command3, ui->cmdUninitButton}) b->setEnabled(established);
    for (QAction* a : {ui->mnuConnect, ui->mnuSetSerialPort}) a->setEnabled(!established);
    ui->Command1->setEnabled(!established);
}

// The only place that marks a tile as having shown something. linkChanged relies on the mark to
// keep such a tile's last contents on screen, greyed, when the link ends.
void Form1::showName(int index, const QString& name) {
    shown_[static_cast<std::size_t>(index)] = true;
    Label1[index]->show();
    Text1[index]->show();
    SetBoxText(Text1[index], name);
    DescribeTile(index);
}

void Form1::showComments(int index, const QString& comments) {
    Text2[index]->show();
    SetBoxText(Text2[index], comments);
    DescribeTile(index);
}

void Form1::showValue(int index, std::int32_t value) {
    Text3[index]->show();
    Text3[index]->setText(QString::number(value));
    DescribeTile(index);
}

// A tile can be opened once its picture is shown; hideTiles takes that back.
void Form1::showPicture(int index) {
    Picture1[index]->show();
    Tile[index]->setOpenable(true);
    DescribeTile(index);
}

void Form1::setPictureType(int index, std::int32_t type) {
    const char* file = PictureFileOf(type);
    if (!file) return; // any other type keeps the picture it has
    const QString path = pictureFolder_ + QLatin1Char('/') + QLatin1String(file);
    const QIcon icon(path);
    // A missing or unreadable file leaves the tile's picture as it was.
    if (!QFile::exists(path) || icon.availableSizes().isEmpty()) return;
    const QPixmap pm = icon.pixmap(QSize(kPictureSize, kPictureSize));
    if (pm.isNull()) return;
    Picture1[index]->setPixmap(pm);
    // Set only together with the picture, so the words PictureWords finds for it match what is on
    // screen.
    Picture1[index]->setProperty("PictureFile", QString::fromLatin1(file));
    DescribeTile(index);
}

// Only hides; the texts stay in their boxes, so linkChanged can show them again. clearTileTexts is
// the one that empties them.
void Form1::hideTileTexts() {
    for (int i = 0; i < kTiles; ++i) {
        for (QWidget* w : {Text1.ifMade(i), Text2.ifMade(i), Text3[i]})
            if (w) w->hide();
        DescribeTile(i);
    }
}

void Form1::hideTiles() {
    hideTileTexts();
    for (int i = 0; i < kTiles; ++i) {
        Picture1[i]->hide();
        Label1[i]->hide();
        Tile[i]->setOpenable(false);
        DescribeTile(i);
    }
}

void Form1::linkChanged(bool established) {
    // Set before anything else, as UpdateLiveValues below and DescribeTile choose their words by
    // it.
    linkUp_ = established;
    for (int i = 0; i < kTiles; ++i) {
        // A settings file's tiles do not depend on the link.
        Tile[i]->setEnabled(established || document_);
        if (established || !shown_[i] || document_) continue;
        // The link ended: what the tile last showed stays, greyed, and its
        // trend says it is not connected, instead of an empty frame.
        for (QWidget* w :
             {static_cast<QWidget*>(Picture1[i]), static_cast<QWidget*>(Label1[i]), static_cast<QWidget*>(Text1[i]),
              static_cast<QWidget*>(Text2[i]), static_cast<QWidget*>(Text3[i])})
            w->show();
    }
    UpdateLiveValues();
}

void Form1::clearTileTexts(int index) {
    for (QLineEdit* box : {Text1.ifMade(index), Text2.ifMade(index), Text3[index]})
        if (box) box->clear();
    DescribeTile(index);
}

// Takes any index because it is called with an output number less one: an output of 0 gives -1 and
// is ignored.
void Form1::blankValue(int index) {
    if (index < 0 || index >= kTiles) return;
    Text3[index]->setText(QStringLiteral(" "));
    DescribeTile(index);
}

// Each link text is kept, even one that is covered at once. PaintFileStatus runs last, so with a
// file open and no active link the file's line wins, and CloseDocument can bring the kept text
// back.
void Form1::showStatus(const QString& text) {
    linkStatus_ = text;
    ui->ConnectedLabel->setText(text);
    ui->ConnectedLabel->show();
    PaintFileStatus();
}

void Form1::showPortText(const QString& text) { ui->Label3->setText(text); }

// A count of 1 reads "1 setting", 3 reads "3 settings", and 0 hides the label.
void Form1::showUnsaved(int count) {
    lblUnsaved_->setText(QStringLiteral("%1 unsaved on the device (Save Config stores them)")
                             .arg(count == 1 ? QStringLiteral("1 setting") : QStringLiteral("%1 settings").arg(count)));
    lblUnsaved_->setToolTip(QStringLiteral("Sent to the device's working settings since the last Save Config; a "
                                           "restore or a power cycle of the device loses them"));
    lblUnsaved_->setVisible(count > 0);
}

// The message ends by itself after its time. Nothing here waits for that: the next tick comes to
// UpdateStatusBar, which then hides the empty bar.
void Form1::showAction(const QString& text) {
    statusBar()->showMessage(text, kActionMessageMs);
    UpdateStatusBar();
}

// Asks isHidden of the notice, not isVisible: inside a hidden bar the notice is never visible, so
// the bar could not come back on its account.
void Form1::UpdateStatusBar() {
    statusBar()->setVisible(liveFeed_->recording() || !libraryNotice_->isHidden() ||
                            !statusBar()->currentMessage().isEmpty());
}

// An empty port withdraws the offer: tip and button go, and the emptied name keeps
// cmdDiagnose_Click from acting on an old one.
void Form1::offerDiagnose(const QString& port) {
    diagnosePort_ = port;
    cmdDiagnose_->setToolTip(port.isEmpty() ? QString()
                                            : QStringLiteral("Why %1 would not open, and what to do").arg(port));
    cmdDiagnose_->setVisible(!port.isEmpty());
}

void Form1::showDataError(const QString& sentCaption, const QString& sentValue, const QString& retainedCaption,
                          const QString& retainedValue) {
    vcfg::ShowDataError(this, sentCaption, sentValue, retainedCaption, retainedValue);
}

std::optional<QString> Form1::input(const QString& text, const QString& caption, const QString& defaultText) {
    return prompt::prompter().input(this, text, caption, defaultText);
}

void Form1::warning(const QString& text, const QString& caption) {
    prompt::prompter().message(this, text, caption, prompt::Icon::Warning);
}

} // namespace vcfg
