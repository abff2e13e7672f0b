#include "form1.h"

#include "ui_Form1.h"

#include "about.h"
#include "appinfo.h"
#include "configstate.h"
#include "dataerror.h"
#include "echocheck.h"
#include "outputicons.h"
#include "parserctl.h"
#include "portdialog.h"
#include "protocolmonitor.h"
#include "profile.h"
#include "readable.h"
#include "startup.h"

#include "host/location.h"

#ifdef VANTOR_HAVE_NUMERIC
#include "configdb/numeric.h"
#endif

#include "prompt/prompt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <exception>

namespace vcfg {

namespace disp = qz5::disp;
namespace ev = qz5::ev;

namespace {

constexpr int kPictureSize = 48;

std::optional<std::int32_t> ToLong(const host::Variant& v) {
    auto c = v.convertTo(host::VarType::I4);
    if (!c) return std::nullopt;
    return c->toI4();
}
std::optional<float> ToReal(const host::Variant& v) {
    auto c = v.convertTo(host::VarType::R4);
    if (!c) return std::nullopt;
    return c->toR4();
}
std::optional<QString> ToText(const host::Variant& v) {
    if (v.type() != host::VarType::Text) return std::nullopt;
    return qz5::ToQString(v.toText());
}

// Takes one count for a checking echo; false when no check is due.
bool ConsumeEcho() {
    State& s = state();
    if (s.PendingEchoCount <= 0) return false;
    --s.PendingEchoCount;
    return true;
}

// The whole-number settings that are checked against SentSettings.
struct WholeField {
    host::DispId event;
    std::int32_t ChannelSettings::*field;
    const char* sentCaption;
    const char* retainedCaption;
    bool setsArrived;
};
constexpr WholeField kWholeFields[] = {
    {ev::SourceChannel, &ChannelSettings::SourceChannel, "Invalid SourceChannel Sent:", "Retained SourceChannel:", false},
    {ev::Index, &ChannelSettings::Index, "Invalid Index Sent:", "Retained Index:", false},
    {ev::Length, &ChannelSettings::Length, "Invalid Length Sent:", "Retained Length:", false},
    {ev::StorageType, &ChannelSettings::StorageType, "Invalid StorageType Sent:", "Retained StorageType:", false},
    {ev::OutputOffset, &ChannelSettings::OutputOffset, "Invalid OutputOffset Sent:", "Retained OutputOffset:", true},
    {ev::DisplayOffset, &ChannelSettings::DisplayOffset, "Invalid Display Offset Sent:", "", false},
    {ev::Options, &ChannelSettings::Options, "Invalid Options Sent:", "Retained Options:", false},
    {ev::OutputMode, &ChannelSettings::OutputMode, "Invalid OutputMode Sent:", "Retained OutputMode:", false},
    {ev::AuxValue, &ChannelSettings::AuxValue, "Invalid AuxValue Sent:", "Retained AuxValue:", false},
    {ev::Timeout, &ChannelSettings::Timeout, "Invalid Timeout Sent:", "Retained Timeout:", false},
    {ev::DefaultValue, &ChannelSettings::DefaultValue, "Invalid DefaultValue Sent:", "Retained DefaultValue:", false},
};

const WholeField* WholeFieldOf(host::DispId id) {
    for (const WholeField& f : kWholeFields)
        if (f.event == id) return &f;
    return nullptr;
}

const char* PictureFileOf(int type) {
    switch (type) {
    case 2: return "Squarewave.ico";
    case 4: return "Sinewave.ico";
    case 8: return "NumericDisplay.ico";
    default: return nullptr;
    }
}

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

void KeepPlaceWhenHidden(QWidget* w) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

// Shows the start of a long text and the whole of it as a tip.
void SetBoxText(QLineEdit* box, const QString& text) {
    box->setText(text);
    box->setCursorPosition(0);
    box->setToolTip(text.size() > 24 ? text : QString());
}

} // namespace

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
    QLabel::mouseReleaseEvent(e);
}

std::unique_ptr<host::ControlHandle> Form1::CreateParserControl(std::string* error) {
    return host::CreateControl((host::Layout().moduleDir / "QZ5Parser.so").string(), error);
}

Form1::Form1(ControlFactory factory, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Form1>()),
      pictureFolder_(QString::fromStdString(host::Layout().dataDir.string())) {
    ui->setupUi(this);
    setWindowIcon(QIcon(QPixmap::fromImage(icons::Draw(icons::Kind::Application, 64))));
    PaintStatusLine();
    BuildTiles();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);

    connect(ui->mnuExit, &QAction::triggered, this, &Form1::mnuExit_Click);
    connect(ui->mnuSetSerialPort, &QAction::triggered, this, &Form1::mnuSetSerialPort_Click);
    connect(ui->mnuConnect, &QAction::triggered, this, &Form1::mnuConnect_Click);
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
    // View, Protocol Monitor: a dock over the control's wire tap, made on first use.
    QAction* monitor = menuBar()->insertMenu(ui->mnuHelp->menuAction(), new QMenu(QStringLiteral("&View"), this))
                           ->menu()->addAction(QStringLiteral("&Protocol Monitor"));
    monitor->setObjectName(QStringLiteral("mnuProtocolMonitor"));
    connect(monitor, &QAction::triggered, this, [this] { monitor::ShowProtocolMonitor(this, control()); });

    Form_Initialize();

    // The control exists before the window loads: the port dialog of the
    // load already hands it the chosen port.
    std::string error;
    if (factory) parser_ = factory(&error);
    if (parser_ && parser_->control) {
        parser_->control->SetSite(this);
        parser_->control->Advise(this);
        state().QZ5Parser1 = parser_->control.get();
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

Form1::~Form1() {
    Timer1->stop();
    if (parser_) {
        parser_->control->Advise(nullptr);
        parser_->control->SetSite(nullptr);
        if (state().QZ5Parser1 == parser_->control.get()) state().QZ5Parser1 = nullptr;
        parser_.reset(); // the control closes its port as it goes
    }
}

host::Control* Form1::control() const { return parser_ ? parser_->control.get() : nullptr; }

void Form1::BuildTiles() {
    const QPixmap defaultPicture = icons::Pixmap(icons::Kind::Default, kPictureSize);
    QFont labelFont = font();
    labelFont.setUnderline(true);
    QFont nameFont = font();
    nameFont.setBold(true);
    for (int i = 0; i < kTiles; ++i) {
        auto* tile = new QFrame(ui->tileArea);
        tile->setObjectName(QStringLiteral("Tile%1").arg(i + 1));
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
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-2147483648")) + 8);
        QLineEdit* name = MakeTextBox(tile, "Text1", i);
        name->setFont(nameFont);
        QLineEdit* comment = MakeTextBox(tile, "Text2", i);

        g->addWidget(picture, 0, 0, 3, 1, Qt::AlignVCenter);
        g->addWidget(label, 0, 1);
        g->addWidget(value, 0, 2);
        g->addWidget(name, 1, 1, 1, 2);
        g->addWidget(comment, 2, 1, 1, 2);
        g->setColumnStretch(2, 1);

        for (QWidget* w : {static_cast<QWidget*>(picture), static_cast<QWidget*>(label),
                           static_cast<QWidget*>(value), static_cast<QWidget*>(name),
                           static_cast<QWidget*>(comment)})
            KeepPlaceWhenHidden(w);
        // As designed: only the value box is visible (and empty) at first.
        picture->hide();
        label->hide();
        name->hide();
        comment->hide();

        Label1[i] = label;
        Text1[i] = name;
        Text2[i] = comment;
        Text3[i] = value;
        Picture1[i] = picture;
        ui->tileGrid->addWidget(tile, i / 4, i % 4);
    }
}

// The background of the 48 text boxes follows the system's button face.
void Form1::PaintTextBoxes() {
    const QColor face = palette().color(QPalette::Button);
    for (int i = 0; i < kTiles; ++i) {
        for (QLineEdit* box : {Text1[i], Text2[i], Text3[i]}) {
            QPalette p = box->palette();
            p.setColor(QPalette::Base, face);
            box->setPalette(p);
        }
    }
}

// The status line's colours as designed for a light window, made readable
// on a dark one.
void Form1::PaintStatusLine() {
    readable::SetTextColour(ui->Label2, QColor(0x00, 0x80, 0x00));
    readable::SetTextColour(ui->ConnectedLabel, QColor(0xc0, 0x00, 0x00));
    readable::SetTextColour(ui->Label3, QColor(0x00, 0x00, 0xc0));
}

void Form1::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) PaintTextBoxes();
    if (e->type() == QEvent::PaletteChange) PaintStatusLine();
    QMainWindow::changeEvent(e);
}

void Form1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    PaintTextBoxes();
    if (!centred_) {
        centred_ = true;
        if (QScreen* scr = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(scr->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

void Form1::Form_Initialize() { state().DecimalIsDot = startup::DecimalSeparatorIsDot(); }

void Form1::Form_Load() {
    State& s = state();
    s.RecordListStale = false;

    const QString stored =
        profile::ReadString(profile::ConfigFile(), startup::kSection, startup::kKey, {}, 49);
    const std::optional<int> port = startup::ParseStoredPort(stored);
    if (!port) {
        // Nothing usable stored (no file, no key, or a value that is no whole
        // number): start with COM1 chosen and ask.
        s.ComPortNumber = 1;
        RunPortDialog(this);
    } else {
        s.ComPortNumber = *port;
    }

    s.DeviceConnected = false;
    s.ReadRequested = false;
    s.TickCount = 0;
    s.LinkEstablished = false;
    s.RestorePending = false;
    ui->ConnectedLabel->setText(QStringLiteral("Not Connected"));
    ui->Label3->setText(QString());
    ui->mnuReadCurrentSettings->setEnabled(false);
    ui->mnuRestorePreviouslySavedSettings->setEnabled(false);
    ui->mnuSaveCurrentSettings->setEnabled(false);
    ui->mnuConnect->setEnabled(true);
    ui->mnuSetSerialPort->setEnabled(true);
    ui->Command1->setEnabled(true);
    ui->Command2->setEnabled(false);
    ui->Command3->setEnabled(false);
    ui->cmdUninitButton->setEnabled(false);
    s.ConnectCountdown = 0;
    s.PingRetries = 3;
    Timer1->start(100);
}

void Form1::ShowMessage(const std::u16string& text, const std::u16string& caption) {
    prompt::prompter().message(this, qz5::ToQString(text), qz5::ToQString(caption));
}

// ---------------------------------------------------------------------------
// Timer1

void Form1::Timer1_Timer() {
    // A modal box opened inside a tick runs its own event loop; the ticks
    // that fall due meanwhile are held back so the steps of one tick keep
    // their order.
    if (inTick_) return;
    QScopedValueRollback<bool> busy(inTick_, true);
    State& s = state();

    bool ok = true;
    if (s.RecordListStale) {
        bool rebuilt = true;
        if (const RecordListHook& rebuild = recordListHook()) {
            try {
                rebuilt = rebuild();
            } catch (const std::exception&) {
                rebuilt = false;
            }
        }
        // Cleared after a failed rebuild too: a table that cannot be read
        // must not hold up parsing and pinging on every later tick.
        s.RecordListStale = false;
        ok = rebuilt;
    }
    if (ok && s.DeviceConnected) ok = qz5::Call(disp::ParseCommands);
    if (ok) {
        ++s.TickCount;
        if (!s.LinkEstablished && s.DeviceConnected) {
            ok = qz5::Call(disp::PingIt);
            if (ok) {
                if (s.ConnectCountdown > 0) {
                    --s.ConnectCountdown;
                    if (s.ConnectCountdown == 0) {
                        prompt::prompter().message(this, QStringLiteral("Unable to Connect With Selected COM Port."),
                                                   appinfo::Title(), prompt::Icon::Warning);
                        ui->ConnectedLabel->setText(QStringLiteral("Unable to Connect With Selected COM Port"));
                        ui->ConnectedLabel->show();
                    }
                }
                return;
            }
        }
    }
    // Keep-alive step; also where a failed step of the tick goes on.
    if (s.TickCount < 10) return;
    s.TickCount = 0;
    if (!s.DeviceConnected) return;
    if (s.PingRetries > 0) {
        qz5::Call(disp::PingIt);
        --s.PingRetries;
        return;
    }
    s.DeviceConnected = false;
    DisconnectedReset(QStringLiteral("Disconnected by Software Timeout"));
}

// ---------------------------------------------------------------------------
// Commands

void Form1::StartConnect(std::int16_t countdown) {
    State& s = state();
    qz5::Call(disp::SetSerialPortNumber, {host::Variant(std::int32_t(s.ComPortNumber))});
    qz5::Call(disp::Connect);
    s.ConnectCountdown = countdown;
}

void Form1::mnuConnect_Click() { StartConnect(50); }
void Form1::Command1_Click() { StartConnect(10); }

void Form1::HideTileTexts() {
    for (int i = 0; i < kTiles; ++i) {
        Text1[i]->hide();
        Text2[i]->hide();
        Text3[i]->hide();
    }
}

void Form1::ReadSettings() {
    HideTileTexts();
    qz5::Call(disp::ReadCurrentSettings);
    state().ReadRequested = true;
}

void Form1::SaveSettings() {
    HideTileTexts();
    qz5::Call(disp::SaveCurrentSettings);
    qz5::Call(disp::ReadCurrentSettings);
}

void Form1::mnuRestorePreviouslySavedSettings_Click() {
    HideTileTexts();
    qz5::Call(disp::RestoreSavedSettings);
    state().RestorePending = true;
}

void Form1::mnuSetSerialPort_Click() { RunPortDialog(this); }

void Form1::mnuView_Click() {
    if (const DatabaseViewHook& view = databaseViewHook()) view(this);
}

void Form1::mnuAbout_Click() {
    if (!about_) about_ = new frmAbout(this);
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void Form1::mnuExit_Click() {
    // Ends the program at once; the close step (database window, ClosePort)
    // does not run. The control still closes its port when it is destroyed.
    exitRequested_ = true;
    Timer1->stop();
    QCoreApplication::exit(0);
}

void Form1::closeEvent(QCloseEvent* e) {
    if (!exitRequested_) {
        if (const DatabaseUnloadHook& unload = databaseUnloadHook()) unload();
        qz5::Call(disp::ClosePort);
    }
    Timer1->stop();
    if (about_) about_->close();
    e->accept();
}

void Form1::Picture1_Click(int index) {
    if (index < 0 || index >= kTiles) return;
    const QString title = QStringLiteral(" ") + QString::number(index + 1);
    state().SelectedChannel = index;
    if (const OutputEditorHook& open = outputEditorHook()) {
        open(this, title);
        return;
    }
    // Until the editor is part of the build: an empty window with its title.
    QDialog placeholder(this);
    placeholder.setObjectName(QStringLiteral("Form2"));
    placeholder.setWindowTitle(title);
    placeholder.resize(420, 260);
    prompt::prompter().exec(placeholder);
}

// ---------------------------------------------------------------------------
// Channel uninitialization

namespace {
// The whole-number value of an answer the way the input is judged: blanks
// around it allowed, any decimal number in the user's format accepted,
// rounded half to even. nullopt when the answer is no number.
std::optional<long long> NumericAnswer(const QString& answer) {
#ifdef VANTOR_HAVE_NUMERIC
    const std::optional<double> d = ReadNumber(answer);
    if (!d) return std::nullopt;
    return static_cast<long long>(RoundHalfEven(*d));
#else
    const QString t = answer.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double d = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return static_cast<long long>(std::nearbyint(d));
#endif
}
} // namespace

void Form1::ClearTileTexts(int index) {
    Text1[index]->clear();
    Text2[index]->clear();
    Text3[index]->clear();
}

void Form1::cmdUninitButton_Click() {
    const QString caption = QStringLiteral("Channel Uninitialization");
    const QString ask = QStringLiteral("Enter the Channel Number to Uninitialize.\r\n\r\n"
                                       "Enter 0 to Unitialize ALL channels.");
    const QString warning = ask + QStringLiteral("\r\n\r\nWarning! Entering zero clears all Channel settings from NVRAM.");
    prompt::Prompter& p = prompt::prompter();

    QString answer = p.input(this, warning, caption, QStringLiteral("1")).value_or(QString());
    if (answer.isEmpty()) return;
    int attempts = 1;
    while (!NumericAnswer(answer) || answer.size() > 2) {
        answer = p.input(this, ask, caption, QStringLiteral("1")).value_or(QString());
        if (answer.isEmpty()) return;
        ++attempts;
        if (attempts > 3) {
            p.message(this, QStringLiteral("User Entered an Invalid response."), QStringLiteral("Invalid Input."),
                      prompt::Icon::Warning);
            return;
        }
    }
    const long long value = *NumericAnswer(answer);
    if (value < 0) return;
    if (answer == QStringLiteral("0")) {
        for (int n = 1; n <= kTiles; ++n) {
            qz5::PutLong(disp::SourceChannel, n, 0);
            ClearTileTexts(n - 1);
        }
        qz5::Call(disp::SaveCurrentSettings);
        qz5::Call(disp::RestoreSavedSettings);
        return;
    }
    if (value >= 1 && value <= kTiles) {
        qz5::PutLong(disp::SourceChannel, static_cast<int>(value), 0);
        ClearTileTexts(static_cast<int>(value) - 1);
        qz5::Call(disp::ReadCurrentSettings);
    }
}

// ---------------------------------------------------------------------------
// Control events

void Form1::OnEvent(host::DispId id, std::span<const host::Variant> params) {
    State& s = state();
    switch (id) {
    case ev::FirmwareRevision: {
        const std::optional<QString> text = params.empty() ? std::optional<QString>(QString()) : ToText(params[0]);
        OnFirmwareRevision(text.value_or(QString()));
        return;
    }
    case ev::Disconnect:
        s.DeviceConnected = false;
        DisconnectedReset(QStringLiteral("Disconnected by OCX"));
        return;
    case ev::Connect:
        s.DeviceConnected = true;
        return;
    case ev::Channel:
        return;
    default:
        break;
    }

    // Every other event carries (value, channel); channels outside 1..16
    // have no tile and no table entry and are ignored.
    if (params.size() < 2) return;
    const std::optional<std::int32_t> channel = ToLong(params[1]);
    if (!channel || *channel < 1 || *channel > kTiles) return;
    const int i = *channel - 1;
    ChannelSettings& entry = s.ChannelTable[i];
    const host::Variant& v = params[0];

    switch (id) {
    case ev::Name: {
        const QString name = ToText(v).value_or(QString());
        Label1[i]->show();
        Text1[i]->show();
        SetBoxText(Text1[i], name);
        entry.Name = name;
        s.SettingsArrived = true;
        return;
    }
    case ev::Comments: {
        const QString comments = ToText(v).value_or(QString());
        Text2[i]->show();
        SetBoxText(Text2[i], comments);
        entry.Comments = comments;
        s.SettingsArrived = true;
        return;
    }
    case ev::Value: {
        if (!s.ReadRequested) return;
        const std::int32_t value = ToLong(v).value_or(0);
        Text3[i]->show();
        Text3[i]->setText(QString::number(value));
        entry.Value = value;
        return;
    }
    case ev::OutputType: {
        const std::int32_t type = ToLong(v).value_or(0);
        Picture1[i]->show();
        if (type == entry.OutputType) return;
        entry.OutputType = type;
        LoadTypePicture(i, type);
        return;
    }
    case ev::Message:
    case ev::Filter:
        OnText(id, i, ToText(v).value_or(QString()));
        return;
    case ev::OutputScale:
    case ev::DisplayScale:
        OnScale(id, i, ToText(v).value_or(QString()));
        return;
    case ev::UpdateRate:
        OnUpdateRate(i, ToReal(v).value_or(0.0f));
        return;
    default:
        if (WholeFieldOf(id)) OnWhole(id, i, ToLong(v).value_or(0));
        return;
    }
}

bool Form1::LoadTypePicture(int index, int type) {
    const char* file = PictureFileOf(type);
    if (!file) return false; // any other type keeps the picture it has
    const QString path = pictureFolder_ + QLatin1Char('/') + QLatin1String(file);
    const QIcon icon(path);
    // A missing or unreadable file leaves the tile's picture as it was.
    if (!QFile::exists(path) || icon.availableSizes().isEmpty()) return false;
    const QPixmap pm = icon.pixmap(QSize(kPictureSize, kPictureSize));
    if (pm.isNull()) return false;
    Picture1[index]->setPixmap(pm);
    Picture1[index]->setProperty("PictureFile", QString::fromLatin1(file));
    return true;
}

void Form1::OnWhole(host::DispId id, int index, std::int32_t v) {
    const WholeField* f = WholeFieldOf(id);
    State& s = state();
    s.ChannelTable[index].*(f->field) = v;
    if (ConsumeEcho()) {
        const std::int32_t sent = s.SentSettings.*(f->field);
        if (sent != v)
            ShowDataError(this, QString::fromLatin1(f->sentCaption), QString::number(sent),
                          QString::fromLatin1(f->retainedCaption), QString::number(v));
    }
    if (f->setsArrived) s.SettingsArrived = true;
}

void Form1::OnText(host::DispId id, int index, const QString& v) {
    State& s = state();
    const bool message = id == ev::Message;
    QString ChannelSettings::*field = message ? &ChannelSettings::Message : &ChannelSettings::Filter;
    s.ChannelTable[index].*field = v;
    if (!ConsumeEcho()) return;
    const QString& sent = s.SentSettings.*field;
    if (echo::TextsMatch(sent, v)) return;
    ShowDataError(this, message ? QStringLiteral("Invalid Message Sent:") : QStringLiteral("Invalid Filter Sent:"), sent,
                  message ? QStringLiteral("Retained Message:") : QStringLiteral("Retained Filter:"), v);
}

void Form1::OnScale(host::DispId id, int index, const QString& v) {
    State& s = state();
    const bool output = id == ev::OutputScale;
    QString ChannelSettings::*field = output ? &ChannelSettings::OutputScale : &ChannelSettings::DisplayScale;
    s.ChannelTable[index].*field = v;
    if (ConsumeEcho()) {
        QString& sent = s.SentSettings.*field;
        const echo::ScaleCheck check = echo::CompareScale(sent, v, s.DecimalIsDot);
        if (!check.equal)
            ShowDataError(this,
                          output ? QStringLiteral("Invalid OutputScale Sent:") : QStringLiteral("Invalid DisplayScale Sent:"),
                          sent, output ? QStringLiteral("Retained OutputScale:") : QStringLiteral("Retained DisplayScale:"),
                          check.shownReceived);
    }
    if (output) s.SettingsArrived = true;
}

void Form1::OnUpdateRate(int index, float rate) {
    State& s = state();
    const std::int32_t period = RateToPeriod(rate);
    s.ChannelTable[index].UpdateRate = period;
    if (ConsumeEcho() && period != s.SentSettings.UpdateRate)
        ShowDataError(this, QStringLiteral("Invalid UpdateRate Sent:"), QString::number(s.SentSettings.UpdateRate),
                      QStringLiteral("Retained UpdateRate:"), echo::FormatRate(rate));
    s.SettingsArrived = true;
}

void Form1::OnFirmwareRevision(const QString& version) {
    State& s = state();
    s.PingRetries = 3;
    QString shown = version;
    shown.replace(QStringLiteral("QZ5 Firmware"), QStringLiteral("Vantor"), Qt::CaseSensitive);
    const QString portText = (s.ComPortNumber >= 1 && s.ComPortNumber <= 4)
                                 ? QStringLiteral("Connected on COM %1").arg(s.ComPortNumber)
                                 : QString();
    ui->ConnectedLabel->setText(shown);
    ui->Label3->setText(portText);
    ui->ConnectedLabel->show();
    if (!s.LinkEstablished) ConnectedSwitch();
    if (s.RestorePending) {
        s.RestorePending = false;
        qz5::Call(disp::ReadCurrentSettings);
        s.ReadRequested = true;
    }
}

void Form1::ConnectedSwitch() {
    State& s = state();
    s.ConnectCountdown = 0;
    s.LinkEstablished = true;
    ui->mnuReadCurrentSettings->setEnabled(true);
    ui->mnuRestorePreviouslySavedSettings->setEnabled(true);
    ui->mnuSaveCurrentSettings->setEnabled(true);
    qz5::Call(disp::ReadCurrentSettings);
    s.ReadRequested = true;
    ui->mnuConnect->setEnabled(false);
    ui->mnuSetSerialPort->setEnabled(false);
    ui->Command2->setEnabled(true);
    ui->Command3->setEnabled(true);
    ui->Command1->setEnabled(false);
    ui->cmdUninitButton->setEnabled(true);
}

void Form1::DisconnectedReset(const QString& statusText) {
    for (int i = 0; i < kTiles; ++i) {
        Text1[i]->hide();
        Text2[i]->hide();
        Text3[i]->hide();
        Picture1[i]->hide();
        Label1[i]->hide();
    }
    ui->mnuReadCurrentSettings->setEnabled(false);
    ui->mnuRestorePreviouslySavedSettings->setEnabled(false);
    ui->mnuSaveCurrentSettings->setEnabled(false);
    ui->mnuConnect->setEnabled(true);
    ui->mnuSetSerialPort->setEnabled(true);
    ui->Command2->setEnabled(false);
    ui->Command3->setEnabled(false);
    ui->Command1->setEnabled(true);
    ui->cmdUninitButton->setEnabled(false);
    State& s = state();
    s.LinkEstablished = false;
    ui->ConnectedLabel->setText(statusText);
    ui->ConnectedLabel->show();
    ui->Label3->setText(QStringLiteral(" "));
    s.PingRetries = 3;
}

} // namespace vcfg
