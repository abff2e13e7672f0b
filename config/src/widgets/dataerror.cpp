/*
 * ShowDataError keeps the box on the stack and fills its labels before handing it to the prompter,
 * so the texts are in place when it appears and the box is gone once the call returns.
 */
#include "dataerror.h"

#include "ui_Dialog2.h"

#include "prompt/prompt.h"

namespace vcfg {

Dialog2::Dialog2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::Dialog2>()) {
    ui->setupUi(this);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Defaulted here rather than in the header because unique_ptr needs the complete Ui::Dialog2 to
// delete it.
Dialog2::~Dialog2() = default;

void Dialog2::setLabels(const QString& sentCaption, const QString& sentValue, const QString& retainedCaption,
                        const QString& retainedValue) {
    ui->Label1->setText(sentCaption);
    ui->Label2->setText(sentValue);
    ui->Label3->setText(retainedCaption);
    ui->Label4->setText(retainedValue);
}

void ShowDataError(QWidget* parent, const QString& sentCaption, const QString& sentValue,
                   const QString& retainedCaption, const QString& retainedValue) {
    Dialog2 box(parent);
    box.setLabels(sentCaption, sentValue, retainedCaption, retainedValue);
    prompt::prompter().exec(box);
}

} // namespace vcfg
