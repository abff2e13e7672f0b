/*
 * Shows a modal box that sets a value that was sent beside the value that was retained.
 * ShowDataError builds the box, fills it through setLabels and then hands it to the prompter, so
 * the text to be read aloud is ready before the box opens.
 */
#include "dataerror.h"

#include "ui_Dialog2.h"

#include "a11y/a11y.h"
#include "prompt/prompt.h"

namespace vcfg {

Dialog2::Dialog2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::Dialog2>()) {
    ui->setupUi(this);
    // In high contrast the banner keeps its frame, in the text colours.
    if (a11y::HighContrast())
        ui->Banner->setStyleSheet(QStringLiteral("color: palette(window-text); background-color: palette(window); "
                                                 "font-weight: bold; font-size: 11pt; border: 3px solid "
                                                 "palette(window-text); padding: 6px 12px;"));
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here, where Ui::Dialog2 is complete, because unique_ptr cannot delete a type the header
// only forward-declares.
Dialog2::~Dialog2() = default;

// All five parts go to one arg() call, which fills the places in a single pass, so a value
// containing %1 is kept literally.
void Dialog2::setLabels(const QString& sentCaption, const QString& sentValue, const QString& retainedCaption,
                        const QString& retainedValue) {
    ui->Label1->setText(sentCaption);
    ui->Label2->setText(sentValue);
    ui->Label3->setText(retainedCaption);
    ui->Label4->setText(retainedValue);
    // Read as one message: the banner, then what was sent and what was kept.
    a11y::ReadAsOne(this, QStringLiteral("%1 %2 %3 %4 %5")
                              .arg(ui->Banner->text(), sentCaption, sentValue, retainedCaption, retainedValue));
}

void ShowDataError(QWidget* parent, const QString& sentCaption, const QString& sentValue,
                   const QString& retainedCaption, const QString& retainedValue) {
    Dialog2 box(parent);
    box.setLabels(sentCaption, sentValue, retainedCaption, retainedValue);
    prompt::prompter().exec(box);
}

} // namespace vcfg
