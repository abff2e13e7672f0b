/*
 * Shows a property page that holds one explanatory label and nothing to edit. Its caption comes
 * from the module's string resources, and its size is given in dialog units.
 */
#include "linkctl/ui/proppage.h"

#include "linkctl/identity.h"
#include "linkctl/ui/pictures.h"

#include <QLabel>
#include <QVBoxLayout>

namespace linkctl::ui {

CQZ5ParserPropPage::CQZ5ParserPropPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CQZ5ParserPropPage"));
    setWindowTitle(QString::fromStdString(LoadModuleString(IDS_QZ5PARSER_PPG_CAPTION)));
    auto* label = new QLabel(tr("The QZ5Parser control has no properties to set here. Its host chooses the serial port "
                                "and talks to the device through the control's methods and events."),
                             this);
    label->setObjectName(QStringLiteral("IDC_STATIC"));
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    // The stretch takes up spare height and keeps the label at the top when the page grows.
    layout->addStretch();
    resize(DialogUnitsToPixels(*this, kPropPageWidth, kPropPageHeight));
}

} // namespace linkctl::ui
