#include "about.h"

#include "ui_frmAbout.h"

#include "configcore/appinfo.h"
#include "outputicons.h"

#include <QPixmap>

namespace vcfg {

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::frmAbout>()) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About ") + appinfo::Title());
    ui->lblTitle->setText(appinfo::Title());
    ui->picIcon->setPixmap(icons::Pixmap(icons::Kind::Application, 64));
    // OK is both the default and the cancel button: Enter and Escape close.
    connect(ui->cmdOK, &QPushButton::clicked, this, &QDialog::close);
}

frmAbout::~frmAbout() = default;

} // namespace vcfg
