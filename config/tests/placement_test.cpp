// Windows open where one looks: Live Values beside the main window (or
// centred on it), the protocol monitor docked with ten rows in view.
#include "testenv.h"

#include "liveview.h"
#include "protocolmonitor.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>

namespace vcfg::test {
namespace {

struct PlaceCase {
    const char* name;
    QRect main;
    QSize size;
    QRect expected;
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, BesideTheMainWindowElseCentredOnIt) {
    const PlaceCase& c = GetParam();
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(PlaceBeside(c.main, c.size, screen), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(LiveValues, Placement, ::testing::Values(
    PlaceCase{"room_on_the_right", {100, 100, 800, 600}, {900, 500}, {908, 100, 900, 500}},
    PlaceCase{"room_on_the_left_only", {1000, 200, 800, 600}, {900, 500}, {92, 200, 900, 500}},
    PlaceCase{"top_held_on_the_screen", {100, 700, 800, 300}, {900, 500}, {908, 580, 900, 500}},
    PlaceCase{"no_room_beside_so_centred", {500, 200, 900, 600}, {1000, 520}, {450, 240, 1000, 520}},
    PlaceCase{"centred_but_held_on_the_screen", {0, 0, 1800, 1000}, {1000, 1100}, {400, 0, 1000, 1100}}),
    [](const ::testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });
// clang-format on

class WindowsWhereOneLooks : public ConfigTest {};

// Opened from the main window, Live Values lies beside it or centred on
// it, never at the screen's corner over it.
TEST_F(WindowsWhereOneLooks, LiveValuesOpensBesideOrCentredOnTheMainWindow) {
    Form1& w = Open();
    w.show();
    const QRect screen = w.screen()->availableGeometry();
    w.move(screen.left() + 40, screen.top() + 60);
    QApplication::processEvents();
    LiveValuesWindow* live = w.ShowLiveValues();
    QApplication::processEvents();
    const QRect main = w.frameGeometry(), shown = live->frameGeometry();
    const bool beside = shown.left() > main.right() || shown.right() < main.left();
    // Centred, or as near as the screen allows (the test's screen is small).
    const bool centred =
        (shown.center() - main.center()).manhattanLength() <= 2 ||
        (screen.contains(shown) && (shown.right() == screen.right() || shown.left() == screen.left()) &&
         std::abs(shown.center().y() - main.center().y()) <= 2);
    EXPECT_TRUE(beside || centred) << "main " << main.x() << "," << main.y() << " " << main.width() << "x"
                                   << main.height() << ", live " << shown.x() << "," << shown.y() << " "
                                   << shown.width() << "x" << shown.height();
    EXPECT_NE(shown.topLeft(), screen.topLeft());
    EXPECT_EQ(shown.topLeft(), PlaceBeside(main, shown.size(), screen).topLeft());
}

// Docked at the bottom of the main window, the monitor shows ten rows of the
// wire at least, however little room the window had.
TEST_F(WindowsWhereOneLooks, TheProtocolMonitorDocksWithTenRowsInView) {
    Form1& w = Open();
    w.show();
    QApplication::processEvents();
    auto* open = w.findChild<QAction*>(QStringLiteral("mnuProtocolMonitor"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    QApplication::processEvents();
    auto* monitor = w.findChild<monitor::ProtocolMonitor*>(QStringLiteral("ProtocolMonitor"));
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(monitor->isVisible());
    QTableView& table = monitor->table();
    const int row = table.verticalHeader()->defaultSectionSize();
    ASSERT_GT(row, 0);
    EXPECT_GE(table.viewport()->height() / row, monitor::ProtocolMonitor::kRowsInView)
        << "viewport " << table.viewport()->height() << " px, rows of " << row << " px";
}

} // namespace
} // namespace vcfg::test
