#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

// The value types that cross a control's automation surface.
enum class VarType : std::uint8_t { Empty, Bool, I2, I4, R4, Text, Color, Picture, Font };

// Name of a type as the type description and the container print it.
std::string_view TypeName(VarType t);

// A colour in the layout 0x00BBGGRR. Values with the top byte 0x80 are
// system-colour indices; the runtime passes them through untouched.
struct Color {
    std::uint32_t value = 0;
    friend bool operator==(Color, Color) = default;
};

// HIMETRIC (0.01 mm) of a length in pixels at 96 pixels per inch, truncated,
// as picture objects report their size; 64 bits, so that any pixel size a
// header may claim converts without overflow.
inline std::int64_t PixelsToHimetric(std::int64_t pixels) { return pixels * 2540 / 96; }

enum class PictureType : std::int16_t { None = 0, Bitmap = 1, Metafile = 2, Icon = 3, EnhMetafile = 4 };

// A picture object as a host hands it to a control: the file's bytes plus
// what the loader learnt of them. Controls decode the bytes themselves, so the
// runtime stays free of any imaging library.
struct Picture {
    PictureType type = PictureType::None;
    std::vector<std::uint8_t> data; // the whole file (BMP, ICO, PNG…)
    int widthPixels = 0;
    int heightPixels = 0;
    // HIMETRIC size, as picture objects report it.
    std::int64_t widthHimetric() const { return PixelsToHimetric(widthPixels); }
    std::int64_t heightHimetric() const { return PixelsToHimetric(heightPixels); }
    friend bool operator==(const Picture&, const Picture&) = default;
};
using PicturePtr = std::shared_ptr<const Picture>;

// A font object description.
struct Font {
    std::u16string name = u"MS Sans Serif";
    double pointSize = 8.0;
    std::int16_t weight = 400;
    std::int16_t charset = 0;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    friend bool operator==(const Font&, const Font&) = default;
};
using FontPtr = std::shared_ptr<const Font>;

class Variant {
public:
    Variant() = default;
    Variant(bool v) : v_(v) {}
    Variant(std::int16_t v) : v_(v) {}
    Variant(std::int32_t v) : v_(v) {}
    Variant(float v) : v_(v) {}
    Variant(std::u16string v) : v_(std::move(v)) {}
    Variant(const char16_t* v) : v_(std::u16string(v)) {}
    Variant(Color v) : v_(v) {}
    Variant(PicturePtr v) : v_(std::move(v)) {}
    Variant(FontPtr v) : v_(std::move(v)) {}

    VarType type() const { return static_cast<VarType>(v_.index()); }
    bool isEmpty() const { return type() == VarType::Empty; }

    // Accessors for a value of exactly that type; calling one on another type
    // is a programming error (std::bad_variant_access).
    bool toBool() const { return std::get<bool>(v_); }
    std::int16_t toI2() const { return std::get<std::int16_t>(v_); }
    std::int32_t toI4() const { return std::get<std::int32_t>(v_); }
    float toR4() const { return std::get<float>(v_); }
    const std::u16string& toText() const { return std::get<std::u16string>(v_); }
    Color toColor() const { return std::get<Color>(v_); }
    const PicturePtr& toPicture() const { return std::get<PicturePtr>(v_); }
    const FontPtr& toFont() const { return std::get<FontPtr>(v_); }

    // Conversion as the automation layer does it between declared types:
    // numbers convert among themselves (reals round half to even, overflow
    // fails), BOOL from and to numbers, colours from whole numbers. Texts,
    // pictures and fonts convert only to themselves; an empty variant converts
    // to an empty picture or font. Returns nullopt when impossible.
    std::optional<Variant> convertTo(VarType target) const;

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    std::variant<std::monostate, bool, std::int16_t, std::int32_t, float, std::u16string, Color, PicturePtr, FontPtr>
        v_;
};

using Args = std::vector<Variant>;

// UTF-8 <-> UTF-16 for hosts that talk to people.
std::u16string FromUtf8(std::string_view s);
std::string ToUtf8(std::u16string_view s);

// A whole number as the runtime's texts write it: at most one sign, then
// decimal digits or 0x and hex digits. The sign is kept apart from the
// magnitude so that no caller has to negate a value that may not fit.
struct WholeText {
    bool negative = false;
    bool hex = false;
    std::uint64_t magnitude = 0;
    // The signed value, or nothing outside the 64-bit range.
    std::optional<std::int64_t> value() const;
};
std::optional<WholeText> ReadWholeText(std::string_view s);

// A text written in double quotes as UTF-8, with \" \\ \r \n escaped and every
// other control character (U+0000-U+001F, U+007F-U+009F) as \xHH: the one
// quoting of the container's line language and the property-bag form.
std::string QuoteText(std::u16string_view text);
// Reads such a text at the start of s (\t is accepted too; \xHH is the
// character U+00HH). With rest, rest receives what follows the closing quote;
// without, the text must end s.
std::optional<std::u16string> UnquoteText(std::string_view s, std::string_view* rest = nullptr);
// The text as UTF-8 with its control characters written as QuoteText writes
// them and everything else as it is: for showing any input back to a person.
std::string EscapeControls(std::u16string_view text);

} // namespace host
