#include "plugins.h"

#include "host/persist.h"
#include "host/view.h"
#include "host/wholefile.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>

// Commands for visual and persistable controls:
//   mouse move|down|up X Y [shift] [ctrl] [alt]   left-button mouse input (client coordinates)
//   tick                                          delivers the running timers (the hover timer)
//   size W H                                      the container makes the control W × H
//   background checker|<colour>                   what the container paints behind the control
//   draw FILE.png                                 renders the control over that background
//   save FILE [bag] / load FILE [bag]             persistence, stream form unless "bag"
// Argument forms: picture("PATH") (a .bmp file gives a bitmap, a .ico file an
// icon), picture(none), nothing, and font("Name", size, weight, charset
// [, italic] [, underline] [, strikethrough]).
// The pointer position a timer tick sees is that of the last mouse move.

namespace host::container {

namespace {

// The site the container gives visual controls: the session's own services
// plus timers, the pointer and the background.
class VisualSite : public Site {
public:
    // Only a reference is kept. Size and position calls go on to the session, so there is one
    // rectangle, whether the control or the size command changes it.
    explicit VisualSite(Session& s) : session_(s) {}

    void ShowMessage(const std::u16string& text, const std::u16string& caption) override {
        session_.ShowMessage(text, caption);
    }
    void ShowAbout(const std::u16string& caption, const std::u16string& text) override {
        session_.ShowAbout(caption, text);
    }
    void SetModified() override { session_.SetModified(); }
    void Invalidate() override { session_.Invalidate(); }
    void Refresh() override { session_.Refresh(); }
    std::optional<Rect> RectInContainer() override { return session_.RectInContainer(); }
    bool SetRectInContainer(const Rect& r) override { return session_.SetRectInContainer(r); }
    bool SetControlSize(int w, int h) override { return session_.SetControlSize(w, h); }
    std::optional<Variant> Ambient(int dispid) override { return session_.Ambient(dispid); }
    std::vector<Color> AmbientPalette() override { return session_.AmbientPalette(); }
    // No clock runs: the timer is only noted, and the tick command fires it whatever its period.
    // Setting an id again replaces its entry, and id 0 is answered with 0 and not stored.
    int SetTimer(int id, int periodMs) override {
        if (id == 0) return 0;
        timers[id] = periodMs;
        return id;
    }
    void KillTimer(int id) override { timers.erase(id); }
    // Empty until the first mouse move, so the control must expect to get no position.
    std::optional<Point> PointerPosition() override { return pointer; }
    bool InPlaceActive() override { return true; }

    std::map<int, int> timers;
    std::optional<Point> pointer;
    bool leftDown = false;
    // The background: a checkerboard of 8-pixel squares, or one colour.
    bool checker = true;
    // Red is in bits 16 to 23 and blue in the lowest byte, the reverse of the order in which the
    // background command takes a colour.
    std::uint32_t colour = 0xFFC0C0C0u;

    std::uint32_t backgroundAt(int x, int y) const {
        if (!checker) return colour;
        // Pixel (8, 0) gives 1 + 0, which is odd and dark; (8, 8) gives 2 and is light. The shift
        // rounds down below zero too, whereas x / 8 would be 0 from -7 to 7 and make one square 15
        // pixels wide.
        const bool dark = ((x >> 3) + (y >> 3)) & 1;
        return dark ? 0xFF808080u : 0xFFE0E0E0u;
    }

private:
    Session& session_;
};

// Escapes like Session::line but does not flush: Session::execute does that once the handler
// returns.
void result(std::ostream& out, const std::string& text) { out << PrintableLine(text) << '\n'; }

// The number must fill the word: 12px, an empty word, a leading plus and a value too large for an
// int all give nullopt.
std::optional<int> wholeWord(const std::string& w) {
    int v = 0;
    auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return std::nullopt;
    return v;
}

// The path inside picture("…") or save/load/draw arguments: a quoted text or
// a bare word.
std::optional<std::string> pathOf(std::string_view w, std::string* error) {
    // A quoted name is read by ParseScalar, so its backslashes are escapes; a bare word is taken
    // literally, backslashes included.
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') {
        auto v = ParseScalar(w);
        if (!v || v->type() != VarType::Text) {
            if (error) *error = "bad file name " + std::string(w);
            return std::nullopt;
        }
        return ToUtf8(v->toText());
    }
    if (w.empty()) {
        if (error) *error = "no file name";
        return std::nullopt;
    }
    return std::string(w);
}

// A file named on the command line, read whole within the shared bound;
// nullopt with "cannot read PATH: reason" otherwise.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::string* error) {
    std::string bytes, why;
    if (!ReadFileWhole(path, bytes, &why)) {
        *error = "cannot read " + path + ": " + why;
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The caller makes sure that four bytes exist from `at` on. Each byte is widened to unsigned
// before its shift, so a high top byte cannot overflow an int, and the result does not depend on
// the machine's byte order: FE FF FF FF gives -2.
std::int32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::int32_t>(std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 |
                                     std::uint32_t(d[at + 2]) << 16 | std::uint32_t(d[at + 3]) << 24);
}

// A picture object from a file, through the reader of its bytes.
std::optional<Variant> loadPicture(const std::string& path, std::string* error) {
    auto bytes = readFile(path, error);
    if (!bytes) return std::nullopt;
    auto p = PictureFromFileBytes(std::move(*bytes));
    if (!p) {
        *error = "not a bitmap or icon file: " + path;
        return std::nullopt;
    }
    return Variant(PicturePtr(std::move(p)));
}

constexpr int kMaxFontWeight = 1000; // the heaviest weight a font has
constexpr int kMaxCharset = 255;     // character sets are numbered in a byte
// The largest side `size` gives a control, so that `draw` needs at most 256 MB.
constexpr int kMaxSide = 8192;

} // namespace

// Takes the text between the parentheses of font(…), cuts it at commas outside quotes and drops
// spaces outside quotes. The parts are then read by position: name, size, weight, character set,
// with style words allowed anywhere after the name. Fields left out keep the defaults of Font.
// `error` must not be null.
std::optional<Variant> ParseFont(std::string_view inner, std::string* error) {
    std::vector<std::string> parts;
    std::string cur;
    bool quoted = false;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (quoted) {
            cur += c;
            // An escaped quote must not end the name, or a comma later in the name would be taken
            // for a field separator.
            if (c == '\\' && i + 1 < inner.size()) cur += inner[++i];
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
            cur += c;
        } else if (c == ',') {
            parts.push_back(cur);
            cur.clear();
        } else if (c != ' ') {
            cur += c;
        }
    }
    // The last field has no comma after it. This also turns an empty text into one empty part,
    // which ParseScalar refuses, so font() is reported as lacking a name.
    parts.push_back(cur);
    auto f = std::make_shared<Font>();
    auto name = parts.empty() ? std::nullopt : ParseScalar(parts[0]);
    if (!name || name->type() != VarType::Text) {
        *error = "a font needs a quoted name first";
        return std::nullopt;
    }
    f->name = name->toText();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& w = parts[i];
        // Style words are tested before positions, yet each still uses up its place: in font("A",
        // italic, 700) the 700 is the weight and the size keeps its default.
        if (w == "italic") f->italic = true;
        else if (w == "underline") f->underline = true;
        else if (w == "strikethrough") f->strikethrough = true;
        else if (i <= 3) {
            // Numbers pass through R4, so 8 and 8.25 are both accepted as a size.
            auto v = ParseScalar(w);
            auto r = v ? v->convertTo(VarType::R4) : std::nullopt;
            if (!r) {
                *error = "bad font field " + w;
                return std::nullopt;
            }
            const float x = r->toR4();
            // Weight and character set are 16-bit fields: checked before the
            // cast, which is undefined for a value that does not fit.
            if (i == 1) {
                f->pointSize = x;
            } else if (i == 2) {
                // The negated range also refuses NaN, for which both comparisons are false.
                if (!(x >= 0 && x <= kMaxFontWeight)) {
                    *error = "a font weight is from 0 to " + std::to_string(kMaxFontWeight) + ": " + w;
                    return std::nullopt;
                }
                // The cast drops a fraction: 400.9 becomes 400.
                f->weight = static_cast<std::int16_t>(x);
            } else {
                if (!(x >= 0 && x <= kMaxCharset)) {
                    *error = "a character set is from 0 to " + std::to_string(kMaxCharset) + ": " + w;
                    return std::nullopt;
                }
                f->charset = static_cast<std::int16_t>(x);
            }
        } else {
            *error = "bad font field " + w;
            return std::nullopt;
        }
    }
    return Variant(FontPtr(std::move(f)));
}

// Reads only the kind and the size from the file's first bytes and keeps the whole file as the
// picture's data; the pixels are not decoded. Returns null when the bytes start like neither a
// bitmap nor an icon, or are too few for the fields read here.
std::shared_ptr<Picture> PictureFromFileBytes(std::vector<std::uint8_t> bytes) {
    auto p = std::make_shared<Picture>();
    const auto& d = bytes;
    // 26 bytes reach to the end of the height field, which takes offsets 22 to 25.
    if (d.size() >= 26 && d[0] == 'B' && d[1] == 'M') {
        p->type = PictureType::Bitmap;
        // The size of the header that follows the 14-byte file header tells which layout the width
        // and height have.
        const std::int32_t header = le32(d, 14);
        if (header == 12) { // the old core header: 16-bit sizes
            p->widthPixels = d[18] | d[19] << 8;
            p->heightPixels = d[20] | d[21] << 8;
        } else {
            // Negative: stored top-down. The size of -2^31 has no positive
            // 32-bit counterpart and is kept as the largest one: the control
            // that is given the picture decides whether it takes it.
            auto magnitude = [](std::int64_t v) {
                // Widening to 64 bits comes before the negation: -16 gives 16, and -2147483648
                // gives 2147483648, which min lowers to 2147483647.
                return static_cast<int>(std::min<std::int64_t>(v < 0 ? -v : v, std::numeric_limits<int>::max()));
            };
            p->widthPixels = magnitude(le32(d, 18));
            p->heightPixels = magnitude(le32(d, 22));
        }
    } else if (d.size() >= 22 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0 && (d[4] | d[5] << 8) > 0) {
        p->type = PictureType::Icon;
        // The size is that of the first image in the icon's directory. One byte cannot hold 256,
        // so the format stores it as 0.
        p->widthPixels = d[6] ? d[6] : 256;
        p->heightPixels = d[7] ? d[7] : 256;
    } else {
        return nullptr;
    }
    // `d` refers to `bytes`, so the move has to come after the last read of a header field.
    p->data = std::move(bytes);
    return p;
}

void InstallPlugins(Session& session, ImageWriter writeImage) {
    // The argument forms come first, so they serve every control.
    session.addArgumentParser([](std::string_view w, std::string* error) -> std::optional<Variant> {
        if (w == "nothing") return Variant();
        if (w.starts_with("picture(") && w.ends_with(")")) {
            const std::string_view inner = w.substr(8, w.size() - 9);
            if (inner == "none" || inner.empty()) return Variant(PicturePtr(std::make_shared<Picture>()));
            auto path = pathOf(inner, error);
            if (!path) return std::nullopt;
            return loadPicture(*path, error);
        }
        if (w.starts_with("font(") && w.ends_with(")")) return ParseFont(w.substr(5, w.size() - 6), error);
        return std::nullopt;
    });

    auto* view = dynamic_cast<View*>(&session.control());
    auto* persistable = dynamic_cast<Persistable*>(&session.control());
    if (!view && !persistable) return;

    // The site lives as long as the commands that hold it, which the session
    // keeps until after the control is gone.
    auto site = std::make_shared<VisualSite>(session);
    session.control().SetSite(site.get());
    if (view) {
        const Size e = view->Extent();
        session.SetControlSize(e.width, e.height);
    }

    auto needView = [view](std::ostream& out) {
        if (!view) result(out, "! the control has no view");
        return view != nullptr;
    };

    session.addCommand("mouse", [site, view, needView](Session&, const std::vector<std::string>& w, std::ostream& out) {
        if (!needView(out)) return true;
        if (w.size() < 4) {
            result(out, "! usage: mouse move|down|up X Y [shift] [ctrl] [alt]");
            return true;
        }
        const auto x = wholeWord(w[2]), y = wholeWord(w[3]);
        if (!x || !y) {
            result(out, "! mouse needs whole-number coordinates");
            return true;
        }
        unsigned keys = 0;
        for (std::size_t i = 4; i < w.size(); ++i) {
            if (w[i] == "shift") keys |= mk::Shift;
            else if (w[i] == "ctrl") keys |= mk::Control;
            else if (w[i] == "alt") continue; // held, but mouse messages never report it
            else {
                result(out, "! unknown key " + w[i]);
                return true;
            }
        }
        const Point p{*x, *y};
        if (w[1] == "move") {
            site->pointer = p;
            view->MouseMove(p, keys | (site->leftDown ? mk::LButton : 0));
        } else if (w[1] == "down") {
            site->leftDown = true;
            view->LeftButtonDown(p, keys | mk::LButton);
        } else if (w[1] == "up") {
            site->leftDown = false;
            view->LeftButtonUp(p, keys);
        } else {
            result(out, "! mouse move, down or up");
            return true;
        }
        result(out, "=");
        return true;
    });

    session.addCommand("tick", [site, view, needView](Session&, const std::vector<std::string>&, std::ostream& out) {
        if (!needView(out)) return true;
        if (site->timers.empty()) {
            result(out, "! no timer runs");
            return true;
        }
        std::vector<int> ids;
        for (const auto& [id, period] : site->timers) ids.push_back(id);
        for (int id : ids) view->TimerTick(id);
        result(out, "=");
        return true;
    });

    session.addCommand("size",
                       [site, view, needView](Session& s, const std::vector<std::string>& w, std::ostream& out) {
                           if (!needView(out)) return true;
                           const auto cx = w.size() == 3 ? wholeWord(w[1]) : std::nullopt;
                           const auto cy = w.size() == 3 ? wholeWord(w[2]) : std::nullopt;
                           if (!cx || !cy || *cx < 0 || *cy < 0) {
                               result(out, "! usage: size W H");
                               return true;
                           }
                           if (*cx > kMaxSide || *cy > kMaxSide) {
                               result(out, "! a side is at most " + std::to_string(kMaxSide) + " pixels");
                               return true;
                           }
                           s.SetControlSize(*cx, *cy);
                           view->SetExtent(*cx, *cy);
                           result(out, "=");
                           return true;
                       });

    session.addCommand("background",
                       [site, view, needView](Session&, const std::vector<std::string>& w, std::ostream& out) {
                           if (!needView(out)) return true;
                           if (w.size() != 2) {
                               result(out, "! usage: background checker|COLOUR");
                               return true;
                           }
                           if (w[1] == "checker") {
                               site->checker = true;
                           } else {
                               auto v = ParseScalar(w[1]);
                               auto c = v ? v->convertTo(VarType::Color) : std::nullopt;
                               if (!c) {
                                   result(out, "! a colour is a whole number 0x00BBGGRR");
                                   return true;
                               }
                               const std::uint32_t bgr = c->toColor().value;
                               site->checker = false;
                               site->colour = 0xFF000000u | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
                           }
                           view->BackgroundChanged();
                           result(out, "=");
                           return true;
                       });

    session.addCommand("draw", [site, view, needView, writeImage](Session& s, const std::vector<std::string>& w,
                                                                  std::ostream& out) {
        if (!needView(out)) return true;
        std::string error;
        auto path = w.size() == 2 ? pathOf(w[1], &error) : std::nullopt;
        if (!path) {
            result(out, "! usage: draw FILE.png");
            return true;
        }
        const Size e = view->Extent();
        if (e.width <= 0 || e.height <= 0) {
            result(out, "! the control has no area");
            return true;
        }
        // The extent may come from the control itself: a buffer is made only
        // within the sides a size command may set.
        if (e.width > kMaxSide || e.height > kMaxSide) {
            result(out, "! cannot make a " + std::to_string(e.width) + "x" + std::to_string(e.height) + " image");
            return true;
        }
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(e.width) * static_cast<std::size_t>(e.height));
        const Rect place = s.rect();
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x)
                pixels[static_cast<std::size_t>(y) * e.width + x] = site->backgroundAt(place.left + x, place.top + y);
        PixelBuffer buffer{pixels.data(), e.width, e.height, e.width};
        view->Draw(buffer);
        if (!writeImage || !writeImage(*path, buffer)) {
            result(out, "! cannot write " + *path);
            return true;
        }
        result(out, "=");
        return true;
    });

    auto persistence = [persistable](bool saving) {
        return [persistable, saving](Session& s, const std::vector<std::string>& w, std::ostream& out) {
            if (!persistable) {
                result(out, "! the control cannot be saved");
                return true;
            }
            std::string error;
            auto path = w.size() >= 2 ? pathOf(w[1], &error) : std::nullopt;
            const bool bag = w.size() == 3 && w[2] == "bag";
            if (!path || w.size() > 3 || (w.size() == 3 && !bag)) {
                result(out, std::string("! usage: ") + (saving ? "save" : "load") + " FILE [bag]");
                return true;
            }
            if (saving) {
                std::string data;
                if (bag) {
                    data = SaveToPropertyBag(*persistable);
                } else {
                    const auto bytes = SaveToStream(*persistable);
                    data.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                }
                // A full disk or a folder that cannot be written leaves the old file whole.
                std::string why;
                const bool ok = host::WriteFileWhole(*path, data, &why);
                result(out, ok ? "=" : "! " + why);
                return true;
            }
            auto bytes = readFile(*path, &error);
            if (!bytes) {
                result(out, "! " + error);
                return true;
            }
            const bool ok = bag ? LoadFromPropertyBag(*persistable, std::string(bytes->begin(), bytes->end()), &error)
                                : LoadFromStream(*persistable, *bytes, &error);
            result(out, ok ? "=" : "! " + error);
            (void)s;
            return true;
        };
    };
    session.addCommand("save", persistence(true));
    session.addCommand("load", persistence(false));
}

} // namespace host::container
