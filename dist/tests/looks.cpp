#include "looks.h"

#include "a11y/a11y.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTextDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace looks {

namespace {

// Fusion with the dark palette desktops use for a dark theme.
void ApplyDarkLook() {
    // The style comes first because switching styles can put the palette back to its defaults.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), text(0xee, 0xee, 0xee);
    const QColor disabled(0x7f, 0x7f, 0x7f);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(0x4d, 0xa3, 0xff));
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::black);
    // Setting a role without a group fills the disabled group too, so these three must follow the
    // general colours above.
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    QApplication::setPalette(p);
}

using a11y::Contrast;

// 4.5:1 is the web's floor for body text, 7:1 the high-contrast look's.
double MinContrast() { return a11y::TextContrastFloor(); }

// What is painted behind a text: the commonest colour of the window's
// picture in the widget's place (the text's own pixels are few and blended
// over many shades). Pictures and style sheets count as they are drawn.
QColor BackgroundIn(const QImage& shot, const QRect& logical) {
    // Widget places are in logical pixels, the picture in device pixels: at a ratio of 1.5 a left
    // edge of 11 becomes 16 and a width of 101 becomes 151. Cutting to the picture keeps pixel()
    // within its bounds.
    const qreal dpr = shot.devicePixelRatio();
    const QRect r = QRect(QPoint(qFloor(logical.left() * dpr), qFloor(logical.top() * dpr)),
                          QSize(qFloor(logical.width() * dpr), qFloor(logical.height() * dpr)))
                        .intersected(shot.rect());
    // Alpha is forced to opaque so that one colour is not counted as several. With no pixels in
    // the picture the result is black, and a tie goes to whichever colour the hash yields first.
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[shot.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), best = it.key();
    return QColor::fromRgb(best);
}

QString Describe(const QWidget* w, const QString& text) {
    return QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
}

// Removes an ampersand unless another follows it: "&File" becomes "File", and "A && B" becomes "A
// & B", as both are drawn.
QString WithoutMnemonics(QString text) { return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))); }

// The text a widget shows and whether all of it fits; empty text when the
// widget shows none this check understands.
struct Shown {
    QString text;
    QString cutOff; // why the text does not fit, empty when it does
};

// Tries the widget kinds in turn and measures with the widget's own font. A default Shown, with
// empty text, tells Problems() to pass the widget over.
Shown TextOf(QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    const int lineHeight = fm.ascent() + fm.descent();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // Rich text is left out because plain font metrics would measure its tags as well.
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text())) return {};
        const int m = l->margin();
        const QRect room = l->contentsRect().adjusted(m, m, -m, -m);
        if (l->wordWrap()) {
            // Asks the label how tall its text becomes when wrapped at the present width, then
            // compares that with the height the layout gave it.
            const int need = l->heightForWidth(l->width());
            return {l->text(), need > l->height()
                                   ? QStringLiteral("wrapped text needs %1 px, has %2").arg(need).arg(l->height())
                                   : QString()};
        }
        // The huge rectangle puts no limit on the text, so this is its natural size; the flag
        // keeps mnemonic ampersands out of the width.
        const QRect need = fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextShowMnemonic, l->text());
        const bool fits = need.width() <= room.width() && std::min(need.height(), lineHeight) <= room.height();
        return {l->text(), fits ? QString()
                                : QStringLiteral("needs %1×%2 px, has %3×%4")
                                      .arg(need.width())
                                      .arg(need.height())
                                      .arg(room.width())
                                      .arg(room.height())};
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text().isEmpty()) return {};
        // A button without this property yields an invalid variant, which reads as false and leads
        // to the single-line check below.
        if (b->property("wordWrap").toBool()) {
            // A caption that wraps, under its picture if it has one, inside
            // the button's bevel.
            const QRect area = b->rect().adjusted(4, 4, -4, -4);
            const QRect text =
                fm.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, b->text());
            // Two lines of 15 px under a 32 px picture need 30 + 32 + 2 = 64 px, which fits an 80
            // px high button with its 72 px inside the bevel.
            const int need = text.height() + (b->icon().isNull() ? 0 : b->iconSize().height() + 2);
            const bool fits = text.width() <= area.width() && need <= area.height();
            return {b->text(), fits ? QString()
                                    : QStringLiteral("wrapped caption needs %1×%2 px, has %3×%4")
                                          .arg(text.width())
                                          .arg(need)
                                          .arg(area.width())
                                          .arg(area.height())};
        }
        // The width comes from the style's own minimum, which allows for frame and icon, while for
        // the height one line of text is enough.
        const QSize need(b->minimumSizeHint().width(), lineHeight);
        const bool fits = b->width() >= need.width() && b->height() >= need.height();
        return {b->text(), fits ? QString()
                                : QStringLiteral("needs %1×%2 px, has %3×%4")
                                      .arg(need.width())
                                      .arg(need.height())
                                      .arg(b->width())
                                      .arg(b->height())};
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title().isEmpty()) return {};
        const int need = fm.horizontalAdvance(WithoutMnemonics(g->title()));
        return {g->title(), need > g->width() ? QStringLiteral("title needs %1 px, box is %2").arg(need).arg(g->width())
                                              : QString()};
    }
    // An empty box reports "(box)" instead of empty text, since Problems() would otherwise skip it
    // and leave its height and colours unchecked.
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // Long values scroll inside their box (and show whole as a tip);
        // what must fit is the height of a line.
        return {e->text().isEmpty() ? QStringLiteral("(box)") : e->text(),
                e->height() < lineHeight
                    ? QStringLiteral("%1 px high for %2 px of text").arg(e->height()).arg(lineHeight)
                    : QString()};
    }
    return {};
}

} // namespace

QString Name() {
    const QString look = qEnvironmentVariable("VANTOR_LOOK");
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    const QString percent = scale.isEmpty() ? QStringLiteral("100") : QString::number(qRound(scale.toDouble() * 100));
    // The high-contrast look is shot at each scale.
    if (look == QLatin1String("high-contrast")) return look + QLatin1Char('-') + percent;
    if (!look.isEmpty()) return look;
    return percent;
}

QStringList Problems(QWidget& window, const QImage& shot) {
    QStringList found;
    const QRect area = window.rect();
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->window() != &window || !w->isVisibleTo(&window)) continue;
        const Shown shown = TextOf(w);
        if (shown.text.trimmed().isEmpty()) continue;
        const QString what = Describe(w, shown.text);
        if (!shown.cutOff.isEmpty()) found << what + QStringLiteral(": ") + shown.cutOff;
        const QRect place(w->mapTo(&window, QPoint(0, 0)), w->size());
        if (!area.contains(place)) found << what + QStringLiteral(": reaches past the window's edge");
        // Disabled texts are meant to recede and buttons draw on the style's
        // own face, except in high contrast, where every text must read.
        if (!a11y::HighContrast() && (!w->isEnabled() || qobject_cast<QAbstractButton*>(w))) continue;
        const bool box = qobject_cast<QLineEdit*>(w) != nullptr;
        const QColor fg = w->palette().color(box ? QPalette::Text : w->foregroundRole());
        // Inside a box's frame for a text box.
        const QColor bg = BackgroundIn(shot, box ? place.adjusted(3, 3, -3, -3) : place);
        if (const double c = Contrast(fg, bg); c < MinContrast())
            found << what + QStringLiteral(": %1 on %2, contrast %3:1").arg(fg.name(), bg.name()).arg(c, 0, 'f', 1);
    }
    return found;
}

QStringList KeyboardProblems(QWidget& window) {
    QStringList found;
    for (QWidget* w : a11y::Unnamed(&window)) found << Describe(w, QString()) + QStringLiteral(": no accessible name");
    const QList<QWidget*> stops = a11y::TabStops(&window);
    if (stops.isEmpty()) return found;
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    stops.front()->setFocus(Qt::TabFocusReason);
    QWidget* const start = QApplication::focusWidget();
    if (!start) return found << QStringLiteral("the window takes no keyboard focus");
    // Tab from the first stop until it comes back: every stop on the way,
    // no stop twice, none left out, and each one's focus seen.
    QList<QWidget*> chain{start};
    for (qsizetype i = 0; i <= stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == start) break;
        if (!now || chain.contains(now)) {
            found << QStringLiteral("Tab is caught after %1").arg(Describe(chain.back(), QString()));
            break;
        }
        chain << now;
    }
    if (QApplication::focusWidget() != start && found.isEmpty())
        found << QStringLiteral("Tab never comes back to %1").arg(Describe(start, QString()));
    for (QWidget* s : stops)
        if (!chain.contains(s)) found << Describe(s, QString()) + QStringLiteral(": Tab never reaches it");
    for (qsizetype i = 0; i < chain.size() && chain.size() > 1; ++i) {
        QWidget* w = chain[i];
        const QRect around(w->mapTo(&window, QPoint(-4, -4)), w->size() + QSize(8, 8));
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage focused = window.grab(around).toImage();
        chain[(i + 1) % chain.size()]->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        if (window.grab(around).toImage() == focused)
            found << Describe(w, QString()) + QStringLiteral(": its focus is not seen");
    }
    start->setFocus(Qt::TabFocusReason);
    return found;
}

void Check(QWidget& window, const char* name) {
    window.show();
    QApplication::processEvents();
    const QString dir = QStringLiteral(VANTOR_LOOKS_DIR "/") + Name();
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    const QImage shot = window.grab().toImage();
    EXPECT_TRUE(shot.save(file)) << file.toStdString();
    const QStringList problems = Problems(window, shot);
    EXPECT_TRUE(problems.isEmpty()) << name << " (" << Name().toStdString() << "):\n  "
                                    << problems.join(QStringLiteral("\n  ")).toStdString();
    const QStringList keyboard = KeyboardProblems(window);
    EXPECT_TRUE(keyboard.isEmpty()) << name << " (" << Name().toStdString() << "), keyboard and screen reader:\n  "
                                    << keyboard.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace looks

// One application for the test program, in the look the environment asks for.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the programs do before their first window.
    a11y::Install();
    const QString look = qEnvironmentVariable("VANTOR_LOOK");
    // high-contrast-dark: a dark desktop asking for high contrast, white on black.
    if (look == QLatin1String("dark") || look == QLatin1String("high-contrast-dark")) looks::ApplyDarkLook();
    if (look.startsWith(QLatin1String("high-contrast"))) a11y::SetHighContrast(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
