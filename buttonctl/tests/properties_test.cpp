// Pictile's automation surface: values of a new instance, what assigning
// each property does, pictures, presets and the identity.
#include "support.h"

#include "buttonctl/imaging.h"
#include "buttonctl/samples.h"
#include "prompt/prompt.h"

#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace testing_support;
using host::Color;
using host::Variant;

namespace {

// A control attached to a site that records what the control asks of its container: redraws,
// modified marks, sizes, messages. The aliases below reuse it under other names to group the
// tests. Tests that need a clean start for each table row make their own control and site instead.
struct Fixture : ::testing::Test {
    CPictileCtrl control;
    RecordingSite site;
    void SetUp() override { control.SetSite(&site); }
    // Members are destroyed in reverse order, the site before the control, so the control is
    // detached while both still exist.
    void TearDown() override { control.SetSite(nullptr); }
};

using NewInstance = Fixture;

TEST_F(NewInstance, StartsWithTheDocumentedValues) {
    struct Row {
        const char* name;
        Variant value;
    };
    const Row rows[] = {
        {"State", std::int16_t{0}},
        {"TextLeft", 0},
        {"TextTop", 0},
        {"TextWidth", 0},
        {"TextHeight", 0},
        {"StretchType", std::int16_t{0}},
        {"Transparent", true},
        {"TextPosition", std::int16_t{2}},
        {"TextAlignment", std::int16_t{1}},
        {"OffsetTextDown", false},
        {"DisplayPicture", true},
        {"HighlightText", false},
        {"ClickableText", false},
        {"DropShadow", true},
        {"HighlightColor", Color{0x00FF0000}},
        {"ShadowColor", Color{0x00404040}},
        {"CheckedColor", Color{0x000000FF}},
        {"ButtonLeft", -1},
        {"ButtonTop", -1},
        {"PaintPalette", std::int16_t{0}},
        {"ButtonType", std::int16_t{0}},
        {"WrapText", false},
        {"HitWholeButton", false},
        {"BackColor", Color{0x00FF00FF}},
        {"Text", u"Label"},
        {"Enabled", true},
        {"ReadyState", 4},
    };
    for (const auto& r : rows) EXPECT_EQ(get(control, r.name), r.value) << r.name;
    const auto font = get(control, "Font").toFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(*font, host::Font{}); // MS Sans Serif, 8 pt, 400, charset 0, plain
    for (const char* slot : {"PictureUp", "PictureDown", "PictureHighlight", "PictureDisabled", "PictureChecked"}) {
        const auto p = get(control, slot).toPicture();
        ASSERT_TRUE(p) << slot << ": reading gives an empty picture, not nothing";
        EXPECT_EQ(p->type, host::PictureType::None) << slot;
    }
    // The hit rectangle stays empty until a draw sets it.
    EXPECT_EQ(control.HitRect(), host::Rect{});
    // This is the state that assigning 7 would restore before any 6 has been assigned.
    EXPECT_EQ(control.GetSavedState(), ButtonState::Up);
    EXPECT_FALSE(control.IsHovering());
    EXPECT_EQ(control.HoverTimer(), 0);
}

TEST_F(NewInstance, PublishesItsIdentityAndHidesHitWholeButtonFromTheDescription) {
    const host::TypeInfo& t = control.typeInfo();
    EXPECT_EQ(t.dispatchName, "_DPictile");
    EXPECT_EQ(t.dispatchHelp, "Dispatch interface for Pictile Control");
    EXPECT_EQ(t.eventsName, "_DPictileEvents");
    EXPECT_EQ(t.eventsHelp, "Event interface for Pictile Control");
    // The identifiers themselves are not fixed here, only that both exist and differ.
    EXPECT_FALSE(t.dispatchGuid.empty());
    EXPECT_FALSE(t.eventsGuid.empty());
    EXPECT_NE(t.dispatchGuid, t.eventsGuid);
    // The control's own members are 1 to 28 in order.
    const char* own[] = {"State",           "TextLeft",       "TextTop",       "TextWidth",     "TextHeight",
                         "StretchType",     "Transparent",    "PictureUp",     "PictureDown",   "PictureHighlight",
                         "PictureDisabled", "PictureChecked", "TextPosition",  "TextAlignment", "OffsetTextDown",
                         "DisplayPicture",  "HighlightText",  "ClickableText", "DropShadow",    "HighlightColor",
                         "ShadowColor",     "CheckedColor",   "ButtonLeft",    "ButtonTop",     "PaintPalette",
                         "ButtonType",      "WrapText",       "HitWholeButton"};
    // The place in the list and the id go together: the member at index 0 has id 1, the one at
    // index 27 has id 28. A new member put in the middle would shift the ids that containers
    // already use.
    for (int i = 0; i < 28; ++i) {
        ASSERT_LT(std::size_t(i), t.members.size());
        EXPECT_EQ(t.members[i].id, i + 1);
        EXPECT_EQ(t.members[i].name, own[i]);
    }
    // The member is marked as not described, yet it can still be found by name in any letter case,
    // and written and read like the others.
    const host::MemberInfo* hit = t.member("HitWholeButton");
    ASSERT_TRUE(hit);
    EXPECT_FALSE(hit->described);
    EXPECT_EQ(control.IdOfName("hitwholebutton"), 28);
    put(control, "HitWholeButton", true);
    EXPECT_EQ(get(control, "HitWholeButton"), Variant(true));
    // Declared as 16-bit, exchanged as 32-bit.
    EXPECT_EQ(t.member("TextLeft")->valueType, host::VarType::I4);
    EXPECT_EQ(t.member("TextLeft")->declaredValueType, host::VarType::I2);
    // Standard ids; ReadyState cannot be written; DblClick and Error are declared.
    EXPECT_EQ(control.IdOfName("BackColor"), -501);
    EXPECT_EQ(control.IdOfName("AboutBox"), -552);
    std::vector<Variant> one{Variant(1)};
    // ReadyState reads as 4 in a new instance, but a put through the automation surface has to
    // report failure.
    EXPECT_FALSE(control.Invoke("ReadyState", host::InvokeKind::Put, one).ok());
    ASSERT_TRUE(t.event(-601));
    EXPECT_EQ(t.event(-601)->name, "DblClick");
    ASSERT_TRUE(t.event(-608));
    EXPECT_EQ(t.event(-608)->params.size(), 7u);
    EXPECT_EQ(t.event(-605)->params.size(), 4u);
    // The control's own property page comes first, followed by three more.
    EXPECT_EQ(CPictileCtrl::PropertyPages().front(), "PICTILE.PictilePropPage.1");
    EXPECT_EQ(CPictileCtrl::PropertyPages().size(), 4u);
}

using Assigning = Fixture;

// Assigning 6 first copies the present state into the saved state and then stores 6. Assigning 7
// is not stored: it copies the saved state back. With 3, 6, 6, 7 the first 6 saves 3, the second
// saves 6, and 7 therefore restores 6.
TEST_F(Assigning, StateSixSavesAndSevenRestores) {
    struct Row {
        const char* name;
        std::vector<int> puts;
        int state;
        int saved;
    };
    const Row rows[] = {
        {"6 then 7 returns to the state before", {2, 6, 7}, 2, 2},
        {"7 without a 6 restores the initial 0", {4, 7}, 0, 0},
        {"a second 6 saves the 6", {3, 6, 6, 7}, 6, 6},
        {"other values are stored as they are", {9}, 9, 0},
        {"negative values too", {-3}, -3, 0},
    };
    for (const auto& r : rows) {
        CPictileCtrl c;
        for (int v : r.puts) put(c, "State", std::int16_t(v));
        EXPECT_EQ(get(c, "State"), Variant(std::int16_t(r.state))) << r.name;
        EXPECT_EQ(c.GetSavedState(), ButtonState(r.saved)) << r.name;
    }
}

// The text rectangle is kept as four edges, not as a position and a size. Setting TextWidth puts
// the right edge at left + width, while setting TextLeft moves the left edge alone. Width 50 then
// left 10 gives the edges 10 and 50 and a width of 40; in the other order the right edge becomes
// 60.
TEST_F(Assigning, TextEdgesMoveOneEdgeAndKeepTheOther) {
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, int>> puts;
        host::Rect rect;
    };
    const Row rows[] = {
        {"width then left keeps the right edge", {{"TextWidth", 50}, {"TextLeft", 10}}, {10, 0, 50, 0}},
        {"left then width measures from the new left", {{"TextLeft", 10}, {"TextWidth", 50}}, {10, 0, 60, 0}},
        {"height then top keeps the bottom edge", {{"TextHeight", 20}, {"TextTop", 5}}, {0, 5, 0, 20}},
        {"values beyond 16 bits are kept", {{"TextWidth", 70000}}, {0, 0, 70000, 0}},
    };
    for (const auto& r : rows) {
        CPictileCtrl c;
        for (const auto& [name, v] : r.puts) put(c, name, std::int32_t(v));
        EXPECT_EQ(c.TextRect(), r.rect) << r.name;
        // The width is not stored but measured from the edges when it is read, so it can differ
        // from the value that was put: 40 in the first row.
        EXPECT_EQ(get(c, "TextWidth"), Variant(r.rect.width())) << r.name;
    }
    // The counter is cleared so that the check below sees this one assignment alone.
    site.invalidated = 0;
    put(control, "TextLeft", 3);
    EXPECT_EQ(site.invalidated, 0) << "no redraw";
}

// The two flags are independent: a property can ask for a redraw, mark the control modified, do
// both or, like OffsetTextDown, do neither. Whoever changes a setter has to keep its row true,
// since a container relies on the modified mark to know that there is something to save.
TEST_F(Assigning, RedrawsAndModifiedFlagsFollowEachProperty) {
    struct Row {
        const char* name;
        Variant value;
        bool redraws;
        bool marksModified;
    };
    const Row rows[] = {
        {"State", std::int16_t{2}, true, false},
        {"StretchType", std::int16_t{1}, true, false},
        {"Transparent", false, true, false},
        {"TextPosition", std::int16_t{0}, true, false},
        {"TextAlignment", std::int16_t{2}, true, false},
        {"OffsetTextDown", true, false, false},
        {"DisplayPicture", false, true, false},
        {"HighlightText", true, false, false},
        {"ClickableText", true, false, false},
        {"DropShadow", false, true, true},
        {"HighlightColor", Color{1}, true, true},
        {"ShadowColor", Color{2}, true, true},
        {"CheckedColor", Color{3}, true, true},
        {"ButtonLeft", 5, false, true},
        {"ButtonTop", 6, false, true},
        {"PaintPalette", std::int16_t{1}, true, false},
        {"WrapText", true, false, true},
        {"HitWholeButton", true, false, true},
        {"BackColor", Color{0x00FFFFFF}, true, false},
        {"Text", u"Go", true, false},
        {"ForeColor", Color{0x000000FF}, true, true},
    };
    for (const auto& r : rows) {
        // A new control and site for each row start the counters at zero, so a count can only come
        // from the one put. The values differ from those of a new instance, so the put is a real
        // change.
        CPictileCtrl c;
        RecordingSite s;
        c.SetSite(&s);
        put(c, r.name, r.value);
        EXPECT_EQ(get(c, r.name), r.value) << r.name;
        EXPECT_EQ(s.invalidated > 0, r.redraws) << r.name;
        EXPECT_EQ(s.modified > 0, r.marksModified) << r.name;
        c.SetSite(nullptr);
    }
}

TEST_F(Assigning, ColoursTakeWholeNumbersAndTextReturnsACopy) {
    put(control, "BackColor", 0x00FFFFFF); // an integer converts to a colour
    EXPECT_EQ(get(control, "BackColor"), Variant(Color{0x00FFFFFF}));
    // The ampersand comes back as it was given, neither doubled nor removed.
    put(control, "Text", u"A&B");
    auto t = get(control, "Text");
    EXPECT_EQ(t, Variant(u"A&B"));
}

// Putting ButtonType runs a preset that overwrites other properties, so code that sets both must
// put ButtonType first. The number itself is stored as given: -1 reads back as -1, although it
// presets like 0.
TEST_F(Assigning, ButtonTypePresetsOverwriteTheirProperties) {
    struct Expect {
        bool transparent, display;
        int position;
        bool shadow;
        int border;
    };
    struct Row {
        const char* name;
        std::vector<int> types;
        Expect e;
    };
    const Row rows[] = {
        {"1: plain push button", {1}, {false, false, 1, true, 1}},
        {"1 then 0 turns the picture button back on", {1, 0}, {true, true, 2, true, 0}},
        {"2 keeps the text position and drops the shadow", {2}, {true, true, 0, false, 0}},
        {"3 as 2", {3}, {true, true, 0, false, 0}},
        {"a negative value presets like 0", {1, -1}, {true, true, 2, true, 0}},
        {"4 presets like 0", {1, 4}, {true, true, 2, true, 0}},
    };
    for (const auto& r : rows) {
        CPictileCtrl c;
        // These five values are set away from what the presets write, to show which ones a preset
        // touches. Types 2 and 3 leave TextPosition at this 0, whereas 0 and 1 replace it with 2
        // and 1. TextAlignment returns to 1 and the three flags are cleared in every row.
        put(c, "TextPosition", std::int16_t{0});
        put(c, "TextAlignment", std::int16_t{2});
        put(c, "OffsetTextDown", true);
        put(c, "HighlightText", true);
        put(c, "ClickableText", true);
        for (int t : r.types) put(c, "ButtonType", std::int16_t(t));
        EXPECT_EQ(get(c, "ButtonType"), Variant(std::int16_t(r.types.back()))) << r.name;
        EXPECT_EQ(get(c, "Transparent"), Variant(r.e.transparent)) << r.name;
        EXPECT_EQ(get(c, "DisplayPicture"), Variant(r.e.display)) << r.name;
        EXPECT_EQ(get(c, "TextPosition"), Variant(std::int16_t(r.e.position))) << r.name;
        EXPECT_EQ(get(c, "TextAlignment"), Variant(std::int16_t{1})) << r.name;
        EXPECT_EQ(get(c, "DropShadow"), Variant(r.e.shadow)) << r.name;
        EXPECT_EQ(get(c, "BorderStyle"), Variant(std::int16_t(r.e.border))) << r.name;
        for (const char* off : {"OffsetTextDown", "HighlightText", "ClickableText"})
            EXPECT_EQ(get(c, off), Variant(false)) << r.name << ' ' << off;
    }
}

// The frame is taken off on both sides: 40 - 2 * 1 = 38 and 30 - 2 * 1 = 28. With Appearance 1 the
// two-pixel edge replaces the line and is not added to it, so the width is 40 - 2 * 2 = 36, not
// 34.
TEST_F(Assigning, BorderStyleOneFramesTheClientArea) {
    control.resize(40, 30);
    put(control, "ButtonType", std::int16_t{1});
    EXPECT_EQ(control.clientRect(), QRect(1, 1, 38, 28)); // a one-pixel line around
    put(control, "Appearance", std::int16_t{1});
    EXPECT_EQ(control.clientRect(), QRect(2, 2, 36, 26)); // the sunken 3-D edge
}

using Pictures = Fixture;

TEST_F(Pictures, IconsAreRefusedAndOnlyTheUpPictureKeepsItsOld) {
    const auto old = bitmap(20, 20);
    for (const char* slot : {"PictureUp", "PictureDown", "PictureChecked"}) put(control, slot, old);
    // Filling the slots above has already asked for redraws, so the records are cleared before the
    // icons are tried.
    site.messages.clear();
    site.invalidated = 0;
    put(control, "PictureDown", icon());
    put(control, "PictureUp", icon());
    put(control, "PictureChecked", icon());
    ASSERT_EQ(site.messages.size(), 3u);
    for (const auto& m : site.messages) {
        EXPECT_EQ(m.first, u"Pictile"); // the module's name
        EXPECT_EQ(m.second, u"Not a bitmap");
    }
    // A refused picture empties these two slots, although they held a valid bitmap before. The up
    // picture is the exception and keeps its old one.
    EXPECT_EQ(get(control, "PictureDown").toPicture()->type, host::PictureType::None);
    EXPECT_EQ(get(control, "PictureChecked").toPicture()->type, host::PictureType::None);
    EXPECT_EQ(*get(control, "PictureUp").toPicture(), *old);
    EXPECT_EQ(site.invalidated, 0) << "a refused picture draws nothing";
}

// The minimum of 15 applies to each side on its own and does not keep the proportions: 3 x 50
// becomes 15 x 50.
TEST_F(Pictures, TheUpPictureSizesTheControlNeverBelowFifteenPixels) {
    struct Row {
        const char* name;
        int w, h;
        int cw, ch;
    };
    const Row rows[] = {
        {"10 x 8 grows to the minimum", 10, 8, 15, 15},
        {"40 x 30 as it is", 40, 30, 40, 30},
        {"a thin one keeps its length", 3, 50, 15, 50},
    };
    for (const auto& r : rows) {
        CPictileCtrl c;
        RecordingSite s;
        c.SetSite(&s);
        put(c, "PictureUp", bitmap(r.w, r.h));
        ASSERT_EQ(s.sizeRequests.size(), 1u) << r.name;
        EXPECT_EQ(s.sizeRequests[0], (host::Size{r.cw, r.ch})) << r.name;
        EXPECT_EQ(c.Extent(), (host::Size{r.cw, r.ch})) << r.name;
        EXPECT_GT(s.invalidated, 0) << r.name;
        // The other slots never resize.
        put(c, "PictureDown", bitmap(90, 90));
        // The 90 x 90 picture is larger than the control, yet the count stays at the one request
        // made for the up picture.
        EXPECT_EQ(s.sizeRequests.size(), 1u) << r.name;
        c.SetSite(nullptr);
    }
}

TEST_F(Pictures, OnlyBitmapsThatDecodeWithinTheMaximumAreTaken) {
    // Works on a copy, so the bitmap passed in is not changed. The data stay those of a real
    // bitmap and only the size stated in the object is replaced, which tests a disagreement
    // between the two.
    auto claiming = [](host::PicturePtr real, int w, int h) {
        auto p = std::make_shared<host::Picture>(*real);
        p->widthPixels = w;
        p->heightPixels = h;
        return host::PicturePtr(std::move(p));
    };
    auto noPicture = std::make_shared<host::Picture>();
    noPicture->type = host::PictureType::Bitmap;
    // The stated size is well within the limit and the data begin with the letters of a bitmap
    // file, so nothing but the decoding can be the reason for the refusal.
    noPicture->widthPixels = noPicture->heightPixels = 4;
    noPicture->data = {'B', 'M', 'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    constexpr int kMax = CPictileCtrl::MaxPictureSide;
    struct Row {
        const char* name;
        host::PicturePtr picture;
        // The control's size after the picture is taken, or no value if it has to be refused. The
        // widest bitmap allowed is one pixel high, and the minimum turns that into a height of 15.
        std::optional<host::Size> size;
    };
    const Row rows[] = {
        // Once taken, every draw asked for gigabytes.
        {"a 154-byte file declaring 30000 x 30000", lyingBitmap(30000, 30000), std::nullopt},
        // width * 2540 overflowed 32 bits and made a 15 x 20 control.
        {"a header width of 1,000,000", lyingBitmap(1000000, 20), std::nullopt},
        {"a header width of -2^31", lyingBitmap(std::numeric_limits<std::int32_t>::min(), 20), std::nullopt},
        {"a real 10 x 8 bitmap whose object claims 30000 x 30000", claiming(bitmap(10, 8), 30000, 30000), std::nullopt},
        {"bytes that do not decode", noPicture, std::nullopt},
        {"a bitmap of the largest width", bitmap(kMax, 1), host::Size{kMax, 15}},
        {"one pixel wider", bitmap(kMax + 1, 1), std::nullopt},
    };
    const auto old = bitmap(20, 20);
    for (const auto& r : rows) {
        CPictileCtrl c;
        RecordingSite s;
        c.SetSite(&s);
        // Both slots first hold a valid picture, so the rows can show what a refusal leaves
        // behind. The up picture also sets the size to 20 x 20, and its request is cleared below
        // so that only the picture under test is counted.
        put(c, "PictureUp", old);
        put(c, "PictureDown", old);
        s.sizeRequests.clear();
        put(c, "PictureUp", r.picture);
        put(c, "PictureDown", r.picture);
        if (r.size) {
            EXPECT_TRUE(s.messages.empty()) << r.name;
            EXPECT_EQ(*get(c, "PictureUp").toPicture(), *r.picture) << r.name;
            // One request for two puts: the up slot sizes the control and the down slot does not.
            ASSERT_EQ(s.sizeRequests.size(), 1u) << r.name;
            EXPECT_EQ(s.sizeRequests[0], *r.size) << r.name;
        } else {
            // Refused as an icon is: the up picture keeps its old one, the
            // other slots empty, and the control keeps its size.
            ASSERT_EQ(s.messages.size(), 2u) << r.name;
            EXPECT_EQ(s.messages[0].second, u"Not a bitmap") << r.name;
            EXPECT_EQ(*get(c, "PictureUp").toPicture(), *old) << r.name;
            EXPECT_EQ(get(c, "PictureDown").toPicture()->type, host::PictureType::None) << r.name;
            EXPECT_TRUE(s.sizeRequests.empty()) << r.name;
            EXPECT_EQ(c.Extent(), (host::Size{20, 20})) << r.name;
        }
        c.SetSite(nullptr);
    }
}

// Nothing at all and a picture of type none are both a way to clear a slot and not an error: no
// message is shown, unlike for an icon or a bad bitmap.
TEST_F(Pictures, EmptyPicturesEmptyTheSlot) {
    put(control, "PictureHighlight", bitmap(5, 5));
    put(control, "PictureHighlight", Variant()); // nothing
    EXPECT_EQ(get(control, "PictureHighlight").toPicture()->type, host::PictureType::None);
    put(control, "PictureUp", bitmap(20, 20));
    put(control, "PictureUp", host::PicturePtr(std::make_shared<host::Picture>())); // a picture of type none
    EXPECT_EQ(get(control, "PictureUp").toPicture()->type, host::PictureType::None);
    EXPECT_TRUE(site.messages.empty());
}

TEST_F(Pictures, WidgetHostsShowTheMessageThroughThePrompter) {
    CPictileCtrl onForm; // no runtime host: the widget's own site
    // While it exists, the scripted prompter receives the messages and dialogs and keeps a record
    // of them, so no window waits for a user.
    prompt::ScriptedPrompter prompter;
    onForm.SetPicture(CPictileCtrl::Down, icon());
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("Not a bitmap"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("Pictile"));
    EXPECT_EQ(prompter.shown[0].buttons, prompt::Buttons::Ok);
    // From here on this variable hides the helper function of the same name, so the call of icon()
    // has to stay above it.
    QImage icon;
    // The dialog can only be looked into while it is open, so the picture is copied out of its
    // label here, before the answer closes it.
    prompter.answerDialog([&icon](QDialog& d) {
        for (const QLabel* l : d.findChildren<QLabel*>())
            if (!l->pixmap().isNull()) icon = l->pixmap().toImage();
        return int(QDialog::Accepted);
    });
    onForm.AboutBox();
    ASSERT_EQ(prompter.shown.size(), 2);
    EXPECT_EQ(prompter.shown[1].kind, prompt::ScriptedPrompter::Shown::Dialog);
    EXPECT_TRUE(prompter.shown[1].labels.contains(QStringLiteral("Pictile Control, Version 1.0")));

    // The icon's key-coloured pixels are transparent (they showed as a
    // magenta square), the rest is the picture, opaque.
    const QImage picture = pictile::samplePicture(32);
    // The sizes must agree before the loop reads the same coordinates from both images.
    ASSERT_EQ(icon.size(), picture.size());
    int keyed = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Alpha is set to opaque before the comparison, so that only the colour decides
            // whether a pixel is on the key.
            const QRgb colour = picture.pixel(x, y) | 0xFF000000u;
            // A keyed pixel must be zero in all four channels: its colour has to go as well as its
            // alpha.
            const QRgb want = colour == pictile::img::TransparencyKey ? 0u : colour;
            keyed += want == 0;
            ASSERT_EQ(icon.pixel(x, y), want) << x << ',' << y;
        }
    // Without a single keyed pixel in the sample the loop would prove nothing about transparency.
    EXPECT_GT(keyed, 0);
}

using Position = Fixture;

// As with the text edges, a put moves one edge and leaves the opposite one, so the control changes
// its size and not only its place. Left 30 under a right edge of 110 gives a width of 80, and top
// 25 above a bottom edge of 70 gives a height of 45.
TEST_F(Position, ButtonLeftAndTopMoveOneEdgeOfTheRectangleInTheContainer) {
    site.rect = host::Rect{10, 20, 110, 70};
    put(control, "ButtonLeft", 30);
    EXPECT_EQ(site.rect, (host::Rect{30, 20, 110, 70})); // the right edge stays
    put(control, "ButtonTop", 25);
    EXPECT_EQ(site.rect, (host::Rect{30, 25, 110, 70}));
    EXPECT_EQ(control.Extent(), (host::Size{80, 45}));
    EXPECT_EQ(get(control, "ButtonLeft"), Variant(30));

    // A container that cannot report the rectangle: only stored, marked modified.
    CPictileCtrl c;
    RecordingSite s;
    c.SetSite(&s);
    put(c, "ButtonLeft", 7);
    EXPECT_EQ(get(c, "ButtonLeft"), Variant(7));
    EXPECT_TRUE(s.rectRequests.empty());
    // The position is still worth saving although nothing was moved, hence the one modified mark.
    EXPECT_EQ(s.modified, 1);
    c.SetSite(nullptr);
}

TEST_F(Position, APinNearTheEndOfTheIntRangeSaturatesTheFarEdges) {
    // Any saved position loads; moving there kept the size by adding it to
    // the position, which overflowed.
    site.rect = host::Rect{0, 0, 100, 50};
    site.inPlace = true;
    ASSERT_TRUE(host::LoadFromPropertyBag(control, "ButtonLeft=2147483647\nButtonTop=2147483600\n"));
    QImage device(100, 50, QImage::Format_ARGB32);
    control.DrawTo(device, device.rect());
    constexpr int kMax = std::numeric_limits<int>::max();
    // The top 2147483600 plus the height 50 would be 2147483650, 3 more than the largest int, so
    // the bottom edge stops at 2147483647. The left edge is already at that limit, and the right
    // edge stops there too, which leaves a width of 0.
    EXPECT_EQ(site.rect, (host::Rect{kMax, 2147483600, kMax, kMax}));
}

TEST_F(Assigning, FontReinitialisesFromTheGivenObjectOrTheDefault) {
    auto f = std::make_shared<host::Font>();
    f->name = u"Courier";
    f->pointSize = 12;
    f->weight = 700;
    f->italic = true;
    put(control, "Font", host::FontPtr(f));
    // Compared by content, as the control may hand out a font object of its own.
    EXPECT_EQ(*get(control, "Font").toFont(), *f);
    put(control, "Font", Variant()); // nothing: the new-instance font
    EXPECT_EQ(*get(control, "Font").toFont(), host::Font{});
    EXPECT_GT(site.invalidated, 0);
}

// Each row assigns extreme values, draws once and then reads one property back. The same limits
// have to hold in three places: when a put works out an edge, when the draw uses the rectangle and
// when a size is measured from the edges.
TEST_F(Assigning, ExtremeNumbersSaturateAndNeverOverflow) {
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    auto huge = std::make_shared<host::Font>();
    huge->pointSize = 4.8e228; // any finite size is a font object's to hold
    struct Row {
        const char* name;
        std::function<void(CPictileCtrl&)> apply;
        const char* property;
        Variant expected;
    };
    // TextPosition 9 keeps the rectangle as given, so the draw after each
    // row also meets the extreme edges.
    const Row rows[] = {
        {"TextWidth 2147483647 after TextLeft 10: the right edge stops at the largest int",
         [](CPictileCtrl& c) {
             // The right edge would be 10 + 2147483647 and stops at 2147483647. Measured from the
             // left edge of 10, the width then reads as 10 less than was put.
             c.SetTextLeft(10);
             c.SetTextWidth(kMax);
         },
         "TextWidth", Variant(kMax - 10)},
        {"TextHeight 2147483647 after TextTop 10",
         [](CPictileCtrl& c) {
             c.SetTextTop(10);
             c.SetTextHeight(kMax);
         },
         "TextHeight", Variant(kMax - 10)},
        {"TextWidth -2147483648 after TextLeft -10: the right edge stops at the smallest int",
         [](CPictileCtrl& c) {
             // The right edge would be -10 - 2147483648 and stops at -2147483648. The width is
             // measured as -2147483648 + 10, so it is negative and still fits.
             c.SetTextLeft(-10);
             c.SetTextWidth(kMin);
         },
         "TextWidth", Variant(kMin + 10)},
        {"TextLeft -2147483648 under a right edge of 10: too wide to measure, the largest width",
         [](CPictileCtrl& c) {
             // Here both edges fit and only the difference does not: 10 + 2147483648 is too large
             // for an int, so the reading stops at the largest one.
             c.SetTextWidth(10);
             c.SetTextLeft(kMin);
         },
         "TextWidth", Variant(kMax)},
        {"TextTop -2147483648 under a bottom edge of 10",
         [](CPictileCtrl& c) {
             c.SetTextHeight(10);
             c.SetTextTop(kMin);
         },
         "TextHeight", Variant(kMax)},
        // Converting the size to int was undefined and laid the caption out
        // at TextTop 214748414 with a negative height.
        {"a font of 4.8e228 points is one that cannot be asked: a line of 0 at the bottom",
         [&](CPictileCtrl& c) {
             c.SetFont(huge);
             // This replaces the TextPosition 9 set before the row is applied, so in this row the
             // draw does lay the caption out. A line height of 0 at the bottom of a control 50
             // high puts its top at 50.
             c.SetTextPosition(TextPosition::Bottom);
         },
         "TextTop", Variant(50)},
    };
    for (const auto& r : rows) {
        CPictileCtrl c;
        c.SetExtent(100, 50);
        c.SetTextPosition(TextPosition(9)); // no layout: the rectangle stays as assigned
        c.SetState(ButtonState::Down);      // the pressed caption moves
        // With this flag and the pressed state, the draw also shifts the caption, which is one
        // more addition that has to cope with edges at the limits.
        c.SetOffsetTextDown(true);
        // The row comes after the common settings, so that it can override them, as the font row
        // does.
        r.apply(c);
        QImage device(100, 50, QImage::Format_ARGB32);
        device.fill(Qt::white);
        // The property is read after the draw. For the rows with TextPosition 9 this shows that
        // the draw left the assigned edges alone, and for the font row it is the draw that works
        // out TextTop.
        c.DrawTo(device, device.rect());
        EXPECT_EQ(get(c, r.property), r.expected) << r.name;
    }
}

TEST_F(Assigning, AboutBoxGoesThroughTheSite) {
    std::vector<Variant> none;
    // Called by its id and without arguments, the way a container would call it. With a site
    // attached, the text goes to the site and no dialog is opened by the control.
    ASSERT_TRUE(control.Invoke(-552, host::InvokeKind::Method, none).ok());
    ASSERT_EQ(site.abouts.size(), 1u);
    EXPECT_EQ(site.abouts[0].first, u"About Pictile Control");
    // The 28 characters are exactly the name and version, so text that follows them can change
    // without breaking this test.
    EXPECT_EQ(site.abouts[0].second.substr(0, 28), u"Pictile Control, Version 1.0");
}

} // namespace
