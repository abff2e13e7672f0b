#include "linkctl/ui/look.h"

#include <QPainter>

namespace linkctl::ui {

void DrawQZ5Parser(QPainter& painter, const QRect& rect) {
    painter.fillRect(rect, Qt::white);
    painter.setBrush(Qt::white);
    // Inscribed: the outline's pixels lie inside the rectangle.
    painter.drawEllipse(rect.adjusted(0, 0, -1, -1));
}

QZ5ParserLook::QZ5ParserLook(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QZ5Parser1"));
    setDesignMode(false);
}

void QZ5ParserLook::setDesignMode(bool on) {
    designMode_ = on;
    // An explicit hide keeps the widget hidden when its window is shown; a
    // window of its own is left for the caller to show.
    if (!on) hide();
    else if (parentWidget()) show();
    update();
}

void QZ5ParserLook::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(Qt::black, 0));
    DrawQZ5Parser(p, rect());
}

} // namespace linkctl::ui
