// The two persistence forms: every value type round-trips, missing entries
// keep (or default) their values, and damaged input is refused whole.
#include "host/persist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace host;

namespace {

// A small persistable object with one entry of every type. Like a real
// control it loads into a copy and commits only when the exchange succeeded.
struct Sample : Persistable {
    struct Values {
        bool flag = true;
        std::int16_t small = 2;
        std::int32_t big = -1;
        float real = 0.5f;
        std::u16string text = u"Label";
        Color colour{0x00FF00FF};
        PicturePtr picture;
        FontPtr font = std::make_shared<Font>();
    } v;
    std::uint32_t loadedVersion = 0;

    void DoPropExchange(PropExchange& px) override {
        Values w = v;
        px.exchangeVersion(loadedVersion, MakeVersion(1, 0));
        // Carries one field through the exchange in both directions. The field is wrapped in a
        // Variant that serves as the value to save and, on load, as the value kept when the entry
        // is missing and no default is given. After a failure the field is left alone, since the
        // Variant need not hold anything usable.
        auto ex = [&](const char* name, VarType t, auto& field, const Variant* def = nullptr) {
            Variant var(field);
            px.exchange(name, t, var, def);
            if (px.isLoading() && !px.failed()) {
                using F = std::decay_t<decltype(field)>;
                // The branch is picked at compile time from the field's own type, not from the
                // VarType argument, so the two must agree in the calls below. A field of a type
                // not listed falls through to the font branch.
                if constexpr (std::is_same_v<F, bool>) field = var.toBool();
                else if constexpr (std::is_same_v<F, std::int16_t>) field = var.toI2();
                else if constexpr (std::is_same_v<F, std::int32_t>) field = var.toI4();
                else if constexpr (std::is_same_v<F, float>) field = var.toR4();
                else if constexpr (std::is_same_v<F, std::u16string>) field = var.toText();
                else if constexpr (std::is_same_v<F, Color>) field = var.toColor();
                else if constexpr (std::is_same_v<F, PicturePtr>) field = var.toPicture();
                else field = var.toFont();
            }
        };
        // Only the font is given a default, so a missing font entry resets the font while the
        // other fields keep what they had.
        const Variant defaultFont(FontPtr(std::make_shared<Font>()));
        // The order of these calls is the stream format: the stream holds type bytes but no names,
        // so loading must ask for entries in the order saving wrote them. The byte offsets in the
        // tests below also count on Flag, Small, Big, Real and Text coming in this sequence.
        ex("Flag", VarType::Bool, w.flag);
        ex("Small", VarType::I2, w.small);
        ex("Big", VarType::I4, w.big);
        ex("Real", VarType::R4, w.real);
        ex("Text", VarType::Text, w.text);
        ex("Colour", VarType::Color, w.colour);
        ex("Picture", VarType::Picture, w.picture);
        ex("Font", VarType::Font, w.font, &defaultFont);
        // The one place where loaded values reach v. An entry that fails late, after earlier ones
        // were read into w, therefore still leaves the object as it was.
        if (px.isLoading() && !px.failed()) v = w;
    }
};

// The data mixes a zero byte, bytes above 0x7F, a line feed, a carriage return and an equals sign,
// which would break a text form that wrote them raw into its name=value lines.
PicturePtr bitmap() {
    auto p = std::make_shared<Picture>();
    p->type = PictureType::Bitmap;
    p->widthPixels = 3;
    p->heightPixels = 2;
    p->data = {'B', 'M', 0, 1, 2, 0xFF, 0x80, 0x0A, 0x0D, '='};
    return p;
}

// Picks values that differ from the defaults in Values, so a field that was silently skipped shows
// up in expectSame. The numbers sit at the limits of their types, and the text needs escaping:
// quote, backslash, line ends, a tab, a control character and non-ASCII letters.
void changeEverything(Sample& s) {
    s.v.flag = false;
    s.v.small = -32768;
    s.v.big = 2147483647;
    s.v.real = -1.25e-3f;
    s.v.text = u"a\"b\\c\r\n\t\x01 \u00e9\u20ac";
    // The top bit is set, so this colour would turn negative if it passed through a signed 32-bit
    // number.
    s.v.colour = Color{0x80000012};
    s.v.picture = bitmap();
    auto f = std::make_shared<Font>();
    f->name = u"Courier \"New\"";
    f->pointSize = 9.75;
    f->weight = 700;
    f->charset = 2;
    f->italic = f->strikethrough = true;
    s.v.font = f;
}

// Compares pictures and fonts by content, since a loaded object owns different instances. The
// ASSERT checks leave this helper before a null pointer is dereferenced; two null pictures count
// as equal, but a null font on either side is a failure.
void expectSame(const Sample& a, const Sample& b) {
    EXPECT_EQ(a.v.flag, b.v.flag);
    EXPECT_EQ(a.v.small, b.v.small);
    EXPECT_EQ(a.v.big, b.v.big);
    EXPECT_EQ(a.v.real, b.v.real);
    EXPECT_EQ(a.v.text, b.v.text);
    EXPECT_EQ(a.v.colour, b.v.colour);
    ASSERT_EQ(bool(a.v.picture), bool(b.v.picture));
    if (a.v.picture) {
        EXPECT_EQ(*a.v.picture, *b.v.picture);
    }
    ASSERT_TRUE(a.v.font && b.v.font);
    EXPECT_EQ(*a.v.font, *b.v.font);
}

TEST(Persistence, EveryTypeRoundTripsInBothForms) {
    Sample saved;
    changeEverything(saved);

    Sample fromStream;
    std::string error;
    ASSERT_TRUE(LoadFromStream(fromStream, SaveToStream(saved), &error)) << error;
    expectSame(saved, fromStream);

    Sample fromBag;
    const std::string bag = SaveToPropertyBag(saved);
    ASSERT_TRUE(LoadFromPropertyBag(fromBag, bag, &error)) << error << "\n" << bag;
    expectSame(saved, fromBag);
    EXPECT_EQ(fromBag.loadedVersion, MakeVersion(1, 0));
}

TEST(Persistence, StreamStartsWithTheVersionStampAndHoldsNoNames) {
    Sample s;
    const auto bytes = SaveToStream(s);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 1); // 1.0 = 0x00010000, little-endian
    EXPECT_EQ(bytes[3], 0);
    const std::string raw(bytes.begin(), bytes.end());
    EXPECT_EQ(raw.find("Flag"), std::string::npos);
    // Index 4 is the first byte after the four-byte stamp. The cast to char matches the element
    // type of raw, so both sides have the same signedness.
    EXPECT_EQ(raw[4], static_cast<char>(VarType::Bool)); // the first entry follows at once
}

TEST(Persistence, BagIsOneNamedLinePerEntry) {
    Sample s;
    const std::string bag = SaveToPropertyBag(s);
    // The whole text is compared, which fixes entry order, spelling and line ends at once. 65536
    // is version 1.0, that is 1 shifted left by 16 bits, and the null picture is written as a word
    // instead of being left out.
    EXPECT_EQ(bag, "_Version=65536\n"
                   "Flag=true\n"
                   "Small=2\n"
                   "Big=-1\n"
                   "Real=0.5\n"
                   "Text=\"Label\"\n"
                   "Colour=0x00FF00FF\n"
                   "Picture=none\n"
                   "Font=\"MS Sans Serif\",8,400,0,0,0,0\n");
}

TEST(Persistence, MissingEntriesKeepTheirValuesExceptDefaultedOnes) {
    Sample saved;
    changeEverything(saved);
    // A stream that ends after the first two entries: the rest are missing.
    std::vector<std::uint8_t> bytes = SaveToStream(saved);
    // A Bool entry is a type byte plus one value byte, an I2 entry a type byte plus two, so the
    // cut at 9 falls exactly between entries. Only there does the rest count as missing; a cut
    // within an entry is an error.
    const std::size_t cut = 4 + 2 + 3; // stamp, Bool entry, I2 entry
    bytes.resize(cut);
    Sample s;
    // This font differs from the default and from the saved one, so the check below can tell a
    // reset font from a kept or a loaded one.
    s.v.font = std::make_shared<Font>(Font{u"Other", 20});
    std::string error;
    ASSERT_TRUE(LoadFromStream(s, bytes, &error)) << error;
    EXPECT_FALSE(s.v.flag);
    EXPECT_EQ(s.v.small, -32768);
    EXPECT_EQ(s.v.big, -1);        // kept
    EXPECT_EQ(s.v.text, u"Label"); // kept
    EXPECT_EQ(*s.v.font, Font{});  // the default, not the value it had

    Sample b;
    b.v.font = std::make_shared<Font>(Font{u"Other", 20});
    // Besides leaving most entries out, this bag holds a comment, a blank line, a CR LF line end
    // and a name the object never asks for. None of them may make the load fail.
    ASSERT_TRUE(LoadFromPropertyBag(b, "; a comment\n\nSmall=7\r\nUnknown=whatever\n", &error)) << error;
    EXPECT_EQ(b.v.small, 7);
    EXPECT_TRUE(b.v.flag);
    EXPECT_EQ(*b.v.font, Font{});
    EXPECT_EQ(b.loadedVersion, MakeVersion(1, 0)); // no stamp stored: the current one
}

TEST(Persistence, DamagedStreamsAreRefusedWhole) {
    Sample saved;
    changeEverything(saved);
    const std::vector<std::uint8_t> good = SaveToStream(saved);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* why;
    };
    std::vector<std::uint8_t> wrongTag = good;
    // Offset 4 is the type byte of the first entry, Flag, which the loader expects to be Bool.
    wrongTag[4] = static_cast<std::uint8_t>(VarType::Text);
    std::vector<std::uint8_t> hugeText = good;
    // The text entry's length field claims more units than the stream holds.
    const std::size_t textAt = 4 + 2 + 3 + 5 + 5;
    // The offset is 19: stamp 4, Bool 2, I2 3, then I4 and R4 with a type byte and four value
    // bytes each. The check stops the test if the layout changes, before the wrong byte gets
    // damaged.
    ASSERT_EQ(hugeText[textAt], static_cast<std::uint8_t>(VarType::Text));
    // The length follows the type byte in little-endian order, so this is its high byte and the
    // claim becomes at least 0x7F000000 units.
    hugeText[textAt + 4] = 0x7F;
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"stamp cut short", {0, 0, 1}, "too short"},
        {"entry cut in the middle", std::vector<std::uint8_t>(good.begin(), good.end() - 3), "ends inside"},
        {"type byte of another type", wrongTag, "where a bool belongs"},
        {"length beyond the end", hugeText, "ends inside"},
    };
    for (const auto& c : cases) {
        // A fresh object per case keeps one failure from hiding another. The stream cut by three
        // bytes ends inside the font, the last entry, so seven good entries have been read by then
        // and must still be dropped.
        Sample s;
        std::string error;
        EXPECT_FALSE(LoadFromStream(s, c.bytes, &error)) << c.name;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
        expectSame(s, Sample{}); // nothing was taken
    }
}

TEST(Persistence, DamagedBagsAreRefusedWhole) {
    struct Case {
        const char* name;
        const char* text;
        const char* why;
    };
    // Several cases put a good line before the bad one. With "Flag=false" and "Small=40000", Flag
    // has already loaded when Small exceeds 32767, yet Flag must read true afterwards. The last
    // column is a fragment of the error text, mostly the entry name, so a refusal for another
    // reason does not pass.
    const Case cases[] = {
        {"line without equals sign", "Small=3\nnonsense\n", "line 2"},
        {"entry twice", "Small=3\nSmall=4\n", "twice"},
        {"short out of range", "Flag=false\nSmall=40000\n", "Small"},
        {"unterminated text", "Text=\"abc\n", "Text"},
        {"text without quotes", "Text=abc\n", "Text"},
        {"bad base64", "Picture=bitmap 1x1 Qk0*\n", "Picture"},
        {"font missing fields", "Font=\"Arial\",8,400\n", "Font"},
        {"negative colour", "Colour=-5\n", "Colour"},
        {"bad stamp", "_Version=abc\n", "_Version"},
        // One sign at most: "--5" once loaded as 5 and "+-3" as -3.
        {"doubled minus", "Big=--5\n", "Big"},
        {"plus then minus", "Big=+-3\n", "Big"},
        {"doubled minus before the 64-bit minimum", "_Version=--9223372036854775808\n", "_Version"},
        {"below the 64-bit minimum", "_Version=-9223372036854775809\n", "_Version"},
        {"long below its minimum", "Big=-2147483649\n", "Big"},
        {"hex over 32 bits", "Big=0x100000000\n", "Big"},
    };
    for (const auto& c : cases) {
        Sample s;
        std::string error;
        EXPECT_FALSE(LoadFromPropertyBag(s, c.text, &error)) << c.name;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
        expectSame(s, Sample{});
    }
}

// The extremes of each whole-number type load exactly; a sign is read once
// and the magnitude negated without overflow.
TEST(Persistence, BagNumbersLoadAtTheirLimits) {
    struct Case {
        const char* name;
        const char* text;
        std::int16_t small;
        std::int32_t big;
    };
    // The 32-bit minimum is written as -2147483647 - 1 because 2147483648 does not fit an int and
    // the minus sign is applied only afterwards. The same minimum is reached from decimal and from
    // hex, where the magnitude 0x80000000 alone would be one too large.
    const Case cases[] = {
        {"minimum of both", "Small=-32768\nBig=-2147483648\n", -32768, -2147483647 - 1},
        {"maximum of both", "Small=+32767\nBig=2147483647\n", 32767, 2147483647},
        {"negative hex", "Small=-0x10\nBig=-0x80000000\n", -16, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        Sample s;
        std::string error;
        EXPECT_TRUE(LoadFromPropertyBag(s, c.text, &error)) << c.name << ": " << error;
        EXPECT_EQ(s.v.small, c.small) << c.name;
        EXPECT_EQ(s.v.big, c.big) << c.name;
    }
    Sample s;
    std::string error;
    EXPECT_FALSE(LoadFromPropertyBag(s, "_Version=-9223372036854775808\n", &error)); // a stamp is never negative
    EXPECT_NE(error.find("_Version"), std::string::npos) << error;
}

} // namespace
