// Pictile's states and events, driven on a real widget with Qt Test mouse
// events and hover-timer ticks. Each row is a script with the exact events it
// must raise.
#include "support.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;

namespace {

// An 80 × 60 picture whose opaque part is (10, 10)–(70, 40): the hit
// rectangle of a transparent picture button. The caption lies below it.
QImage buttonPicture() {
    // The magenta around the blue block is what the control treats as transparent. The loops stop
    // before 40 and 70, which makes (69, 39) the last opaque pixel.
    QImage im(80, 60, QImage::Format_RGB32);
    im.fill(qRgb(255, 0, 255));
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 70; ++x) im.setPixel(x, y, qRgb(30, 90, 200));
    return im;
}

const QPoint kIn(40, 25);        // inside the hit rectangle
const QPoint kIn2(41, 26);       // inside too (a move to where the pointer is brings no message)
const QPoint kBeside(5, 5);      // over the control, outside the hit rectangle
const QPoint kCaption(40, 52);   // over the caption
const QPoint kLastIn(69, 39);    // the last pixel inside (right and bottom are exclusive)
const QPoint kRightEdge(70, 25); // the right edge itself is outside

// Move and Drag make the same Qt Test call. What sets them apart is whether an earlier Press still
// holds the button, so a Drag belongs between a Press and its Release.
enum class Op { Move, Leave, Press, Drag, Release, Tick, DoubleClick };
// Leave and Tick ignore the position, and only the press, release and double-click steps use the
// modifiers.
struct Step {
    Op op;
    QPoint at{};
    Qt::KeyboardModifiers keys{};
};

// One script and what must hold after its last step. The events are the whole log joined by
// spaces, so an extra, missing or reordered event fails the row. An empty setup leaves the control
// as Scene made it.
struct Row {
    const char* name;
    std::function<void(CPictileCtrl&)> setup;
    std::vector<Step> steps;
    std::string events;
    ButtonState state;
    bool hover;
    bool timerRuns;
};

// A visible window with one picture button and a log of its events. The order in the constructor
// matters: the window must be exposed and the control painted before the mouse can hit anything,
// and the log is attached last so that it holds nothing from the set-up.
class Scene {
public:
    Scene() {
        parent.resize(200, 150);
        control = new CPictileCtrl(&parent);
        control->move(20, 20);
        control->setPictureUp(QPixmap::fromImage(buttonPicture()));
        parent.show();
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
        // Away from where the scripts point: a move to where the pointer
        // already is brings no message.
        QCursor::setPos(parent.mapToGlobal(QPoint(199, 149)));
        control->repaint(); // the first draw sets the hit and caption rectangles
        control->Advise(&log);
    }
    // Members are destroyed in reverse order, so the log goes before the parent, which deletes the
    // control. Detaching first keeps the control from holding a sink that no longer exists.
    ~Scene() { control->Advise(nullptr); }

    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            switch (s.op) {
            case Op::Move: QTest::mouseMove(control, s.at); break; // no button: the pointer moves
            // The pointer goes to the parent window, away from the control. In the scripts it
            // takes a later tick to end the hover, so a Leave alone brings no MouseExit.
            case Op::Leave: QTest::mouseMove(&parent, QPoint(190, 140)); break;
            case Op::Press: QTest::mousePress(control, Qt::LeftButton, s.keys, s.at); break;
            case Op::Drag: QTest::mouseMove(control, s.at); break; // with the button held
            case Op::Release: QTest::mouseRelease(control, Qt::LeftButton, s.keys, s.at); break;
            case Op::DoubleClick: QTest::mouseDClick(control, Qt::LeftButton, s.keys, s.at); break;
            // The tick is made by hand, so a script does not have to wait for the real interval.
            case Op::Tick:
                // A tick only arrives while a timer runs.
                if (control->HoverTimer()) control->TimerTick(control->HoverTimer());
                break;
            }
            // Lets Qt deliver what a step has posted before the next step begins.
            QCoreApplication::processEvents();
        }
    }

    QWidget parent;
    // Owned by the parent window, which deletes it.
    CPictileCtrl* control;
    EventLog log;
};

// The table fixes these rules: a press counts only inside the hit rectangle, a release inside
// raises Click before MouseUp, and a release outside raises MouseUp alone, even when its press was
// ignored. Hover and state are separate: after a click the state is Up while the hover and its
// timer may go on. Only a further move inside brings the highlight back, and without it a later
// tick raises no MouseExit.
std::vector<Row> rows() {
    using enum ButtonState;
    // Captures the state by value, since the set-up function runs long after this call has
    // returned.
    auto set = [](ButtonState state) { return [state](CPictileCtrl& c) { c.SetState(state); }; };
    auto clickable = [](CPictileCtrl& c) { c.SetClickableText(true); };
    // The arguments are the button, the modifier keys and the position, here the left button
    // without keys at kIn. Shift adds 1 to the second number and Ctrl adds 2, so both together
    // give 3.
    const std::string down = "MouseDown(1, 0, 40, 25)", up = "MouseUp(1, 0, 40, 25)";
    // clang-format off
    return {
        {"hover, then leave the window quickly", nullptr,
         {{Op::Move, kIn}, {Op::Leave}, {Op::Tick}}, "MouseEnter MouseExit", Up, false, false},
        {"hover starts the timer and stays while the pointer is inside", nullptr,
         {{Op::Move, kIn}, {Op::Tick}, {Op::Move, kLastIn}, {Op::Tick}}, "MouseEnter", Highlighted, true, true},
        {"press, drag out and back, release: Click then MouseUp", nullptr,
         {{Op::Move, kIn}, {Op::Press, kIn}, {Op::Drag, kBeside}, {Op::Drag, kIn}, {Op::Release, kIn}},
         "MouseEnter " + down + " Click " + up, Up, true, true},
        {"release after dragging out of the hit rectangle: MouseUp only", nullptr,
         {{Op::Move, kIn}, {Op::Press, kIn}, {Op::Drag, kBeside}, {Op::Release, kBeside}},
         "MouseEnter " + down + " MouseUp(1, 0, 5, 5)", Up, true, true},
        {"a press beside the hit rectangle does nothing, its release reports", nullptr,
         {{Op::Move, kBeside}, {Op::Press, kBeside}, {Op::Release, kBeside}}, "MouseUp(1, 0, 5, 5)", Up, false,
         false},
        {"the right edge is outside, the pixel before it inside", nullptr,
         {{Op::Move, kRightEdge}, {Op::Move, kLastIn}}, "MouseEnter", Highlighted, true, true},
        {"moving in with the button held neither enters nor highlights", nullptr,
         {{Op::Move, kBeside}, {Op::Press, kBeside}, {Op::Drag, kIn}, {Op::Release, kIn}}, up, Up, false, false},
        {"a press on a clickable caption raises ClickText alone", clickable,
         {{Op::Move, kCaption}, {Op::Press, kCaption}, {Op::Release, kCaption}}, "ClickText", Up, false, false},
        {"a clickable caption outside the hit rectangle does not hover", clickable,
         {{Op::Move, kCaption}, {Op::Tick}}, "", Up, false, false},
        {"disabled look ignores the mouse", set(Disabled),
         {{Op::Move, kIn}, {Op::Press, kIn}, {Op::Release, kIn}}, "", Disabled, false, false},
        {"checked ignores the mouse", set(Checked),
         {{Op::Move, kIn}, {Op::Press, kIn}, {Op::Drag, kBeside}, {Op::Release, kIn}}, "", Checked, false, false},
        {"hidden ignores the mouse", set(Hidden), {{Op::Move, kIn}, {Op::Press, kIn}, {Op::Release, kIn}}, "", Hidden,
         false, false},
        {"Shift gives 1", nullptr,
         {{Op::Press, kIn, Qt::ShiftModifier}, {Op::Release, kIn, Qt::ShiftModifier}},
         "MouseDown(1, 1, 40, 25) Click MouseUp(1, 1, 40, 25)", Up, false, false},
        {"Ctrl gives 2", nullptr,
         {{Op::Press, kIn, Qt::ControlModifier}, {Op::Release, kIn, Qt::ControlModifier}},
         "MouseDown(1, 2, 40, 25) Click MouseUp(1, 2, 40, 25)", Up, false, false},
        {"Shift and Ctrl give 3", nullptr,
         {{Op::Press, kIn, Qt::ShiftModifier | Qt::ControlModifier},
          {Op::Release, kIn, Qt::ShiftModifier | Qt::ControlModifier}},
         "MouseDown(1, 3, 40, 25) Click MouseUp(1, 3, 40, 25)", Up, false, false},
        {"Alt is never reported", nullptr,
         {{Op::Press, kIn, Qt::AltModifier}, {Op::Release, kIn, Qt::AltModifier}}, down + " Click " + up, Up, false,
         false},
        {"a loaded highlight: no MouseEnter, no timer, a click ends it", set(Highlighted),
         {{Op::Move, kIn}, {Op::Tick}, {Op::Press, kIn}, {Op::Release, kIn}}, down + " Click " + up, Up, false,
         false},
        {"after a click on a highlighted button the hover and its timer remain", nullptr,
         {{Op::Move, kIn}, {Op::Press, kIn}, {Op::Release, kIn}, {Op::Move, kIn2}, {Op::Leave}, {Op::Tick}},
         "MouseEnter " + down + " Click " + up + " MouseExit", Up, false, false},
        {"leaving without a move inside after a click raises no MouseExit", nullptr,
         {{Op::Move, kIn}, {Op::Press, kIn}, {Op::Release, kIn}, {Op::Leave}, {Op::Tick}},
         "MouseEnter " + down + " Click " + up, Up, true, true},
        // Qt delivers the second press of a double click as a press.
        {"a double click raises no DblClick", nullptr,
         {{Op::Press, kIn}, {Op::Release, kIn}, {Op::DoubleClick, kIn}, {Op::Release, kIn}},
         down + " Click " + up + " " + down + " Click " + up, Up, false, false},
    };
    // clang-format on
}

TEST(States, TransitionTableWithExactEvents) {
    for (const Row& r : rows()) {
        // A new scene for each row, so no hover, timer or log entry passes to the next one. Qt
        // Test remembers a held button even so, which is why each script that presses also
        // releases.
        Scene scene;
        // Calling an empty std::function would throw, and most rows have no set-up.
        if (r.setup) r.setup(*scene.control);
        scene.run(r.steps);
        EXPECT_EQ(scene.log.joined(), r.events) << r.name;
        EXPECT_EQ(scene.control->GetState(), r.state) << r.name;
        EXPECT_EQ(scene.control->IsHovering(), r.hover) << r.name;
        // HoverTimer gives 0 when no timer runs and the timer's id otherwise.
        EXPECT_EQ(scene.control->HoverTimer() != 0, r.timerRuns) << r.name;
    }
}

// The table looks only at the end of a script, so the states during a drag are checked here. The
// button stays down from one call of run to the next.
TEST(States, DraggingShowsFiveOutsideAndOneInside) {
    Scene scene;
    scene.run({{Op::Press, kIn}});
    EXPECT_EQ(scene.control->GetState(), ButtonState::Down);
    scene.run({{Op::Drag, kBeside}});
    EXPECT_EQ(scene.control->GetState(), ButtonState::DownOutside);
    scene.run({{Op::Drag, kIn}});
    EXPECT_EQ(scene.control->GetState(), ButtonState::Down);
    scene.run({{Op::Release, kIn}}); // Qt Test keeps a held button from one test to the next
}

TEST(States, ClickableCaptionHoverEndsWithATick) {
    Scene scene;
    scene.control->SetClickableText(true);
    // The move to kIn comes first because it starts the hover timer: without one, the Tick step
    // below would do nothing.
    scene.run({{Op::Move, kIn}, {Op::Move, kCaption}});
    EXPECT_TRUE(scene.control->IsCaptionHover());
    scene.run({{Op::Move, kIn2}, {Op::Tick}}); // back over the picture: the tick clears it
    EXPECT_FALSE(scene.control->IsCaptionHover());
    EXPECT_EQ(scene.control->GetState(), ButtonState::Highlighted);
}

TEST(States, TheRealHoverTimerEndsTheHighlight) {
    Scene scene;
    QSignalSpy exits(scene.control, &CPictileCtrl::MouseExit);
    scene.run({{Op::Move, kIn}});
    ASSERT_EQ(scene.control->HoverTimer(), CPictileCtrl::HoverTimerId);
    scene.run({{Op::Leave}});
    // The wait runs the event loop until the signal comes, so the control's own timer has to find
    // that the pointer has gone. One second leaves room for about ten intervals.
    EXPECT_TRUE(exits.wait(1000)); // a 100 ms timer, no hand-made tick
    EXPECT_EQ(scene.log.joined(), "MouseEnter MouseExit");
    EXPECT_EQ(scene.control->GetState(), ButtonState::Up);
    EXPECT_EQ(scene.control->HoverTimer(), 0);
}

TEST(States, QtSignalsMirrorTheEvents) {
    Scene scene;
    QSignalSpy clicks(scene.control, &CPictileCtrl::Click);
    QSignalSpy downs(scene.control, &CPictileCtrl::MouseDown);
    scene.run({{Op::Press, kIn, Qt::ShiftModifier}, {Op::Release, kIn}});
    EXPECT_EQ(clicks.count(), 1);
    ASSERT_EQ(downs.count(), 1);
    // downs[0] holds the arguments of the first signal in the order the log prints them: index 1
    // is the modifier number, 1 for Shift, and index 2 is x.
    EXPECT_EQ(downs[0][1].value<short>(), 1);
    EXPECT_EQ(downs[0][2].toInt(), 40);
}

TEST(States, ADisabledWindowGetsNoInput) {
    Scene scene;
    // Unlike the Disabled state in the table, which is set through SetState, this switches off the
    // control itself and leaves its state alone.
    scene.control->SetEnabled(false);
    scene.run({{Op::Move, kIn}, {Op::Press, kIn}, {Op::Release, kIn}});
    EXPECT_EQ(scene.log.joined(), "");
    EXPECT_EQ(scene.control->GetState(), ButtonState::Up); // Enabled does not change State
}

TEST(States, ReleaseRepaintsAtOnceBeforeItsEvents) {
    CPictileCtrl c;
    RecordingSite site;
    c.SetSite(&site);
    QImage device(100, 50, QImage::Format_RGB32);
    // The control has no window here, so it is drawn once into an image before the direct calls,
    // as Scene paints its control before any input.
    c.DrawTo(device, device.rect());
    // Notes the site's refresh count at the moment of each event, which shows whether a repaint
    // came before or after it.
    struct Probe : host::EventSink {
        RecordingSite* site;
        std::vector<int> refreshedAt;
        void OnEvent(host::DispId, std::span<const host::Variant>) override { refreshedAt.push_back(site->refreshed); }
    } probe;
    probe.site = &site;
    c.Advise(&probe);
    c.LeftButtonDown({10, 10}, host::mk::LButton);
    // Taken after the press, so that repaints caused by the press do not count.
    const int before = site.refreshed;
    c.LeftButtonUp({10, 10}, 0);
    // ASSERT, because the next line reads index 1. That entry is Click, the first event of the
    // release: a count of before + 1 means that exactly one refresh came between the press and it.
    ASSERT_EQ(probe.refreshedAt.size(), 3u); // MouseDown, Click, MouseUp
    EXPECT_EQ(probe.refreshedAt[1], before + 1);
    // The probe and the site were declared after the control and are destroyed before it, so both
    // must be detached here.
    c.Advise(nullptr);
    c.SetSite(nullptr);
}

} // namespace
