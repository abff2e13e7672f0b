// The main window without a mouse and as a screen reader meets it: the
// tiles moved between with the arrow keys and opened with Enter, one tile
// in the Tab chain, each tile a button saying its output; View, High
// Contrast kept in VantorConfig.ini and on when the desktop asks; the data
// error box read as one message.
#include "testenv.h"

#include "configcore/parserctl.h"
#include "dataerror.h"
#include "outputtile.h"

#include "a11y/a11y.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace vcfg::test {
namespace {

class Keyboard : public ConfigTest {
protected:
    void SetUp() override {
        WritePort(" 2");
        Form1& w = Open();
        w.show();
        QApplication::setActiveWindow(&w);
        ConnectAnswered(w);
        FireSixteenOutputs();
        w.databaseWindows().openEditor = [this](QWidget*, const QString& title) {
            opened << title;
            editedChannel = window->device().SelectedChannel;
        };
    }
    OutputTile* Focused() const { return qobject_cast<OutputTile*>(QApplication::focusWidget()); }
    QStringList opened;
    int editedChannel = -1;
};

struct Move {
    const char* name;
    int from; // output, 1..16
    Qt::Key key;
    int to;
};

class TileArrows : public Keyboard, public ::testing::WithParamInterface<Move> {};

TEST_P(TileArrows, MoveToTheNeighbourOrStayAtTheEdge) {
    const Move m = GetParam();
    window->Tile[m.from - 1]->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(Focused(), window->Tile[m.from - 1]);
    QTest::keyClick(Focused(), m.key);
    ASSERT_NE(Focused(), nullptr);
    EXPECT_EQ(Focused()->index() + 1, m.to);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, TileArrows, ::testing::Values(
    Move{"right", 1, Qt::Key_Right, 2},
    Move{"left", 6, Qt::Key_Left, 5},
    Move{"down", 2, Qt::Key_Down, 6},
    Move{"up", 15, Qt::Key_Up, 11},
    Move{"right_edge_stays", 4, Qt::Key_Right, 4},
    Move{"left_edge_stays", 9, Qt::Key_Left, 9},
    Move{"top_stays", 3, Qt::Key_Up, 3},
    Move{"bottom_stays", 14, Qt::Key_Down, 14}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Keyboard, EnterAndSpaceOpenTheFocusedOutput) {
    window->Tile[0]->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(Focused(), Qt::Key_Right);
    QTest::keyClick(Focused(), Qt::Key_Down); // output 6
    QTest::keyClick(Focused(), Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{" 6"});
    EXPECT_EQ(editedChannel, 5);
    QTest::keyClick(Focused(), Qt::Key_Left); // output 5
    QTest::keyClick(Focused(), Qt::Key_Space);
    EXPECT_EQ(opened, (QStringList{" 6", " 5"}));
    EXPECT_EQ(editedChannel, 4);
}

// Before the device reported an output there is nothing to edit, as its
// picture is not there to click; after the link ended the tile shows its
// last values greyed and does not open either.
TEST_F(Keyboard, AnOutputNotReportedOrNotConnectedDoesNotOpen) {
    window->session().DisconnectedReset(QStringLiteral("Disconnected by Software Timeout"));
    EXPECT_FALSE(window->Tile[2]->isEnabled());
    window->Tile[2]->open();
    QTest::keyClick(window->Tile[2], Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty());

    Close();
    Form1& w = Open();
    w.show();
    w.databaseWindows().openEditor = [this](QWidget*, const QString& title) { opened << title; };
    ConnectAnswered(w);
    ASSERT_FALSE(w.Picture1[2]->isVisible());
    w.Tile[2]->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w.Tile[2], Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty());
}

// A click on the picture opens the editor once (the tile around it does
// not open it again); a click elsewhere on the tile opens it too.
TEST_F(Keyboard, ClicksOpenOnce) {
    QTest::mouseClick(window->Picture1[1], Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{" 2"});
    QTest::mouseClick(window->Label1[3], Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{" 2", " 4"}));
}

// Tab reaches one tile, the one last visited, and goes on past the tiles.
TEST_F(Keyboard, TabReachesTheLastVisitedTileOnly) {
    const QList<QWidget*> stops = a11y::TabStops(window.get());
    int tiles = 0;
    for (QWidget* w : stops) tiles += qobject_cast<OutputTile*>(w) != nullptr;
    EXPECT_EQ(tiles, 1);
    window->Tile[0]->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(Focused(), Qt::Key_Down);
    QTest::keyClick(Focused(), Qt::Key_Down); // output 9
    QWidget* before = window->Tile[8];
    // Away and back: Tab and Shift+Tab around the chain come back to 9.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), before);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), before);
}

// The main window's Tab chain in reading order: the tiles, then the buttons
// under them.
TEST_F(Keyboard, MainWindowTabOrder) {
    window->Tile[0]->setFocus(Qt::TabFocusReason);
    QStringList chain{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == window->Tile[0]) break;
        chain << QApplication::focusWidget()->objectName();
    }
    // Connect is disabled while connected.
    EXPECT_EQ(chain, (QStringList{"Tile1", "Command2", "Command3", "cmdUninitButton"}));
}

TEST_F(Keyboard, TileIsAButtonSayingItsOutputValueAndState) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(window->Tile[3]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Output 4: Throttle Position"));
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("value 23, percent, sine wave output, no live value"));
    // A new value is said at once.
    fake->fire(qz5::ev::Value, {host::Variant(std::int32_t(57)), host::Variant(std::int32_t(4))});
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("value 57, percent, sine wave output, no live value"));
    // Pressed through its action, the editor opens once the caller has its
    // answer (the editor is modal).
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(opened.isEmpty());
    QTRY_COMPARE(opened, QStringList{" 4"});
    // Disconnected: the tile keeps what it showed, says it is not
    // connected, and cannot be pressed.
    window->session().DisconnectedReset(QStringLiteral("Disconnected by Software Timeout"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Output 4: Throttle Position"));
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("value 57, percent, sine wave output, not connected"));
    EXPECT_TRUE(a->state().disabled);
}

// Every focusable control of the main window has a name, the tiles' text
// boxes too (they take the focus with a click).
TEST_F(Keyboard, EveryControlNamed) {
    QStringList unnamed;
    for (QWidget* w : a11y::Unnamed(window.get())) unnamed << w->objectName();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(a11y::SpokenName(window->Text3[4]), QStringLiteral("Output 5 value"));
}

TEST_F(Keyboard, DataErrorBoxReadsAsOneMessage) {
    Dialog2 box;
    box.setLabels(QStringLiteral("Invalid OutputOffset Sent:"), QStringLiteral("5"),
                  QStringLiteral("Retained OutputOffset:"), QStringLiteral("3"));
    const QString whole = QStringLiteral("A Data Value Was Not Accepted By The Vantor! Invalid OutputOffset Sent: 5 "
                                         "Retained OutputOffset: 3");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&box)->text(QAccessible::Description), whole);
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(ok)->text(QAccessible::Description), whole);
}

// View, High Contrast: the user's choice in VantorConfig.ini, else the
// desktop's wish.
class HighContrastChoice : public ConfigTest {
protected:
    void SetUp() override { savedWish = qgetenv("VANTOR_HIGH_CONTRAST"); }
    void TearDown() override {
        window.reset();
        a11y::SetHighContrast(false);
        if (savedWish.isNull()) qunsetenv("VANTOR_HIGH_CONTRAST");
        else qputenv("VANTOR_HIGH_CONTRAST", savedWish);
    }
    QAction* Command() const { return window->findChild<QAction*>(QStringLiteral("mnuHighContrast")); }
    QByteArray savedWish;
};

TEST_F(HighContrastChoice, ChosenInTheViewMenuAndKept) {
    WritePort(" 2");
    qunsetenv("VANTOR_HIGH_CONTRAST");
    Open();
    ASSERT_NE(Command(), nullptr);
    EXPECT_FALSE(Command()->isChecked());
    EXPECT_FALSE(a11y::HighContrast());
    Command()->trigger();
    EXPECT_TRUE(a11y::HighContrast());
    EXPECT_TRUE(Command()->isChecked());
    EXPECT_EQ(ConfigFileText(), "[Communications]\nCOM Port= 2\n\n[View]\nHigh Contrast=1\n");
    // The next start comes up in high contrast.
    Close();
    a11y::SetHighContrast(false);
    Open();
    EXPECT_TRUE(a11y::HighContrast());
    EXPECT_TRUE(Command()->isChecked());
    Command()->trigger();
    EXPECT_FALSE(a11y::HighContrast());
    EXPECT_EQ(ConfigFileText(), "[Communications]\nCOM Port= 2\n\n[View]\nHigh Contrast=0\n");
}

TEST_F(HighContrastChoice, OnWhenTheDesktopAsksUnlessTheUserSaidNo) {
    WritePort(" 2");
    qputenv("VANTOR_HIGH_CONTRAST", "1");
    Open();
    EXPECT_TRUE(a11y::HighContrast());
    EXPECT_TRUE(Command()->isChecked());
    Close();
    a11y::SetHighContrast(false);
    WritePort(" 2");
    ASSERT_TRUE(profile::WriteString(profile::ConfigFile(), QStringLiteral("View"), QStringLiteral("High Contrast"),
                                     QStringLiteral("0")));
    Open();
    EXPECT_FALSE(a11y::HighContrast());
    EXPECT_FALSE(Command()->isChecked());
}

} // namespace
} // namespace vcfg::test
