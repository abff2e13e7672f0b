/*
 * Paints the control's icon and toolbox picture from one drawing routine that scales with the
 * rectangle, and converts dialog units to pixels.
 */
#include "linkctl/ui/pictures.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace linkctl::ui {

namespace {

// A serial plug: a dark outline with two rows of pins, over the control's ellipse.
void drawPicture(QPainter& p, const QRect& r) {
    p.setRenderHint(QPainter::Antialiasing, r.width() > 16);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), r.width() > 16 ? 2 : 1));
    p.setBrush(QColor(0xF0, 0xF0, 0xF0));
    p.drawEllipse(r.adjusted(0, 0, -1, -1));
    const QRectF plug(r.left() + r.width() * 0.22, r.top() + r.height() * 0.32, r.width() * 0.56, r.height() * 0.36);
    p.setBrush(QColor(0x2A, 0x5D, 0xA8));
    p.drawRoundedRect(plug, r.width() * 0.06, r.width() * 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A pin is never thinner than one pixel: width 32 gives 2, width 15 gives 1 and not 0.94.
    const qreal pin = std::max<qreal>(1.0, r.width() / 16.0);
    // Three pins stand at 20, 50 and 80 percent of the plug's width; the two below sit between
    // them at 35 and 65.
    for (int i = 0; i < 3; ++i) {
        const qreal x = plug.left() + plug.width() * (0.2 + 0.3 * i) - pin / 2;
        p.drawRect(QRectF(x, plug.top() + plug.height() * 0.3 - pin / 2, pin, pin));
        if (i < 2) p.drawRect(QRectF(x + plug.width() * 0.15, plug.top() + plug.height() * 0.7 - pin / 2, pin, pin));
    }
}

QPixmap picture(int w, int h) {
    QPixmap pm(w, h);
    // A new pixmap has undefined content, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawPicture(p, QRect(0, 0, w, h));
    return pm;
}

} // namespace

QPixmap ControlIcon(int size) { return picture(size, size); }

QPixmap ToolboxPicture() { return picture(16, 15); }

QSize DialogUnitsToPixels(const QWidget& widget, int width, int height) {
    const QFontMetrics fm(widget.font());
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Rounded average width of the 52 letters: 364 pixels / 26 = 14, and (14 + 1) / 2 = 7. With
    // that base, 260 units become 455 pixels.
    const int baseX = (fm.horizontalAdvance(alphabet) / 26 + 1) / 2;
    const int baseY = fm.height();
    return {width * baseX / 4, height * baseY / 8};
}

} // namespace linkctl::ui
