#include "form1.h"

#include "a11y/a11y.h"

#include "captionbutton.h"
#include "shell.h"
#include "ui_form1.h"

#include "prompt/prompt.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <exception>

namespace launcher {

namespace {

const QString kCaption = QStringLiteral("setup");

// Contact lines, top to bottom.
const char16_t* const kContactLines[] = {
    u"Vantor Technical Support", u"Phone: +1 312 555 0142", u"Fax: +1 312 555 0143",
    u"support@vantor.example",   u"www.vantor.example",     u"Mon\u2013Fri 8:00\u201317:00 CT",
};
// Label2 column, in twips.
constexpr int kLabel2Left = 6120;
constexpr int kLabel2Tops[] = {1200, 1440, 1680, 1920, 2160, 2400};
constexpr int kLabel2Width = 2040;
constexpr int kLabel2Height = 255;

constexpr int kTwipsPerDesignPixel = 15; // the .ui is laid out at 96 dpi

void useNarrowSansForOldFaces() {
    // The window's faces are named as designed; where they are not installed,
    // prefer faces of similar width over the platform's default sans.
    static const bool once = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                    QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans Condensed")});
        return true;
    }();
    (void)once;
}

} // namespace

int twipsToPixels(int twips, qreal dpi) { return qRound(twips * dpi / 1440.0); }

Form1::Form1(Shell& shell, const QString& folder, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Form1>()), shell_(shell), folder_(folder) {
    useNarrowSansForOldFaces();
    a11y::Install();
    ui->setupUi(this);
    // A main window, not a dialog: minimise and close, placed by the window manager.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    QIcon icon;
    for (int size : {16, 32, 48, 256}) icon.addFile(QStringLiteral(":/launcher/icon-%1.png").arg(size));
    setWindowIcon(icon);
    background_ = QPixmap(QStringLiteral(":/launcher/background.png"));
    ui->Picture1->setPixmap(QPixmap(QStringLiteral(":/launcher/picture1.png")));
    ui->Picture1->setBackgroundRole(QPalette::Base); // the system's window background colour
    ui->Command1->setIcon(QIcon(QStringLiteral(":/launcher/install.png")));

    // The form is designed in pixels at 96 dpi; place it at this screen's resolution.
    const qreal dpiX = logicalDpiX(), dpiY = logicalDpiY();
    auto px = [](int designPixels, qreal dpi) { return twipsToPixels(designPixels * kTwipsPerDesignPixel, dpi); };
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect r = w->geometry();
        w->setGeometry(px(r.x(), dpiX), px(r.y(), dpiY), px(r.width(), dpiX), px(r.height(), dpiY));
    }
    ui->Command1->setIconSize(
        QSize(px(ui->Command1->iconSize().width(), dpiX), px(ui->Command1->iconSize().height(), dpiY)));
    setFixedSize(px(width(), dpiX), px(height(), dpiY));

    // The contact lines are laid out here, so straight from twips.
    QPalette labelPalette = palette();
    labelPalette.setColor(QPalette::WindowText, QColor(0x1b, 0x2b, 0x40)); // drawn on the picture's light panel
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QString::fromUtf16(kContactLines[i]), this);
        label->setObjectName(QStringLiteral("Label2"));
        label->setProperty("Index", i);
        label->setPalette(labelPalette);
        label->setGeometry(twipsToPixels(kLabel2Left, dpiX), twipsToPixels(kLabel2Tops[i], dpiY),
                           twipsToPixels(kLabel2Width, dpiX), twipsToPixels(kLabel2Height, dpiY));
        Label2 << label;
    }

    connect(ui->Command1, &QPushButton::clicked, this, [this] { guarded(&Form1::Command1_Click); });
    connect(ui->Command2, &QPushButton::clicked, this, [this] { guarded(&Form1::Command2_Click); });
    connect(ui->Command3, &QPushButton::clicked, this, [this] { guarded(&Form1::Command3_Click); });
    connect(ui->Command4, &QPushButton::clicked, this, [this] { guarded(&Form1::Command4_Click); });
}

Form1::~Form1() = default;

void Form1::keyPressEvent(QKeyEvent* event) {
    // No button cancels this window, so Escape leaves it open.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Form1::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), background_);
}

void Form1::guarded(void (Form1::*handler)()) {
    // Whatever goes wrong in a handler is told to the user; the launcher stays.
    try {
        (this->*handler)();
    } catch (const std::exception& e) {
        prompt::prompter().message(this, QString::fromLocal8Bit(e.what()), kCaption);
    } catch (...) {
        prompt::prompter().message(this, tr("An unexpected error occurred."), kCaption);
    }
}

void Form1::openBeside(const char* relative) {
    // The shell call gets no owner window: the look-up for one has no
    // counterpart on this desktop.
    const QString file = joinPath(folder_, QString::fromUtf8(relative));
    lastShellResult_ = shell_.execute(QStringLiteral("open"), file, QString());
    if (shellSucceeded(lastShellResult_)) return;
    if (const auto text = shellErrorText(lastShellResult_)) prompt::prompter().message(this, *text, kCaption);
}

void Form1::Command1_Click() { openBeside(kConfigInstaller); }
void Form1::Command2_Click() { openBeside(kReaderInstaller); }
void Form1::Command3_Click() { openBeside(kUsersManual); }
void Form1::Command4_Click() { close(); }

} // namespace launcher
