/*
 * Paints the button in layers: the style draws the bevel, the icon and wrapped caption are placed
 * inside the contents rectangle, and the focus frame goes on top.
 */
#include "captionbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace launcher {

CaptionButton::CaptionButton(QWidget* parent) : QPushButton(parent) {}

void CaptionButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Only the bevel is drawn, because the full push button control would add its own label under
    // the one painted below.
    p.drawControl(QStyle::CE_PushButtonBevel, opt);

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    if (isDown() || isChecked()) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this));
    }
    const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    const QRect textRect = fontMetrics().boundingRect(area, flags, text());
    if (!icon().isNull()) {
        const QSize is = iconSize();
        const int gap = 2;
        // Centres icon and caption as one block: height 60, icon 24 and text 26 leave 8, so it
        // starts 4 down. A block too tall starts at the top.
        const int top = area.top() + qMax(0, (area.height() - is.height() - gap - textRect.height()) / 2);
        const QRect iconRect(area.left() + (area.width() - is.width()) / 2, top, is.width(), is.height());
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        icon().paint(&p, iconRect, Qt::AlignCenter, mode);
        // QRect's bottom is its last row, hence the + 1. Moving the top changes the height, so the
        // height is set afterwards.
        area.setTop(iconRect.bottom() + 1 + gap);
        area.setHeight(textRect.height());
    }
    p.drawItemText(area, flags, palette(), isEnabled(), text(), QPalette::ButtonText);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &opt, this);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace launcher
