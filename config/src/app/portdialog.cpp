#include "portdialog.h"

#include "ui_Dialog.h"

#include "appinfo.h"
#include "configstate.h"
#include "parserctl.h"
#include "profile.h"
#include "readable.h"
#include "startup.h"

#include "prompt/prompt.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSerialPortInfo>

namespace vcfg {

namespace {
QString DescribeTarget(const startup::PortTarget& t) {
    QString text = QStringLiteral("→ %1").arg(t.path);
    if (!t.exists) return text + QStringLiteral("  (not present)");
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (info.systemLocation() == t.path && !info.description().isEmpty())
            return text + QStringLiteral("  (%1)").arg(info.description());
    }
    return text + QStringLiteral("  (present)");
}
} // namespace

Dialog::Dialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::Dialog>()) {
    ui->setupUi(this);
    QRadioButton* options[] = {ui->Option1, ui->Option2, ui->Option3, ui->Option4};
    QLabel* paths[] = {ui->PortPath1, ui->PortPath2, ui->PortPath3, ui->PortPath4};
    for (int n = 1; n <= 4; ++n) {
        const startup::PortTarget t = startup::ResolvePort(n);
        paths[n - 1]->setText(DescribeTarget(t));
        paths[n - 1]->setToolTip(QStringLiteral("COM%1 resolves through %2").arg(n).arg(t.origin));
        if (!t.exists) readable::SetTextColour(paths[n - 1], QColor(0x80, 0x80, 0x80)); // dimmed, still legible
        connect(options[n - 1], &QRadioButton::toggled, this, [this, n](bool on) {
            if (on) SelectedPort = n;
        });
    }
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    const int port = state().ComPortNumber;
    if (port >= 1 && port <= 4) selectPort(port);
}

Dialog::~Dialog() = default;

void Dialog::selectPort(int n) {
    QRadioButton* options[] = {ui->Option1, ui->Option2, ui->Option3, ui->Option4};
    if (n < 1 || n > 4) return;
    options[n - 1]->setChecked(true);
    SelectedPort = n;
}

void Dialog::Commit() {
    State& s = state();
    s.ComPortNumber = SelectedPort;
    if (s.ComPortNumber > 0) qz5::Call(qz5::disp::SetSerialPortNumber, {host::Variant(std::int32_t(s.ComPortNumber))});
    if (!profile::WriteString(profile::ConfigFile(), startup::kSection, startup::kKey,
                              startup::StoredPortText(s.ComPortNumber)))
        prompt::prompter().message(parentWidget(), QStringLiteral("An .ini file error has occurred"), appinfo::Title(),
                                   prompt::Icon::Warning);
}

void RunPortDialog(QWidget* parent) {
    Dialog dlg(parent);
    // At start-up the main window is not shown yet: centre on the screen.
    if (!parent || !parent->isVisible()) {
        if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
            dlg.adjustSize();
            QRect r = dlg.frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            dlg.move(r.topLeft());
        }
    }
    if (prompt::prompter().exec(dlg) == QDialog::Accepted) dlg.Commit();
}

} // namespace vcfg
