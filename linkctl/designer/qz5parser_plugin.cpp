/*
 * Describes the link control to Qt Designer through fixed texts and an icon for the widget box,
 * the XML for a new form entry, and a factory for the placed widget.
 */
#include "qz5parser_plugin.h"

#include "linkctl/ui/look.h"
#include "linkctl/ui/pictures.h"

#include <QIcon>

// Must stay equal to the class attribute in domXml(), by which Qt Designer matches an entry to
// this plugin.
QString QZ5ParserDesignerPlugin::name() const { return QStringLiteral("linkctl::ui::QZ5ParserLook"); }
QString QZ5ParserDesignerPlugin::group() const { return QStringLiteral("Vantor"); }
QString QZ5ParserDesignerPlugin::toolTip() const { return QStringLiteral("QZ5Parser Control"); }
QString QZ5ParserDesignerPlugin::whatsThis() const {
    return QStringLiteral("Serial link to the Vantor device; invisible at run time.");
}
QString QZ5ParserDesignerPlugin::includeFile() const { return QStringLiteral("linkctl/ui/look.h"); }
QIcon QZ5ParserDesignerPlugin::icon() const { return QIcon(linkctl::ui::ToolboxPicture()); }

QWidget* QZ5ParserDesignerPlugin::createWidget(QWidget* parent) {
    auto* w = new linkctl::ui::QZ5ParserLook(parent);
    // Makes the control show on the form being designed; at run time it is invisible.
    w->setDesignMode(true);
    return w;
}

// The widget box shows the product name (displayname), not the class.
QString QZ5ParserDesignerPlugin::domXml() const {
    // The geometry starts a newly dropped control at 100 by 50.
    return QStringLiteral(
        "<ui language=\"c++\" displayname=\"QZ5Parser\">\n"
        " <widget class=\"linkctl::ui::QZ5ParserLook\" name=\"QZ5Parser1\">\n"
        "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>100</width><height>50</height></rect></property>\n"
        " </widget>\n"
        "</ui>\n");
}
