#include "appstyle.h"

#include <QApplication>
#include <QImageReader>
#include <QStyleOption>

namespace vcfg {

AppStyle::AppStyle(QStyle* base) : QProxyStyle(base) {}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    // Fusion's icon is its common style's three pictures; any other style
    // answers itself.
    if (icon != SP_ToolBarHorizontalExtensionButton || baseStyle()->name() != QLatin1String("fusion"))
        return QProxyStyle::standardIcon(icon, option, widget);
    const bool rtl = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
    QIcon out;
    for (const int size : {8, 16, 32}) {
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-%1%2.png")
                                .arg(rtl ? QStringLiteral("rtl-") : QString())
                                .arg(size),
                            "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull()) return QProxyStyle::standardIcon(icon, option, widget);
        out.addPixmap(QPixmap::fromImage(image));
    }
    return out;
}

void AppStyle::Install() { QApplication::setStyle(new AppStyle(QApplication::style())); }

} // namespace vcfg
