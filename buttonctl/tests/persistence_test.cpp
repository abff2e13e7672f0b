// Pictile's saved state: the entries and their order, round trips in the
// stream and property-bag forms, what is not saved and what a load keeps.
#include "support.h"

#include <gtest/gtest.h>

using namespace testing_support;
using host::Color;
using host::Variant;

namespace {

// Logs the names a save exchanges, in order.
struct NameLog : host::PropExchange {
    // The version goes into the same list as the entry names, so one comparison proves both the
    // names and where the version stands among them.
    std::vector<std::string> names;
    bool isLoading() const override { return false; }
    // The version number holds the major part in its upper 16 bits and the minor part in its lower
    // 16: 0x00010000 is logged as "(version 1.0)". The parentheses keep it apart from an entry
    // name.
    bool exchangeVersion(std::uint32_t& v, std::uint32_t current) override {
        v = current;
        names.push_back("(version " + std::to_string(current >> 16) + "." + std::to_string(current & 0xFFFF) + ")");
        return true;
    }
    // Type, value and default are ignored here, as the test is about names and their order. The
    // round-trip tests below cover the values.
    bool exchange(std::string_view name, host::VarType, Variant&, const Variant*) override {
        names.emplace_back(name);
        return true;
    }
};

TEST(Persistence, ExchangesTheVersionThenTheEntriesInTheirFixedOrder) {
    CPictileCtrl c;
    NameLog log;
    c.DoPropExchange(log);
    // The stream form has no room for names (see the byte count in
    // MissingEntriesKeepNewInstanceValuesAndTheFontItsDefault), so a reader finds an entry by its
    // place. Moving or inserting a name here means that streams saved earlier no longer read
    // correctly.
    const std::vector<std::string> expected = {
        "(version 1.0)", "PictureUp", "PictureDown", "PictureHighlight", "PictureDisabled", "PictureChecked", "Font",
        "Text", "Transparent", "StretchType", "ButtonType", "State", "PaintPalette", "BackColor", "ShadowColor",
        "HighlightColor", "CheckedColor", "ClickableText", "HighlightText", "DisplayPicture", "OffsetTextDown",
        "DropShadow", "TextPosition", "TextAlignment", "ButtonLeft", "ButtonTop",
        // The framework's block follows.
        "_ExtentX", "_ExtentY", "Appearance", "BorderStyle", "Enabled", "ForeColor"};
    EXPECT_EQ(log.names, expected);
}

// Every saved property set away from its new-instance value.
void changeEverything(CPictileCtrl& c) {
    // The five pictures differ in size, so a load that mixed up two slots would show in the
    // comparison.
    put(c, "PictureUp", bitmap(30, 20, qRgb(1, 2, 3)));
    put(c, "PictureDown", bitmap(4, 5));
    put(c, "PictureHighlight", bitmap(6, 7));
    put(c, "PictureDisabled", bitmap(8, 9));
    put(c, "PictureChecked", bitmap(10, 11));
    auto f = std::make_shared<host::Font>();
    f->name = u"Courier New";
    f->pointSize = 10.5;
    f->weight = 700;
    f->underline = true;
    put(c, "Font", host::FontPtr(f));
    put(c, "ButtonType", std::int16_t{1}); // presets first, then overwrite them
    // A quote, a line break and a letter outside ASCII: the property bag is text with one entry a
    // line and its texts in quotes, so these are the characters it could lose or split an entry
    // on.
    put(c, "Text", u"Go \"now\"\n\u00e9");
    put(c, "Transparent", true);
    put(c, "StretchType", std::int16_t{1});
    put(c, "State", std::int16_t{4}); // checked
    put(c, "PaintPalette", std::int16_t{2});
    put(c, "BackColor", Color{0x00112233});
    put(c, "ShadowColor", Color{0x00445566});
    put(c, "HighlightColor", Color{0x00778899});
    put(c, "CheckedColor", Color{0x00AABBCC});
    put(c, "ClickableText", true);
    put(c, "HighlightText", true);
    put(c, "DisplayPicture", true);
    put(c, "OffsetTextDown", true);
    put(c, "DropShadow", false);
    put(c, "TextPosition", std::int16_t{3});
    put(c, "TextAlignment", std::int16_t{0});
    put(c, "ButtonLeft", 12);
    put(c, "ButtonTop", 34);
    // BorderStyle has no put of its own here: its 1 comes from the ButtonType 1 preset above.
    put(c, "Appearance", std::int16_t{1});
    put(c, "ForeColor", Color{0x000080FF});
    // Not saved:
    put(c, "TextLeft", 5);
    put(c, "TextWidth", 50);
    put(c, "WrapText", true);
    put(c, "HitWholeButton", true);
    // The extent comes last because putting PictureUp sizes the control. 44 x 33 differs from that
    // picture's 30 x 20, so a load that took its size from the picture instead of the saved extent
    // would be noticed.
    c.SetExtent(44, 33);
}

// The names a save exchanges, without the version and the two extent entries. expectSameSavedState
// reads these as properties and compares the extent through Extent().
const char* kSaved[] = {"PictureUp",    "PictureDown",   "PictureHighlight", "PictureDisabled", "PictureChecked",
                        "Font",         "Text",          "Transparent",      "StretchType",     "ButtonType",
                        "State",        "PaintPalette",  "BackColor",        "ShadowColor",     "HighlightColor",
                        "CheckedColor", "ClickableText", "HighlightText",    "DisplayPicture",  "OffsetTextDown",
                        "DropShadow",   "TextPosition",  "TextAlignment",    "ButtonLeft",      "ButtonTop",
                        "Appearance",   "BorderStyle",   "Enabled",          "ForeColor"};

// Pictures and fonts are held by pointer and the loaded control builds its own objects, so these
// two types are compared by content. Other values compare as variants.
void expectSameSavedState(CPictileCtrl& a, CPictileCtrl& b, const char* form) {
    for (const char* name : kSaved) {
        const Variant va = get(a, name), vb = get(b, name);
        if (va.type() == host::VarType::Picture) EXPECT_EQ(*va.toPicture(), *vb.toPicture()) << form << ' ' << name;
        else if (va.type() == host::VarType::Font) EXPECT_EQ(*va.toFont(), *vb.toFont()) << form << ' ' << name;
        else EXPECT_EQ(va, vb) << form << ' ' << name;
    }
    EXPECT_EQ(b.Extent(), a.Extent()) << form;
}

// One way of saving and loading. roundTrip saves one control, loads the result into another and
// returns whether the load succeeded, with the reason in error if it did not. The test body is
// then the same for both forms.
struct Form {
    const char* name;
    std::function<bool(CPictileCtrl& from, CPictileCtrl& to, std::string* error)> roundTrip;
};

const Form kForms[] = {
    {"stream", [](CPictileCtrl& from, CPictileCtrl& to,
                  std::string* error) { return host::LoadFromStream(to, host::SaveToStream(from), error); }},
    {"property bag",
     [](CPictileCtrl& from, CPictileCtrl& to, std::string* error) {
         return host::LoadFromPropertyBag(to, host::SaveToPropertyBag(from), error);
     }},
};

TEST(Persistence, EverySavedPropertyRoundTripsInBothForms) {
    for (const auto& form : kForms) {
        CPictileCtrl saved;
        changeEverything(saved);
        CPictileCtrl loaded;
        // The site is attached before the load, so that the load's size request is recorded in it.
        RecordingSite site;
        loaded.SetSite(&site);
        std::string error;
        ASSERT_TRUE(form.roundTrip(saved, loaded, &error)) << form.name << ": " << error;
        expectSameSavedState(saved, loaded, form.name);
        // Checked stays checked; the presets did not run on load (ButtonType 1
        // would have turned Transparent off and DisplayPicture off).
        EXPECT_EQ(get(loaded, "State"), Variant(std::int16_t{4})) << form.name;
        EXPECT_EQ(get(loaded, "ButtonType"), Variant(std::int16_t{1})) << form.name;
        EXPECT_EQ(get(loaded, "Transparent"), Variant(true)) << form.name;
        EXPECT_EQ(get(loaded, "DisplayPicture"), Variant(true)) << form.name;
        // The six unsaved properties read as in a new instance.
        for (const char* name : {"TextLeft", "TextTop", "TextWidth", "TextHeight"})
            EXPECT_EQ(get(loaded, name), Variant(0)) << form.name << ' ' << name;
        EXPECT_EQ(get(loaded, "WrapText"), Variant(false)) << form.name;
        EXPECT_EQ(get(loaded, "HitWholeButton"), Variant(false)) << form.name;
        // The container was asked for the saved extent.
        ASSERT_FALSE(site.sizeRequests.empty()) << form.name;
        EXPECT_EQ(site.sizeRequests.back(), (host::Size{44, 33})) << form.name;
        EXPECT_FALSE(loaded.IsModified()) << form.name;
        // The site is declared after the control and so is destroyed before it. Detaching keeps
        // the control from holding a pointer to a site that is gone.
        loaded.SetSite(nullptr);
    }
}

TEST(Persistence, AHiddenControlLoadsHiddenWithItsSavedStateLost) {
    CPictileCtrl saved;
    put(saved, "State", std::int16_t{2});
    put(saved, "State", std::int16_t{6}); // SavedState 2 is not saved
    CPictileCtrl loaded;
    ASSERT_TRUE(host::LoadFromStream(loaded, host::SaveToStream(saved)));
    EXPECT_EQ(get(loaded, "State"), Variant(std::int16_t{6}));
    // State 7 restores the saved state. In the control that was saved this would give 2, but the
    // loaded one starts with a saved state of 0, so it becomes 0.
    put(loaded, "State", std::int16_t{7});
    EXPECT_EQ(get(loaded, "State"), Variant(std::int16_t{0}));
}

TEST(Persistence, MissingEntriesKeepNewInstanceValuesAndTheFontItsDefault) {
    CPictileCtrl c;
    changeEverything(c); // a load starts from a new instance, not from this
    std::string error;
    // The bag holds two entries and no version, and still loads. The values checked below had been
    // changed by changeEverything, BackColor to 0x00112233 for example, so reading the
    // new-instance value shows that the load reset them first.
    ASSERT_TRUE(host::LoadFromPropertyBag(c, "Text=\"Only\"\nState=2\n", &error)) << error;
    EXPECT_EQ(get(c, "Text"), Variant(u"Only"));
    EXPECT_EQ(get(c, "State"), Variant(std::int16_t{2}));
    EXPECT_EQ(get(c, "BackColor"), Variant(Color{0x00FF00FF}));
    EXPECT_EQ(get(c, "ButtonLeft"), Variant(-1));
    EXPECT_EQ(get(c, "PictureUp").toPicture()->type, host::PictureType::None);
    EXPECT_EQ(*get(c, "Font").toFont(), host::Font{});
    EXPECT_EQ(get(c, "Transparent"), Variant(true));

    // A stream that stops after the pictures, font and caption.
    CPictileCtrl saved;
    put(saved, "Text", u"Short");
    // False is the opposite of the new-instance value, so the true read back at the end cannot
    // have come from the saved control.
    put(saved, "Transparent", false);
    std::vector<std::uint8_t> bytes = host::SaveToStream(saved);
    CPictileCtrl partial;
    // Cut just before the "Transparent" entry: 4 stamp + 5 empty pictures
    // (15 bytes each) + font + text.
    std::size_t cut = 4 + 5 * 15;
    // The name takes two bytes for each of its 13 characters. The font entry adds 45 bytes, which
    // brings the cut from 79 to 124.
    cut += 1 + 1 + 4 + 2 * 13 + 8 + 2 + 2 + 1; // font "MS Sans Serif"
    // One type byte, a 4-byte length and two bytes for each of the 5 characters: 15 more, so the
    // cut falls at byte 139, where the next entry begins.
    cut += 1 + 4 + 2 * 5;                      // text "Short"
    // Checks the arithmetic above before the cut is made: if the layout of an entry changes, the
    // test stops here instead of cutting an entry in half and testing something else.
    ASSERT_EQ(bytes[cut], static_cast<std::uint8_t>(host::VarType::Bool));
    bytes.resize(cut);
    ASSERT_TRUE(host::LoadFromStream(partial, bytes, &error)) << error;
    EXPECT_EQ(get(partial, "Text"), Variant(u"Short"));
    EXPECT_EQ(get(partial, "Transparent"), Variant(true)); // missing: the new-instance value
}

TEST(Persistence, DamagedDataChangesNothing) {
    CPictileCtrl c;
    put(c, "Text", u"Before");
    put(c, "State", std::int16_t{2});
    std::vector<std::uint8_t> bytes = host::SaveToStream(c);
    bytes[4] = static_cast<std::uint8_t>(host::VarType::Text); // the first picture entry claims to be a text
    std::string error;
    EXPECT_FALSE(host::LoadFromStream(c, bytes, &error));
    EXPECT_NE(error.find("PictureUp"), std::string::npos) << error;
    // The Text entry is valid and stands before the bad State. That Text still reads "Before"
    // below shows that entries are not applied one by one as they are read.
    EXPECT_FALSE(host::LoadFromPropertyBag(c, "Text=\"After\"\nState=many\n", &error));
    EXPECT_NE(error.find("State"), std::string::npos) << error;
    EXPECT_EQ(get(c, "Text"), Variant(u"Before"));
    EXPECT_EQ(get(c, "State"), Variant(std::int16_t{2}));
}

// The bag a control saves, with one entry's value replaced.
std::string bagWith(const std::string& bag, const std::string& name, const std::string& value) {
    // The leading line break ties the match to the start of a line, so a name that ends another
    // name, or text inside a value, is not taken for the entry. It also means that the first line
    // of a bag cannot be replaced.
    const std::string key = '\n' + name + '=';
    const auto at = bag.find(key);
    // A non-fatal check, because the ASSERT forms of GoogleTest can only be used in functions that
    // return void.
    EXPECT_NE(at, std::string::npos) << name;
    // The search starts one past the line break that begins the key, or it would find that one.
    // The line break at the end of the entry is kept, and the entry must have one: substr throws
    // when the search finds nothing.
    const auto end = bag.find('\n', at + 1);
    return bag.substr(0, at + key.size()) + value + bag.substr(end);
}

TEST(Persistence, SavedValuesTheControlCannotTakeRefuseTheWholeLoad) {
    CPictileCtrl saved;
    put(saved, "Text", u"Saved");
    const std::string good = host::SaveToPropertyBag(saved);
    std::string lying; // a picture entry holding a 154-byte file that declares 30000 x 30000
    {
        // The value is written by the bag writer itself, without a control, because a control
        // refuses this bitmap when it is assigned.
        host::BagWriter w(lying);
        Variant v(lyingBitmap(30000, 30000));
        w.exchange("PictureUp", host::VarType::Picture, v, nullptr);
    }
    // Takes what lies between the equals sign and the final line break. For "PictureUp=abc" and a
    // line break, the sign is at 9 and the size is 14, so 14 - 9 - 2 = 3 characters are taken.
    const std::string lyingValue = lying.substr(lying.find('=') + 1, lying.size() - lying.find('=') - 2);

    struct Row {
        const char* name;
        std::string bag;
        const char* entry;
    };
    // Each bag is the good one with a single value replaced, so the refusal can only be due to
    // that value. The error has to name the same entry.
    const Row refused[] = {
        // Loaded, it laid the caption out at TextTop 214748414.
        {"a font of 1e30 points", bagWith(good, "Font", "\"Arial\",1e+30,400,0,0,0,0"), "Font"},
        {"a font of 4.8e228 points", bagWith(good, "Font", "\"Arial\",4.8e+228,400,0,0,0,0"), "Font"},
        {"a font size that rounds to 32768", bagWith(good, "Font", "\"Arial\",32767.5,400,0,0,0,0"), "Font"},
        {"a width beyond the largest picture", bagWith(good, "_ExtentX", "100000"), "_ExtentX"},
        {"a negative height", bagWith(good, "_ExtentY", "-1"), "_ExtentY"},
        {"a bitmap that lies about its size", bagWith(good, "PictureUp", lyingValue), "PictureUp"},
    };
    for (const auto& r : refused) {
        CPictileCtrl c;
        put(c, "Text", u"Before");
        std::string error;
        EXPECT_FALSE(host::LoadFromPropertyBag(c, r.bag, &error)) << r.name;
        EXPECT_TRUE(error.starts_with("entry " + std::string(r.entry) + ": ")) << r.name << ": " << error;
        // The good bag carries the Text "Saved", so a load that applied anything before the
        // refusal could show here.
        EXPECT_EQ(get(c, "Text"), Variant(u"Before")) << r.name << ": nothing of it loaded";
    }

    // The stream form is checked alike: a font size that a property put let
    // through (setters check no range) does not come back from a save.
    CPictileCtrl absurd;
    auto f = std::make_shared<host::Font>();
    f->pointSize = 1e30;
    put(absurd, "Font", host::FontPtr(f));
    CPictileCtrl c;
    std::string error;
    EXPECT_FALSE(host::LoadFromStream(c, host::SaveToStream(absurd), &error));
    EXPECT_TRUE(error.starts_with("entry Font: ")) << error;

    // The largest values that are taken.
    std::string edge = bagWith(good, "Font", "\"Arial\",32767,400,0,0,0,0");
    // The second replacement works on the result of the first, so both largest values are tried in
    // one load.
    edge = bagWith(edge, "_ExtentX", std::to_string(CPictileCtrl::MaxPictureSide));
    ASSERT_TRUE(host::LoadFromPropertyBag(c, edge, &error)) << error;
    EXPECT_EQ(get(c, "Font").toFont()->pointSize, 32767.0);
    EXPECT_EQ(c.Extent().width, CPictileCtrl::MaxPictureSide);
    EXPECT_EQ(get(c, "Text"), Variant(u"Saved"));
}

TEST(Persistence, ALoadedControlHoversNoMoreAndRunsNoTimer) {
    CPictileCtrl c;
    RecordingSite site;
    c.SetSite(&site);
    QImage device(100, 50, QImage::Format_RGB32);
    device.fill(Qt::white);
    c.DrawTo(device, device.rect()); // sets the hit rectangle
    site.pointer = host::Point{5, 5};
    c.MouseMove({5, 5}, 0);
    // These two checks make sure that there is a hover and a running timer to end. Without them
    // the test would also pass if the mouse move had done nothing.
    ASSERT_TRUE(c.IsHovering());
    ASSERT_EQ(site.timers.count(CPictileCtrl::HoverTimerId), 1u);
    // The save is an argument of the load, so its bytes are complete before the load starts to
    // change the same control.
    ASSERT_TRUE(host::LoadFromStream(c, host::SaveToStream(c)));
    EXPECT_FALSE(c.IsHovering());
    EXPECT_EQ(c.HoverTimer(), 0);
    EXPECT_TRUE(site.timers.empty());
    EXPECT_EQ(get(c, "State"), Variant(std::int16_t{2})); // saved highlighted, loaded highlighted
    c.SetSite(nullptr);
}

} // namespace
