/*
 * Saves and loads a control's properties in two forms, a little-endian byte stream and a text of
 * Name=value lines. A control describes its properties once, in DoPropExchange; the writers append
 * each value they are handed, and the readers replace it with what was stored. The stream holds no
 * names, so its entries must be exchanged in the same order when saving and loading, while the bag
 * finds them by name. A missing entry takes its default and is no error. The first real error is
 * kept, and every later exchange then returns false, which the Load functions report at the end.
 */
#include "host/persist.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace host {

Persistable::~Persistable() = default;

namespace {

// ---- little-endian helpers -------------------------------------------------

void putU8(std::vector<std::uint8_t>& o, std::uint8_t v) { o.push_back(v); }
// Bytes are taken out by shifting, low byte first, so the stream is the same whatever the
// machine's byte order.
void putU16(std::vector<std::uint8_t>& o, std::uint16_t v) {
    o.push_back(static_cast<std::uint8_t>(v));
    o.push_back(static_cast<std::uint8_t>(v >> 8));
}
void putU32(std::vector<std::uint8_t>& o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putU64(std::vector<std::uint8_t>& o, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The length counts UTF-16 units, not bytes: "AB" becomes 02 00 00 00 41 00 42 00.
void putText(std::vector<std::uint8_t>& o, const std::u16string& s) {
    putU32(o, static_cast<std::uint32_t>(s.size()));
    for (char16_t c : s) putU16(o, static_cast<std::uint16_t>(c));
}

// A typed value in the form the writers take it: the control's value
// converted to the declared type (an empty picture or font stays empty).
Variant normalised(VarType type, const Variant& value) {
    // A value that cannot be converted is replaced by the type's zero or empty value, so the
    // writers can rely on the result having the declared type and no entry is left out.
    if (value.type() == type) return value;
    if (auto v = value.convertTo(type)) return *v;
    switch (type) {
    case VarType::Picture: return Variant(PicturePtr{});
    case VarType::Font: return Variant(FontPtr{});
    case VarType::Text: return Variant(std::u16string());
    case VarType::Bool: return Variant(false);
    case VarType::I2: return Variant(std::int16_t{0});
    case VarType::I4: return Variant(std::int32_t{0});
    case VarType::R4: return Variant(0.0f);
    case VarType::Color: return Variant(Color{});
    case VarType::Empty: return Variant();
    }
    return Variant();
}

// ---- picture kinds and base64 for the text form ------------------------------

const char* pictureKind(PictureType t) {
    // These words are stored in saved texts and must match the ones pictureKindOf accepts.
    switch (t) {
    case PictureType::Bitmap: return "bitmap";
    case PictureType::Icon: return "icon";
    case PictureType::Metafile: return "metafile";
    case PictureType::EnhMetafile: return "enhmetafile";
    case PictureType::None: break;
    }
    return "none";
}

std::optional<PictureType> pictureKindOf(std::string_view w) {
    if (w == "bitmap") return PictureType::Bitmap;
    if (w == "icon") return PictureType::Icon;
    if (w == "metafile") return PictureType::Metafile;
    if (w == "enhmetafile") return PictureType::EnhMetafile;
    if (w == "none") return PictureType::None;
    return std::nullopt;
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each three bytes form a 24-bit number that is cut into four 6-bit indexes into kB64. Bytes
// missing at the end count as zero and show as '='. The single byte 0x4D gives 0x4D0000, indexes
// 19 and 16, and so "TQ==".
std::string toBase64(const std::vector<std::uint8_t>& d) {
    std::string s;
    s.reserve((d.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < d.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(d[i]) << 16) | (i + 1 < d.size() ? std::uint32_t(d[i + 1]) << 8 : 0) |
                                (i + 2 < d.size() ? d[i + 2] : 0);
        s += kB64[(n >> 18) & 63];
        s += kB64[(n >> 12) & 63];
        s += i + 1 < d.size() ? kB64[(n >> 6) & 63] : '=';
        s += i + 2 < d.size() ? kB64[n & 63] : '=';
    }
    return s;
}

// The reverse of toBase64. The length must be a multiple of four, no blanks or line breaks are
// accepted, and an empty text gives empty data.
std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view s) {
    if (s.size() % 4) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(s.size() / 4 * 3);
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); i += 4) {
        const bool last = i + 4 == s.size();
        int pad = 0;
        std::uint32_t n = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s[i + k];
            int v;
            // Padding is valid only in the last two places of the last group; anywhere else '='
            // falls through to val and is refused. The count of pads decides how many bytes the
            // group yields: "TQ==" has two and yields one byte.
            if (c == '=' && last && k >= 2) {
                ++pad;
                v = 0;
            } else {
                if (pad) return std::nullopt; // data after padding
                v = val(c);
                if (v < 0) return std::nullopt;
            }
            n = (n << 6) | static_cast<std::uint32_t>(v);
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

// ---- texts in the property bag ---------------------------------------------

// A whole number of the bag; hex texts are at most 32 bits, as the writer makes them.
template <typename T>
std::optional<T> wholeNumber(std::string_view s) {
    const auto w = ReadWholeText(s);
    if (!w || (w->hex && w->magnitude > 0xFFFFFFFFull)) return std::nullopt;
    const auto v = w->value();
    // The range is tested before the cast, so 40000 is refused for a 16-bit entry instead of
    // wrapping to a negative number.
    if (!v || *v < std::numeric_limits<T>::min() || *v > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(*v);
}

// Both spellings come from bagValue: Bool entries are written as true or false, the flags inside a
// font as 1 or 0. The match is exact, so "True" is refused.
std::optional<bool> boolean(std::string_view s) {
    if (s == "true" || s == "1" || s == "-1") return true;
    if (s == "false" || s == "0") return false;
    return std::nullopt;
}

// to_chars gives the shortest digits that read back to the same double and ignores the locale, so
// the decimal sign is a point and cannot clash with the commas between font fields.
std::string realText(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// Writes the text that parseBagValue reads back, so the two must change together. The value must
// already have been through normalised.
std::string bagValue(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty: return "";
    case VarType::Bool: return v.toBool() ? "true" : "false";
    case VarType::I2: return std::to_string(v.toI2());
    case VarType::I4: return std::to_string(v.toI4());
    case VarType::R4: {
        // The float is written as a float, not through realText: 0.1f gives "0.1", whereas widened
        // to double it would give 0.10000000149011612.
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v.toR4());
        return std::string(buf, r.ptr);
    }
    case VarType::Text: return QuoteText(v.toText());
    case VarType::Color: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", v.toColor().value);
        return buf;
    }
    case VarType::Picture: {
        const auto& p = v.toPicture();
        if (!p || p->type == PictureType::None) return "none";
        // Three fields separated by single blanks, for example "bitmap 1x1 TQ==". Without data the
        // trailing blank remains, and splitOn still yields the third, empty field the parser
        // requires.
        return std::string(pictureKind(p->type)) + ' ' + std::to_string(p->widthPixels) + 'x' +
               std::to_string(p->heightPixels) + ' ' + toBase64(p->data);
    }
    case VarType::Font: {
        const auto& f = v.toFont();
        // The line has no mark for a null font, so one is written as the fields of a default Font.
        // The stream form does keep null apart, with a presence byte.
        const Font d = f ? *f : Font{};
        return QuoteText(d.name) + ',' + realText(d.pointSize) + ',' + std::to_string(d.weight) + ',' +
               std::to_string(d.charset) + ',' + (d.italic ? '1' : '0') + ',' + (d.underline ? '1' : '0') + ',' +
               (d.strikethrough ? '1' : '0');
    }
    }
    return "";
}

// Running i up to and including s.size() closes the last part. Empty parts are kept: "a,,b" gives
// three parts, and an empty text gives one empty part. The parts are views into s and must not
// outlive it.
std::vector<std::string_view> splitOn(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The text carries no type, so the caller's declared type decides how it is read. Anything
// malformed gives nullopt, which BagReader turns into an error, not into the default.
std::optional<Variant> parseBagValue(VarType type, std::string_view s) {
    switch (type) {
    case VarType::Empty: return Variant();
    case VarType::Bool:
        if (auto b = boolean(s)) return Variant(*b);
        return std::nullopt;
    case VarType::I2:
        if (auto v = wholeNumber<std::int16_t>(s)) return Variant(*v);
        return std::nullopt;
    case VarType::I4:
        if (auto v = wholeNumber<std::int32_t>(s)) return Variant(*v);
        return std::nullopt;
    case VarType::R4: {
        float f = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), f);
        // The number must use up the whole text; from_chars alone would accept "1.5abc" and stop
        // after 1.5.
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
        return Variant(f);
    }
    case VarType::Text:
        if (auto t = UnquoteText(s)) return Variant(std::move(*t));
        return std::nullopt;
    case VarType::Color: {
        if (s.starts_with('-')) return std::nullopt;
        // Read through 64 bits because colours go up to 0xFFFFFFFF, beyond the range of a signed
        // 32-bit number.
        if (auto v = wholeNumber<std::int64_t>(s); v && *v >= 0 && *v <= 0xFFFFFFFFll)
            return Variant(Color{static_cast<std::uint32_t>(*v)});
        return std::nullopt;
    }
    case VarType::Picture: {
        const auto parts = splitOn(s, ' ');
        auto kind = parts.empty() ? std::nullopt : pictureKindOf(parts[0]);
        if (!kind) return std::nullopt;
        if (*kind == PictureType::None) {
            if (parts.size() != 1) return std::nullopt;
            return Variant(PicturePtr{});
        }
        if (parts.size() != 3) return std::nullopt;
        // Splits the size at the first 'x': "16x8" gives width 16 and height 8.
        const auto x = parts[1].find('x');
        if (x == std::string_view::npos) return std::nullopt;
        auto w = wholeNumber<std::int32_t>(parts[1].substr(0, x));
        auto h = wholeNumber<std::int32_t>(parts[1].substr(x + 1));
        auto bytes = fromBase64(parts[2]);
        if (!w || !h || *w < 0 || *h < 0 || !bytes) return std::nullopt;
        auto p = std::make_shared<Picture>();
        p->type = *kind;
        p->widthPixels = *w;
        p->heightPixels = *h;
        p->data = std::move(*bytes);
        return Variant(PicturePtr(std::move(p)));
    }
    case VarType::Font: {
        std::string_view rest;
        // The quoted name is taken off first, so a comma inside it is not taken for a separator.
        // What remains must be a comma and then exactly six fields: size, weight, charset, italic,
        // underline, strikethrough.
        auto name = UnquoteText(s, &rest);
        if (!name || !rest.starts_with(',')) return std::nullopt;
        const auto parts = splitOn(rest.substr(1), ',');
        if (parts.size() != 6) return std::nullopt;
        double size = 0;
        auto r = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), size);
        if (parts[0].empty() || r.ec != std::errc() || r.ptr != parts[0].data() + parts[0].size() ||
            !std::isfinite(size) || size < 0)
            return std::nullopt;
        // Weight and charset are held to 16 bits, the width the stream form gives them.
        auto weight = wholeNumber<std::int16_t>(parts[1]);
        auto charset = wholeNumber<std::int16_t>(parts[2]);
        auto italic = boolean(parts[3]), underline = boolean(parts[4]), strike = boolean(parts[5]);
        if (!weight || !charset || !italic || !underline || !strike) return std::nullopt;
        auto f = std::make_shared<Font>();
        f->name = std::move(*name);
        f->pointSize = size;
        f->weight = *weight;
        f->charset = *charset;
        f->italic = *italic;
        f->underline = *underline;
        f->strikethrough = *strike;
        return Variant(FontPtr(std::move(f)));
    }
    }
    return std::nullopt;
}

} // namespace

// ---- stream form -------------------------------------------------------------

bool StreamWriter::exchangeVersion(std::uint32_t& version, std::uint32_t current) {
    // A writer stores the current version whatever was passed in, and hands it back so that the
    // control goes on in the current format. The stamp is four bare bytes without a type tag.
    version = current;
    putU32(out_, current);
    return true;
}

// An entry is one tag byte followed by the payload. The name and the default are not used: a value
// equal to its default is still written, because leaving it out would shift every entry after it.
bool StreamWriter::exchange(std::string_view, VarType type, Variant& value, const Variant*) {
    const Variant v = normalised(type, value);
    // The tag is the numeric value of VarType, so renumbering that enumeration would make existing
    // streams unreadable.
    putU8(out_, static_cast<std::uint8_t>(type));
    switch (type) {
    case VarType::Empty: break;
    case VarType::Bool: putU8(out_, v.toBool() ? 1 : 0); break;
    case VarType::I2: putU16(out_, static_cast<std::uint16_t>(v.toI2())); break;
    case VarType::I4: putU32(out_, static_cast<std::uint32_t>(v.toI4())); break;
    case VarType::R4: putU32(out_, std::bit_cast<std::uint32_t>(v.toR4())); break;
    case VarType::Text: putText(out_, v.toText()); break;
    case VarType::Color: putU32(out_, v.toColor().value); break;
    case VarType::Picture: {
        const auto& p = v.toPicture();
        // A null picture and one of type None are written alike, as a 14-byte header with zero
        // sizes and no data; StreamReader refuses an empty picture that has data.
        const bool some = p && p->type != PictureType::None;
        putU16(out_, static_cast<std::uint16_t>(some ? p->type : PictureType::None));
        putU32(out_, some ? static_cast<std::uint32_t>(p->widthPixels) : 0);
        putU32(out_, some ? static_cast<std::uint32_t>(p->heightPixels) : 0);
        putU32(out_, some ? static_cast<std::uint32_t>(p->data.size()) : 0);
        if (some) out_.insert(out_.end(), p->data.begin(), p->data.end());
        break;
    }
    case VarType::Font: {
        const auto& f = v.toFont();
        // The presence byte lets a null font come back as null; nothing follows it in that case.
        putU8(out_, f ? 1 : 0);
        if (!f) break;
        putText(out_, f->name);
        putU64(out_, std::bit_cast<std::uint64_t>(f->pointSize));
        putU16(out_, static_cast<std::uint16_t>(f->weight));
        putU16(out_, static_cast<std::uint16_t>(f->charset));
        // The styles share one byte: italic with strikethrough is 1 + 4 = 5.
        putU8(out_,
              static_cast<std::uint8_t>((f->italic ? 1 : 0) | (f->underline ? 2 : 0) | (f->strikethrough ? 4 : 0)));
        break;
    }
    }
    return true;
}

// Keeps the first reason, since later failures only follow from it, and returns false so that a
// caller can fail and return in one statement.
bool StreamReader::fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
}

// Must come before the first exchange, since it reads at offset 0 and sets the position to 4.
// Unlike a missing entry, a missing stamp is an error, even for an empty stream; version still
// gets the current number.
bool StreamReader::exchangeVersion(std::uint32_t& version, std::uint32_t current) {
    if (failed()) return false;
    if (in_.size() < 4) {
        version = current;
        return fail(in_.empty() ? "the stream is empty" : "the stream is too short for its version stamp");
    }
    version =
        std::uint32_t(in_[0]) | std::uint32_t(in_[1]) << 8 | std::uint32_t(in_[2]) << 16 | std::uint32_t(in_[3]) << 24;
    pos_ = 4;
    return true;
}

// False means either a missing entry or an error; only failed() tells them apart. On an error
// value is left as it was, because it is assigned only after the entry has passed its checks.
bool StreamReader::exchange(std::string_view name, VarType type, Variant& value, const Variant* defaultValue) {
    if (failed()) return false;
    // Because this is no error, a stream saved with fewer entries still loads, provided newer
    // entries are exchanged after the older ones.
    if (pos_ == in_.size()) { // the stream ended between entries: this one is missing
        if (defaultValue) value = *defaultValue;
        return false;
    }
    const std::string what = "entry " + std::string(name) + ": ";
    // Subtracting from the size cannot wrap, since pos_ never passes the end, whereas pos_ + n
    // could. The small readers below do no checks of their own, so need must succeed before they
    // are called.
    auto need = [&](std::size_t n) { return in_.size() - pos_ >= n; };
    auto u8 = [&] { return in_[pos_++]; };
    auto u16 = [&] {
        std::uint16_t v = std::uint16_t(in_[pos_] | in_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    };
    auto u32 = [&] {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(in_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return v;
    };
    auto text = [&](std::u16string& out) {
        if (!need(4)) return false;
        const std::uint32_t n = u32();
        // The remaining bytes are halved instead of n being doubled, since 0x80000000 * 2 would
        // wrap to 0 in 32 bits. Testing before the resize also keeps a false length from causing a
        // huge allocation.
        if ((in_.size() - pos_) / 2 < n) return false;
        out.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(u16());
        return true;
    };

    const std::uint8_t tag = u8();
    // A wrong tag means the entries are out of step, so reading stops here. The test against 8
    // serves only the message, where larger tags are named as type 0.
    if (tag != static_cast<std::uint8_t>(type))
        return fail(what + "holds a " + std::string(TypeName(static_cast<VarType>(tag <= 8 ? tag : 0))) + " where a " +
                    std::string(TypeName(type)) + " belongs");
    const std::string truncated = what + "the stream ends inside it";
    switch (type) {
    case VarType::Empty: value = Variant(); break;
    case VarType::Bool:
        if (!need(1)) return fail(truncated);
        value = Variant(u8() != 0);
        break;
    case VarType::I2:
        if (!need(2)) return fail(truncated);
        value = Variant(static_cast<std::int16_t>(u16()));
        break;
    case VarType::I4:
        if (!need(4)) return fail(truncated);
        value = Variant(static_cast<std::int32_t>(u32()));
        break;
    case VarType::R4:
        if (!need(4)) return fail(truncated);
        value = Variant(std::bit_cast<float>(u32()));
        break;
    case VarType::Text: {
        std::u16string s;
        if (!text(s)) return fail(truncated);
        value = Variant(std::move(s));
        break;
    }
    case VarType::Color:
        if (!need(4)) return fail(truncated);
        value = Variant(Color{u32()});
        break;
    case VarType::Picture: {
        // The fixed header is 2 + 4 + 4 + 4 = 14 bytes: kind, width, height and data length. The
        // data itself is checked once its length is known.
        if (!need(14)) return fail(truncated);
        const auto kind = static_cast<std::int16_t>(u16());
        const auto w = static_cast<std::int32_t>(u32());
        const auto h = static_cast<std::int32_t>(u32());
        const std::uint32_t n = u32();
        if (kind < 0 || kind > 4) return fail(what + "unknown picture type " + std::to_string(kind));
        if (w < 0 || h < 0) return fail(what + "negative picture size");
        if (!need(n)) return fail(truncated);
        if (kind == 0) {
            if (n) return fail(what + "an empty picture with data");
            value = Variant(PicturePtr{});
            break;
        }
        auto p = std::make_shared<Picture>();
        p->type = static_cast<PictureType>(kind);
        p->widthPixels = w;
        p->heightPixels = h;
        p->data.assign(in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                       in_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        value = Variant(PicturePtr(std::move(p)));
        break;
    }
    case VarType::Font: {
        if (!need(1)) return fail(truncated);
        if (u8() == 0) {
            value = Variant(FontPtr{});
            break;
        }
        auto f = std::make_shared<Font>();
        // After the name come 13 bytes: the size as a double, weight, charset and the style byte.
        if (!text(f->name) || !need(8 + 2 + 2 + 1)) return fail(truncated);
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= std::uint64_t(in_[pos_ + i]) << (8 * i);
        pos_ += 8;
        f->pointSize = std::bit_cast<double>(bits);
        // The finite test is needed besides the sign test because NaN < 0 is false. The bag parser
        // keeps the same rule.
        if (!std::isfinite(f->pointSize) || f->pointSize < 0) return fail(what + "bad font size");
        f->weight = static_cast<std::int16_t>(u16());
        f->charset = static_cast<std::int16_t>(u16());
        const std::uint8_t flags = u8();
        f->italic = flags & 1;
        f->underline = flags & 2;
        f->strikethrough = flags & 4;
        value = Variant(FontPtr(std::move(f)));
        break;
    }
    }
    return true;
}

// ---- property-bag form -----------------------------------------------------

bool BagWriter::exchangeVersion(std::uint32_t& version, std::uint32_t current) {
    // The version is an ordinary line, so a property named _Version would make BagReader refuse
    // the text as holding a duplicate.
    version = current;
    out_ += "_Version=" + std::to_string(current) + '\n';
    return true;
}

// The reader cuts the text at each '\n', so the name and the value must each stay on one line, and
// the name must hold no '='.
bool BagWriter::exchange(std::string_view name, VarType type, Variant& value, const Variant*) {
    out_ += std::string(name) + '=' + bagValue(normalised(type, value)) + '\n';
    return true;
}

// Cuts the whole text into entries before anything is exchanged. The first bad line sets error_
// and ends the work, and every exchange then fails. Names and values are copied, so the text need
// not outlive the reader.
BagReader::BagReader(std::string_view text) {
    std::set<std::string, std::less<>> seen;
    int lineNo = 0;
    for (std::string_view line : splitOn(text, '\n')) {
        ++lineNo;
        // Accepts lines ending in CR LF, which would otherwise leave a '\r' at the end of each
        // value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        // Only the first '=' separates, so base64 padding stays in the value: "Pic=bitmap 1x1
        // TQ==" is the entry Pic with all the rest as its text.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            error_ = "line " + std::to_string(lineNo) + " is no Name=value entry";
            return;
        }
        std::string name(line.substr(0, eq));
        if (!seen.insert(name).second) {
            error_ = "line " + std::to_string(lineNo) + ": entry " + name + " appears twice";
            return;
        }
        entries_.emplace_back(std::move(name), std::string(line.substr(eq + 1)));
    }
}

// A bag without _Version counts as the current version: the result is false but no error is
// recorded, unlike in the stream form.
bool BagReader::exchangeVersion(std::uint32_t& version, std::uint32_t current) {
    version = current;
    if (failed()) return false;
    for (const auto& [name, text] : entries_) {
        if (name != "_Version") continue;
        // Read as 64 bits so that the full unsigned 32-bit range can be checked before the cast.
        auto v = wholeNumber<std::int64_t>(text);
        if (!v || *v < 0 || *v > 0xFFFFFFFFll) {
            error_ = "entry _Version: bad value " + text;
            return false;
        }
        version = static_cast<std::uint32_t>(*v);
        return true;
    }
    return false;
}

// The lookup is by exact name, so the order of lines does not matter and entries nobody asks for
// are ignored. Text that cannot be parsed is an error and leaves value alone; the default is only
// for a name that is absent.
bool BagReader::exchange(std::string_view name, VarType type, Variant& value, const Variant* defaultValue) {
    if (failed()) return false;
    for (const auto& [n, text] : entries_) {
        if (n != name) continue;
        auto v = parseBagValue(type, text);
        if (!v) {
            error_ = "entry " + n + ": cannot read " + std::string(TypeName(type)) + " from " +
                     (text.size() > 40 ? text.substr(0, 40) + "..." : text);
            return false;
        }
        value = std::move(*v);
        return true;
    }
    if (defaultValue) value = *defaultValue;
    return false;
}

// ---- whole controls ------------------------------------------------------------

std::vector<std::uint8_t> SaveToStream(Persistable& p) {
    std::vector<std::uint8_t> out;
    StreamWriter w(out);
    p.DoPropExchange(w);
    return out;
}

// Entries read before a failure have already been handed to p and are not taken back. Bytes left
// over after the last exchange are not an error.
bool LoadFromStream(Persistable& p, std::span<const std::uint8_t> data, std::string* error) {
    StreamReader r(data);
    p.DoPropExchange(r);
    if (r.failed() && error) *error = r.error();
    return !r.failed();
}

std::string SaveToPropertyBag(Persistable& p) {
    std::string out;
    BagWriter w(out);
    p.DoPropExchange(w);
    return out;
}

// As with the stream, a false result can leave p partly loaded. The error string is written only
// on failure, so a caller should look at the result first.
bool LoadFromPropertyBag(Persistable& p, std::string_view text, std::string* error) {
    BagReader r(text);
    p.DoPropExchange(r);
    if (r.failed() && error) *error = r.error();
    return !r.failed();
}

} // namespace host
