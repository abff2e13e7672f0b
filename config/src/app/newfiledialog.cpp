/*
 * Fills a form with one combo box per output and tells which record each output was given. The
 * constructor builds the boxes, choose() presets one and recordFor() reads one back; both count
 * outputs from 1 while choices_ is indexed from 0. Item 0 of each box stands for "no record", so
 * that meaning hangs on the item's position and not on its text.
 */
#include "newfiledialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vcfg {

namespace {
const QString kNone = QStringLiteral("(not in the file)");
}

NewFileDialog::NewFileDialog(const QStringList& recordNames, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewFileDialog"));
    setWindowTitle(QStringLiteral("New Settings File"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("The record of the parameter library each output is made from:"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    for (int i = 0; i < kOutputs; ++i) {
        auto* choice = new QComboBox(this);
        choice->setObjectName(QStringLiteral("cboRecord%1").arg(i + 1));
        choice->addItem(kNone);
        choice->addItems(recordNames);
        choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        choice->setMinimumContentsLength(26);
        auto* label = new QLabel(QStringLiteral("Output &%1:").arg(i + 1), this);
        label->setBuddy(choice);
        form->addRow(label, choice);
        choices_[static_cast<std::size_t>(i)] = choice;
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Save As..."));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString NewFileDialog::recordFor(int output) const {
    // at() checks the range: output 1 reads index 0, while 0 wraps to a huge index and 17 gives
    // 16, and both throw.
    const QComboBox* c = choices_.at(static_cast<std::size_t>(output - 1));
    return c->currentIndex() <= 0 ? QString() : c->currentText();
}

void NewFileDialog::choose(int output, const QString& recordName) {
    QComboBox* c = choices_.at(static_cast<std::size_t>(output - 1));
    // findText() gives -1 for a name not in the box, which max() turns into 0, the "none" entry.
    // MatchFixedString compares without regard to case.
    c->setCurrentIndex(recordName.isEmpty() ? 0 : std::max(0, c->findText(recordName, Qt::MatchFixedString)));
}

} // namespace vcfg
