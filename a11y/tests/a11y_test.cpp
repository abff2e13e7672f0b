// Names as a screen reader reads them, the desktop's wish for high contrast
// (and how it is listened for) and the high-contrast palette's texts.
#include "a11y/a11y.h"
#include "a11y/portal_p.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using a11y::Contrast;

// Only the controls without any name are reported: a box named by its
// buddy label or its own accessible name, a button by its text, a label
// that takes no focus are not.
TEST(Unnamed, FindsOnlyFocusableControlsWithoutAName) {
    QWidget w;
    auto* form = new QFormLayout(&w);
    auto* buddied = new QLineEdit;
    form->addRow(QStringLiteral("&Offset:"), buddied); // the form's label is its buddy
    auto* bare = new QLineEdit;
    bare->setObjectName(QStringLiteral("bare"));
    form->addRow(bare);
    auto* named = new QLineEdit;
    a11y::Name(named, QStringLiteral("Scale"), QStringLiteral("microvolts per bit"));
    form->addRow(named);
    form->addRow(new QPushButton(QStringLiteral("&Modify Output")));
    auto* iconOnly = new QPushButton;
    iconOnly->setObjectName(QStringLiteral("iconOnly"));
    form->addRow(iconOnly);
    form->addRow(new QLabel(QStringLiteral("no focus, no check")));
    w.show();

    QStringList found;
    for (QWidget* u : a11y::Unnamed(&w)) found << u->objectName();
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("bare"), QStringLiteral("iconOnly")}));
    EXPECT_EQ(a11y::SpokenName(buddied), QStringLiteral("Offset:"));
    EXPECT_EQ(named->accessibleDescription(), QStringLiteral("microvolts per bit"));
}

// A hidden control is not met; neither is one of another window.
TEST(Unnamed, LeavesOutHiddenControlsAndOtherWindows) {
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    auto* hidden = new QLineEdit;
    l->addWidget(hidden);
    hidden->hide();
    QDialog child(&w);
    new QLineEdit(&child);
    w.show();
    EXPECT_TRUE(a11y::Unnamed(&w).isEmpty());
    EXPECT_EQ(a11y::Unnamed(&child).size(), 1);
}

TEST(ReadAsOne, DialogAndDefaultButtonCarryTheWholeMessage) {
    QDialog box;
    auto* l = new QVBoxLayout(&box);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* other = new QPushButton(QStringLiteral("Details"));
    l->addWidget(ok);
    l->addWidget(other);
    a11y::ReadAsOne(&box, QStringLiteral("Not accepted. Sent: 5. Kept: 3."));
    EXPECT_EQ(box.accessibleDescription(), QStringLiteral("Not accepted. Sent: 5. Kept: 3."));
    EXPECT_EQ(ok->accessibleDescription(), box.accessibleDescription());
    EXPECT_TRUE(other->accessibleDescription().isEmpty());
}

struct EnvRow {
    const char* own;   // VANTOR_HIGH_CONTRAST, nullptr: unset
    const char* theme; // GTK_THEME, nullptr: unset
    bool asks;
};

class DesktopWish : public ::testing::TestWithParam<EnvRow> {
protected:
    void SetUp() override {
        saved = {qgetenv("VANTOR_HIGH_CONTRAST"), qgetenv("GTK_THEME")};
        Set("VANTOR_HIGH_CONTRAST", GetParam().own);
        Set("GTK_THEME", GetParam().theme);
    }
    void TearDown() override {
        Set("VANTOR_HIGH_CONTRAST", saved.first.isNull() ? nullptr : saved.first.constData());
        Set("GTK_THEME", saved.second.isNull() ? nullptr : saved.second.constData());
    }
    static void Set(const char* name, const char* value) {
        if (value) qputenv(name, value);
        else qunsetenv(name);
    }
    std::pair<QByteArray, QByteArray> saved;
};

TEST_P(DesktopWish, ReadFromTheEnvironment) { EXPECT_EQ(a11y::DesktopAsksHighContrast(), GetParam().asks); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, DesktopWish, ::testing::Values(
    EnvRow{nullptr, nullptr, false},                 // nothing asks
    EnvRow{nullptr, "Adwaita", false},               // an ordinary theme
    EnvRow{nullptr, "HighContrast", true},           // GNOME's high-contrast theme
    EnvRow{nullptr, "HighContrastInverse", true},    // and its white on black
    EnvRow{nullptr, "HighContrast:dark", true},      // a theme variant
    EnvRow{"1", nullptr, true},                      // our own switch
    EnvRow{"0", "HighContrast", false}));            // our switch says no over the theme
// clang-format on

// Every text role, in every state, reads at 7:1 or more on every
// background role it is drawn on.
TEST(HighContrastPalette, EveryTextAtLeastSevenToOne) {
    for (bool dark : {false, true}) {
        const QPalette p = a11y::HighContrastPalette(dark);
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
                {QPalette::WindowText, QPalette::Window},
                {QPalette::Text, QPalette::Base},
                {QPalette::ButtonText, QPalette::Button},
                {QPalette::ToolTipText, QPalette::ToolTipBase},
                {QPalette::HighlightedText, QPalette::Highlight},
                {QPalette::PlaceholderText, QPalette::Base},
                {QPalette::Link, QPalette::Base},
                {QPalette::Text, QPalette::AlternateBase}};
            for (auto [fg, bg] : pairs)
                EXPECT_GE(Contrast(p.color(g, fg), p.color(g, bg)), 7.0)
                    << "dark " << dark << " group " << g << " roles " << fg << " on " << bg;
        }
        EXPECT_EQ(p.color(QPalette::Window), dark ? QColor(Qt::black) : QColor(Qt::white));
    }
}

// A button face as the application's style draws it.
QImage Button(QStyle* style, bool focused) {
    QImage image(60, 24, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QStyleOptionButton o;
    o.rect = image.rect();
    o.palette = QApplication::palette();
    o.state = QStyle::State_Enabled | (focused ? QStyle::State_HasFocus : QStyle::State_None);
    QPainter p(&image);
    style->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &p);
    return image;
}

// Switching on and off gives the application its own look back: the
// program's own style (a proxy of its own included) stays under the
// high-contrast one and draws alone again when it is off.
TEST(HighContrast, SwitchesTheApplicationAndBack) {
    QApplication::setStyle(new QProxyStyle(QApplication::style()));
    QStyle* const own = QApplication::style();
    const QColor window = QApplication::palette().color(QPalette::Window);
    const QImage before = Button(own, true);
    int heard = 0;
    QObject::connect(&a11y::Notifier::instance(), &a11y::Notifier::highContrastChanged, qApp, [&] { ++heard; });
    a11y::SetHighContrast(true);
    EXPECT_TRUE(a11y::HighContrast());
    EXPECT_GT(a11y::TraceWidth(1), 1);
    EXPECT_EQ(a11y::TextContrastFloor(), 7.0);
    EXPECT_GE(
        Contrast(QApplication::palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::Window)),
        7.0);
    auto* over = dynamic_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->baseStyle(), own);
    // Outlined in the text colour: black at the button's edge.
    EXPECT_EQ(QColor(Button(over, true).pixel(0, 12)), QColor(Qt::black));
    a11y::SetHighContrast(false);
    EXPECT_FALSE(a11y::HighContrast());
    EXPECT_EQ(a11y::TraceWidth(1), 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), window);
    EXPECT_EQ(Button(QApplication::style(), true), before);
    // On again over the same style, not a second one.
    a11y::SetHighContrast(true);
    EXPECT_EQ(QApplication::style(), over);
    a11y::SetHighContrast(false);
    EXPECT_EQ(heard, 4);
}

// The session bus can refuse a subscription while it sets itself up; the
// setting must be read only once the subscription holds (else a change
// between the two is lost), and read all the same when it never does.
struct Refusals {
    const char* name;
    int refused; // how many subscriptions fail before one succeeds
    int attempts;
    int subscribeCalls;
    bool subscribedWhenRead;
};
void PrintTo(const Refusals& r, std::ostream* os) { *os << r.name; }

class PortalSubscription : public ::testing::TestWithParam<Refusals> {};

TEST_P(PortalSubscription, IsAskedAgainAndTheReadComesAfterIt) {
    const Refusals& r = GetParam();
    QObject context;
    int calls = 0;
    bool subscribed = false;
    int reads = 0;
    bool subscribedWhenRead = false;
    a11y::detail::SubscribeThenRead(
        &context,
        [&] {
            subscribed = ++calls > r.refused;
            return subscribed;
        },
        [&] {
            ++reads;
            subscribedWhenRead = subscribed;
        },
        r.attempts, 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads > 0; }, 2000));
    QTest::qWait(30); // no further attempt or read after the read
    EXPECT_EQ(calls, r.subscribeCalls);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(subscribedWhenRead, r.subscribedWhenRead);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PortalSubscription, ::testing::Values(
    Refusals{"taken at once",              0, 10,  1, true},
    Refusals{"refused twice then taken",   2, 10,  3, true},
    Refusals{"always refused",            99,  4,  4, false}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n) if (c == ' ') c = '_';
        return n;
    });
// clang-format on

} // namespace
