/*
 * Builds the modal about dialog and runs it. The constructor lays out icon, texts and button in
 * one row and sizes the window by its font; ShowAboutBox then hands the finished dialog to the
 * shared prompter, which runs it.
 */
#include "linkctl/ui/aboutbox.h"

#include "linkctl/control.h"
#include "linkctl/ui/pictures.h"
#include "prompt/prompt.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace linkctl::ui {

namespace {
QString text(const char16_t* s) { return QString::fromUtf16(s); }
} // namespace

CQZ5ParserAboutDlg::CQZ5ParserAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CQZ5ParserAboutDlg"));
    setWindowTitle(text(kAboutCaption));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IDC_ICON"));
    icon->setPixmap(ControlIcon(32));
    auto* line1 = new QLabel(text(kAboutLine1), this);
    line1->setObjectName(QStringLiteral("IDC_VERSION"));
    auto* line2 = new QLabel(text(kAboutLine2), this);
    line2->setObjectName(QStringLiteral("IDC_DETAIL"));
    line2->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Vertical, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(line1);
    texts->addWidget(line2);
    texts->addStretch();
    // Giving the dialog as parent makes this its main layout, which then takes in the text column.
    auto* row = new QHBoxLayout(this);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(buttons, 0, Qt::AlignTop);

    // The size in dialog units is only a lower bound; the size hint enlarges it when the texts
    // need more room.
    const QSize size = DialogUnitsToPixels(*this, 260, 55);
    resize(size.expandedTo(minimumSizeHint()));
}

void ShowAboutBox(QWidget* parent) {
    // The dialog lives on the stack, so it exists only until exec returns.
    CQZ5ParserAboutDlg dlg(parent);
    prompt::prompter().exec(dlg);
}

} // namespace linkctl::ui
