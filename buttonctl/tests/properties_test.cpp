// Pictile's automation surface: values of a new instance, what assigning
// each property does, pictures, presets and the identity.
#include "support.h"

#include "prompt/prompt.h"

#include <gtest/gtest.h>

using namespace testing_support;
using host::Color;
using host::Variant;

namespace {

struct Fixture : ::testing::Test {
    CPictileCtrl control;
    RecordingSite site;
    void SetUp() override { control.SetSite(&site); }
    void TearDown() override { control.SetSite(nullptr); }
};

using NewInstance = Fixture;

TEST_F(NewInstance, StartsWithTheDocumentedValues) {
    struct Row { const char* name; Variant value; };
    const Row rows[] = {
        {"State", std::int16_t{0}},       {"TextLeft", 0},
        {"TextTop", 0},                   {"TextWidth", 0},
        {"TextHeight", 0},                {"StretchType", std::int16_t{0}},
        {"Transparent", true},            {"TextPosition", std::int16_t{2}},
        {"TextAlignment", std::int16_t{1}}, {"OffsetTextDown", false},
        {"DisplayPicture", true},         {"HighlightText", false},
        {"ClickableText", false},         {"DropShadow", true},
        {"HighlightColor", Color{0x00FF0000}}, {"ShadowColor", Color{0x00404040}},
        {"CheckedColor", Color{0x000000FF}}, {"ButtonLeft", -1},
        {"ButtonTop", -1},                {"PaintPalette", std::int16_t{0}},
        {"ButtonType", std::int16_t{0}},  {"WrapText", false},
        {"HitWholeButton", false},        {"BackColor", Color{0x00FF00FF}},
        {"Text", u"Label"},               {"Enabled", true},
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
    EXPECT_EQ(control.HitRect(), host::Rect{});
    EXPECT_EQ(control.GetSavedState(), 0);
    EXPECT_FALSE(control.IsHovering());
    EXPECT_EQ(control.HoverTimer(), 0);
}

TEST_F(NewInstance, PublishesItsIdentityAndHidesHitWholeButtonFromTheDescription) {
    const host::TypeInfo& t = control.typeInfo();
    EXPECT_EQ(t.dispatchName, "_DPictile");
    EXPECT_EQ(t.dispatchHelp, "Dispatch interface for Pictile Control");
    EXPECT_EQ(t.eventsName, "_DPictileEvents");
    EXPECT_EQ(t.eventsHelp, "Event interface for Pictile Control");
    EXPECT_FALSE(t.dispatchGuid.empty());
    EXPECT_FALSE(t.eventsGuid.empty());
    EXPECT_NE(t.dispatchGuid, t.eventsGuid);
    // The control's own members are 1 to 28 in order.
    const char* own[] = {"State", "TextLeft", "TextTop", "TextWidth", "TextHeight", "StretchType", "Transparent",
                         "PictureUp", "PictureDown", "PictureHighlight", "PictureDisabled", "PictureChecked",
                         "TextPosition", "TextAlignment", "OffsetTextDown", "DisplayPicture", "HighlightText",
                         "ClickableText", "DropShadow", "HighlightColor", "ShadowColor", "CheckedColor",
                         "ButtonLeft", "ButtonTop", "PaintPalette", "ButtonType", "WrapText", "HitWholeButton"};
    for (int i = 0; i < 28; ++i) {
        ASSERT_LT(std::size_t(i), t.members.size());
        EXPECT_EQ(t.members[i].id, i + 1);
        EXPECT_EQ(t.members[i].name, own[i]);
    }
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
    EXPECT_FALSE(control.Invoke("ReadyState", host::InvokeKind::Put, one).ok());
    ASSERT_TRUE(t.event(-601));
    EXPECT_EQ(t.event(-601)->name, "DblClick");
    ASSERT_TRUE(t.event(-608));
    EXPECT_EQ(t.event(-608)->params.size(), 7u);
    EXPECT_EQ(t.event(-605)->params.size(), 4u);
    EXPECT_EQ(CPictileCtrl::PropertyPages().front(), "PICTILE.PictilePropPage.1");
    EXPECT_EQ(CPictileCtrl::PropertyPages().size(), 4u);
}

using Assigning = Fixture;

TEST_F(Assigning, StateSixSavesAndSevenRestores) {
    struct Row { const char* name; std::vector<int> puts; int state; int saved; };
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
        EXPECT_EQ(c.GetSavedState(), r.saved) << r.name;
    }
}

TEST_F(Assigning, TextEdgesMoveOneEdgeAndKeepTheOther) {
    struct Row { const char* name; std::vector<std::pair<const char*, int>> puts; host::Rect rect; };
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
        EXPECT_EQ(get(c, "TextWidth"), Variant(r.rect.width())) << r.name;
    }
    site.invalidated = 0;
    put(control, "TextLeft", 3);
    EXPECT_EQ(site.invalidated, 0) << "no redraw";
}

TEST_F(Assigning, RedrawsAndModifiedFlagsFollowEachProperty) {
    struct Row { const char* name; Variant value; bool redraws; bool marksModified; };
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
    put(control, "Text", u"A&B");
    auto t = get(control, "Text");
    EXPECT_EQ(t, Variant(u"A&B"));
}

TEST_F(Assigning, ButtonTypePresetsOverwriteTheirProperties) {
    struct Expect { bool transparent, display; int position; bool shadow; int border; };
    struct Row { const char* name; std::vector<int> types; Expect e; };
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
    EXPECT_EQ(get(control, "PictureDown").toPicture()->type, host::PictureType::None);
    EXPECT_EQ(get(control, "PictureChecked").toPicture()->type, host::PictureType::None);
    EXPECT_EQ(*get(control, "PictureUp").toPicture(), *old);
    EXPECT_EQ(site.invalidated, 0) << "a refused picture draws nothing";
}

TEST_F(Pictures, TheUpPictureSizesTheControlNeverBelowFifteenPixels) {
    struct Row { const char* name; int w, h; int cw, ch; };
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
        EXPECT_EQ(s.sizeRequests.size(), 1u) << r.name;
        c.SetSite(nullptr);
    }
}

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
    prompt::ScriptedPrompter prompter;
    onForm.SetPicture(CPictileCtrl::Down, icon());
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("Not a bitmap"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("Pictile"));
    EXPECT_EQ(prompter.shown[0].buttons, prompt::Buttons::Ok);
    onForm.AboutBox();
    ASSERT_EQ(prompter.shown.size(), 2);
    EXPECT_EQ(prompter.shown[1].kind, prompt::ScriptedPrompter::Shown::Dialog);
    EXPECT_TRUE(prompter.shown[1].labels.contains(QStringLiteral("Pictile Control, Version 1.0")));
}

using Position = Fixture;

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
    EXPECT_EQ(s.modified, 1);
    c.SetSite(nullptr);
}

TEST_F(Assigning, FontReinitialisesFromTheGivenObjectOrTheDefault) {
    auto f = std::make_shared<host::Font>();
    f->name = u"Courier";
    f->pointSize = 12;
    f->weight = 700;
    f->italic = true;
    put(control, "Font", host::FontPtr(f));
    EXPECT_EQ(*get(control, "Font").toFont(), *f);
    put(control, "Font", Variant()); // nothing: the new-instance font
    EXPECT_EQ(*get(control, "Font").toFont(), host::Font{});
    EXPECT_GT(site.invalidated, 0);
}

TEST_F(Assigning, AboutBoxGoesThroughTheSite) {
    std::vector<Variant> none;
    ASSERT_TRUE(control.Invoke(-552, host::InvokeKind::Method, none).ok());
    ASSERT_EQ(site.abouts.size(), 1u);
    EXPECT_EQ(site.abouts[0].first, u"About Pictile Control");
    EXPECT_EQ(site.abouts[0].second.substr(0, 28), u"Pictile Control, Version 1.0");
}

} // namespace
