#pragma once
// What assistive technology and the keyboard need of every window, in one
// place so every window (also those still to come) is named, walked and
// coloured the same way.
//
// Naming: Name() gives a control the name a screen reader speaks and, where
// the visible label does not say it all, a description. Unnamed() lists what
// a screen reader would meet without a name: a test of any window calls it.
//
// High contrast: black on white (or white on black where the desktop's own
// palette is dark), a thick focus frame and thicker lines. SetHighContrast()
// switches the whole application; HighContrast() is what windows ask when
// they draw.
#include <QColor>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QString>

class QApplication;
class QDialog;
class QWidget;

namespace a11y {

// Sets w's accessible name, and its description unless description is empty.
void Name(QWidget* w, const QString& name, const QString& description = {});

// A box that says one thing in several labels (a banner and values): the
// dialog and its default button carry the whole text as their description,
// so a screen reader reads it as one message when the box opens.
void ReadAsOne(QDialog* box, const QString& message);

// Draws a frame around w while it has the keyboard focus, for controls the
// style shows no focus on (a table with no current row, a scroll bar).
void ShowFocus(QWidget* w);

// Names what Qt leaves unnamed in every window the application shows: a
// drop-down list's popup list (after its box) and its blank entries. Once
// per application; the programs call it before their first window.
void Install();

// The name assistive technology reads for w: its own accessible name, else
// what Qt derives (a button's text, a text box's buddy label); mnemonic
// ampersands removed.
QString SpokenName(QWidget* w);

// Every visible widget of window (its own window, not child windows) that
// takes the focus but has no spoken name.
QList<QWidget*> Unnamed(QWidget* window);

// Every visible, enabled widget of window that Tab can reach, in no
// particular order.
QList<QWidget*> TabStops(QWidget* window);

// High contrast ---------------------------------------------------------

// Whether the environment asks for high contrast: VANTOR_HIGH_CONTRAST=1
// (0 says no), else a GTK theme named like "HighContrast" (GTK_THEME, the
// theme a GTK desktop session forces).
bool DesktopAsksHighContrast();

// Asks the desktop's settings portal (org.freedesktop.portal.Settings on
// the session bus) without waiting: the appearance "contrast" setting (1:
// higher contrast) and GNOME's "high-contrast" switch, and listens for
// their changes. Each answer comes as Notifier::desktopAsked(). Nothing is
// asked while VANTOR_HIGH_CONTRAST is set: it is the last word.
void WatchDesktop();

bool HighContrast();
// Switches the application's style and palette; the look it had comes back
// when switched off. Windows hear of it as a palette change and through
// Notifier().
void SetHighContrast(bool on);

// Black on white, or white on black when dark (every text at least 7:1,
// disabled texts too).
QPalette HighContrastPalette(bool dark);

// Pen width for traces: wider in high contrast.
int TraceWidth(int normal);

// Contrast ratio of two colours, 1 to 21, as the accessibility guidelines
// define it (relative luminance of sRGB).
double Contrast(const QColor& a, const QColor& b);

// The lowest contrast a text may have in the look in use: 7:1 in high
// contrast, 4.5:1 otherwise.
double TextContrastFloor();

class Notifier : public QObject {
    Q_OBJECT
public:
    static Notifier& instance();
signals:
    void highContrastChanged(bool on);
    // The desktop's settings portal answered or changed: on = high contrast
    // wanted (by the environment or the portal).
    void desktopAsked(bool on);
};

} // namespace a11y
