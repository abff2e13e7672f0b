/*
 * Switches the application between its own look and high contrast, and measures colour contrast.
 * SetHighContrast() keeps the old palette, lays a proxy style over the current one, sets the
 * shared flag, installs the new palette and then tells the listeners. The style, TraceWidth() and
 * TextContrastFloor() ask that flag at each call, so switching off needs only the flag and the old
 * palette. DesktopAsksHighContrast() just reads the environment and switches nothing.
 */
#include "a11y/a11y.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace a11y {

namespace {

// The application's style with outlines in the text colour: a 2 px focus frame, 1 px borders
// on buttons and text boxes (2 px with the focus or as the default button),
// dashed on a disabled control, so neither focus nor state is told by a
// shade alone.
class HighContrastStyle : public QProxyStyle {
public:
    // Over the application's style (and whatever proxies it has). It stays
    // once made (a style cannot be handed back from a proxy), and passes
    // everything to that style while high contrast is off.
    explicit HighContrastStyle(QStyle* base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* w = nullptr) const override {
        if (!HighContrast()) return QProxyStyle::drawPrimitive(pe, opt, p, w);
        switch (pe) {
        case PE_FrameFocusRect: {
            p->save();
            p->setPen(QPen(opt->palette.color(QPalette::WindowText), 2));
            p->setBrush(Qt::NoBrush);
            // A 2 px pen reaches 1 px to each side of its path, so moving the path in by 1 keeps
            // the whole frame inside the rectangle.
            p->drawRect(QRectF(opt->rect).adjusted(1, 1, -1, -1));
            p->restore();
            return;
        }
        case PE_PanelButtonCommand:
            Outline(opt, p, QPalette::Button, QPalette::ButtonText,
                    (opt->state & State_HasFocus) ||
                        (qstyleoption_cast<const QStyleOptionButton*>(opt) &&
                         (static_cast<const QStyleOptionButton*>(opt)->features & QStyleOptionButton::DefaultButton)));
            return;
        case PE_PanelLineEdit:
            // A text box without a frame has lineWidth 0 and goes to the base style; an outline
            // would give it a border it should not have.
            if (const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(opt); f && f->lineWidth > 0) {
                Outline(opt, p, QPalette::Base, QPalette::Text, opt->state & State_HasFocus);
                return;
            }
            break;
        default: break;
        }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }

    int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override {
        // The focus frame reaches this far beyond its widget on each side: around a 100 × 20
        // widget it is 104 × 24.
        if (HighContrast() && (m == PM_FocusFrameHMargin || m == PM_FocusFrameVMargin)) return 2;
        return QProxyStyle::pixelMetric(m, opt, w);
    }

private:
    static void Outline(const QStyleOption* opt, QPainter* p, QPalette::ColorRole face, QPalette::ColorRole line,
                        bool thick) {
        p->save();
        p->fillRect(opt->rect, opt->palette.color(face));
        // The line takes the Active colour even on a disabled control, so it is never dimmed; the
        // dashes tell that state instead.
        QPen pen(opt->palette.color(QPalette::Active, line), thick ? 2 : 1);
        if (!(opt->state & State_Enabled)) pen.setStyle(Qt::DashLine);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // Half the pen's width, so the stroke ends at the rectangle's edge: 1 px on a 60 px wide
        // button runs from 0.5 to 59.5 and covers 0 to 60.
        const qreal in = pen.widthF() / 2;
        p->drawRect(QRectF(opt->rect).adjusted(in, in, -in, -in));
        p->restore();
    }
};

struct Saved {
    bool on = false;
    QPalette palette;
};
Saved& saved() {
    static Saved s;
    return s;
}

bool Dark(const QPalette& p) { return p.color(QPalette::Window).lightness() < 128; }

} // namespace

bool DesktopAsksHighContrast() {
    const QByteArray own = qgetenv("VANTOR_HIGH_CONTRAST");
    // Whatever is set here other than "0" asks for high contrast; a variable set but empty leaves
    // the answer to the theme.
    if (!own.isEmpty()) return own != "0";
    return qEnvironmentVariable("GTK_THEME").contains(QLatin1String("HighContrast"), Qt::CaseInsensitive);
}

bool HighContrast() { return saved().on; }

QPalette HighContrastPalette(bool dark) {
    const QColor text = dark ? Qt::white : Qt::black, back = dark ? Qt::black : Qt::white;
    // Dimmed, yet 8:1 or more on the background.
    const QColor dim = dark ? QColor(0xb3, 0xb3, 0xb3) : QColor(0x4d, 0x4d, 0x4d);
    QPalette p(text, back, text, text, dim, text, back);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        for (QPalette::ColorRole r : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button,
                                      QPalette::ToolTipBase, QPalette::Light, QPalette::Midlight})
            p.setColor(g, r, back);
        for (QPalette::ColorRole r :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText, QPalette::BrightText})
            p.setColor(g, r, off ? dim : text);
        // A selection is the text colours swapped. Contrast does not depend on which colour is in
        // front, so a disabled selection reads as well as disabled text.
        p.setColor(g, QPalette::Highlight, off ? dim : text);
        p.setColor(g, QPalette::HighlightedText, back);
        p.setColor(g, QPalette::PlaceholderText, dim);
        p.setColor(g, QPalette::Link, dark ? QColor(0x9f, 0xd0, 0xff) : QColor(0x00, 0x00, 0xb0));
        p.setColor(g, QPalette::LinkVisited, dark ? QColor(0xe0, 0xb0, 0xff) : QColor(0x60, 0x00, 0x90));
        p.setColor(g, QPalette::Mid, dim);
        // Light and Midlight equal the background, so bevels drawn from the palette stay visible
        // only through these darker roles.
        p.setColor(g, QPalette::Dark, text);
        p.setColor(g, QPalette::Shadow, text);
    }
    return p;
}

void SetHighContrast(bool on) {
    Saved& s = saved();
    // A repeated switch-on must stop here, or the high-contrast palette would be saved as the
    // application's own.
    if (on == s.on) return;
    if (on) {
        s.palette = QApplication::palette();
        const bool dark = Dark(s.palette) ||
                          qEnvironmentVariable("GTK_THEME").contains(QLatin1String("Inverse"), Qt::CaseInsensitive);
        // QProxyStyle takes ownership of the style it wraps, so setStyle() does not delete that
        // one. A wrapper already in place is not wrapped again.
        if (!dynamic_cast<HighContrastStyle*>(QApplication::style()))
            QApplication::setStyle(new HighContrastStyle(QApplication::style()));
        // Set before the palette, because setPalette() sends change events and a window handling
        // one may ask HighContrast().
        s.on = true;
        QApplication::setPalette(HighContrastPalette(dark));
    } else {
        s.on = false;
        QApplication::setPalette(s.palette);
    }
    emit Notifier::instance().highContrastChanged(on);
}

int TraceWidth(int normal) { return HighContrast() ? normal + 2 : normal; }

// The order of a and b does not matter, and alpha is ignored. Black and white give (1 + 0.05) / (0
// + 0.05) = 21; the light palette's dimmed grey, luminance about 0.074, gives 1.05 / 0.124, about
// 8.5, on white.
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const QColor rgb = c.toRgb();
        return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double TextContrastFloor() { return HighContrast() ? 7.0 : 4.5; }

Notifier& Notifier::instance() {
    static Notifier n;
    return n;
}

} // namespace a11y
