/*
 * Puts a proxy over the application's style that answers one icon request itself, the menu bar's
 * extension button under Fusion, and passes the rest to the base style. The icon it returns holds
 * an engine that has loaded nothing yet. Drawing and size queries on that engine go through one
 * accessor, which reads the pictures from Qt's built-in resources on first use and keeps them.
 */
#include "appstyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QStyleOption>

#include <optional>

namespace vcfg {

namespace {

// Fusion's extension icon: its common style's pictures at 8, 16 and 32
// pixels, read as PNG by name when the icon is first drawn or measured (the
// button is hidden until the menu bar runs out of room).
class ExtensionIconEngine : public QIconEngine {
public:
    explicit ExtensionIconEngine(bool rtl) : rtl_(rtl) {}

    // Copies the direction and any pictures already loaded; QIcon shares its data, so the copy is
    // cheap.
    QIconEngine* clone() const override { return new ExtensionIconEngine(*this); }
    QString key() const override { return QStringLiteral("vcfg-extension"); }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }

private:
    // icon_ is filled before reading starts, so a failed load is not tried again: with no picture
    // read, the icon stays null and isNull() says so.
    const QIcon& icon() {
        if (!icon_) {
            icon_.emplace();
            for (const int size : {8, 16, 32}) {
                QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-%1%2.png")
                                        .arg(rtl_ ? QStringLiteral("rtl-") : QString())
                                        .arg(size),
                                    "png");
                reader.setAutoDetectImageFormat(false);
                const QImage image = reader.read();
                if (!image.isNull()) icon_->addPixmap(QPixmap::fromImage(image));
            }
        }
        return *icon_;
    }

    bool rtl_;
    std::optional<QIcon> icon_;
};

} // namespace

AppStyle::AppStyle(QStyle* base) : QProxyStyle(base) {}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    // Fusion's icon is its common style's pictures; any other style answers
    // itself.
    if (icon != SP_ToolBarHorizontalExtensionButton || baseStyle()->name() != QLatin1String("fusion"))
        return QProxyStyle::standardIcon(icon, option, widget);
    // Right-to-left selects the mirrored files, such as toolbar-ext-h-rtl-16.png.
    const bool rtl = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
    return QIcon(new ExtensionIconEngine(rtl));
}

// The proxy takes ownership of the current style before setStyle() replaces it, so that style
// lives on as the base.
void AppStyle::Install() { QApplication::setStyle(new AppStyle(QApplication::style())); }

} // namespace vcfg
