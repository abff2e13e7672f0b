// Pictile's model: identity, the properties produced from the property
// table, their assignment effects, persistence and the view contract.
#include "pictilemodel_p.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

using namespace host;

namespace pictile {

namespace {

constexpr std::uint32_t kVersion = MakeVersion(1, 0);

PictileModel& self(Control& c) { return static_cast<PictileModel&>(c); }

bool withinPictureMaximum(std::int64_t width, std::int64_t height) {
    return width >= 0 && height >= 0 && width <= PictileModel::MaxPictureSide && height <= PictileModel::MaxPictureSide;
}

// A picture's pixels when it is a bitmap whose size, as the picture object
// tells it and as the file's header tells it, lies within the maximum and
// whose bytes decode; a null image otherwise. The header is read before
// anything is decoded, so a file that lies about its size claims no memory.
QImage decodeBitmap(const Picture& pic) {
    if (pic.type != PictureType::Bitmap || pic.data.empty() || !withinPictureMaximum(pic.widthPixels, pic.heightPixels))
        return {};
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pic.data.data()),
                                                     static_cast<qsizetype>(pic.data.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize claimed = reader.size(); // invalid when the format cannot tell before decoding
    if (claimed.isValid() && !withinPictureMaximum(claimed.width(), claimed.height())) return {};
    QImage image = reader.read();
    if (image.isNull() || !withinPictureMaximum(image.width(), image.height())) return {};
    return image;
}

// The font's Size as the caption layout reads it: a 16-bit whole number of
// points, half to even. nullopt for a size that does not round into 16 bits.
std::optional<std::int16_t> wholePoints(double size) {
    if (!std::isfinite(size)) return std::nullopt;
    const double r = std::nearbyint(size);
    if (r < std::numeric_limits<std::int16_t>::min() || r > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

// How a property's C++ type travels in a Variant. Named values travel as
// the 16-bit numbers they stand for.
template <typename T>
struct Carried {
    static constexpr VarType type = [] {
        if constexpr (std::is_same_v<T, bool>) return VarType::Bool;
        else if constexpr (std::is_same_v<T, std::int16_t> || std::is_enum_v<T>) return VarType::I2;
        else if constexpr (std::is_same_v<T, std::int32_t>) return VarType::I4;
        else if constexpr (std::is_same_v<T, Color>) return VarType::Color;
        else if constexpr (std::is_same_v<T, std::u16string>) return VarType::Text;
        else if constexpr (std::is_same_v<T, PicturePtr>) return VarType::Picture;
        else return VarType::Font;
    }();
    static Variant out(T v) {
        if constexpr (std::is_enum_v<T>) return Variant(static_cast<std::int16_t>(v));
        else return Variant(std::move(v));
    }
    static T in(const Variant& v) {
        if constexpr (std::is_same_v<T, bool>) return v.toBool();
        else if constexpr (std::is_same_v<T, std::int16_t>) return v.toI2();
        else if constexpr (std::is_enum_v<T>) return static_cast<T>(v.toI2());
        else if constexpr (std::is_same_v<T, std::int32_t>) return v.toI4();
        else if constexpr (std::is_same_v<T, Color>) return v.toColor();
        else if constexpr (std::is_same_v<T, std::u16string>) return v.toText();
        else if constexpr (std::is_same_v<T, PicturePtr>) return v.toPicture();
        else return v.toFont();
    }
};

// A dispatch row of a property, its handlers calling the typed accessors.
template <typename T>
MemberInfo& addProperty(TypeInfo& t, host::DispId id, const char* name, T (PictileModel::*get)() const,
                        void (PictileModel::*set)(std::type_identity_t<T>)) {
    MemberInfo m = MakeProperty(id, name, Carried<T>::type);
    m.get = [get](Control& c, std::span<const Variant>) { return Carried<T>::out((self(c).*get)()); };
    if (set) {
        m.put = [set](Control& c, std::span<const Variant>, const Variant& v) { (self(c).*set)(Carried<T>::in(v)); };
    } else {
        m.readOnly = true;
    }
    t.members.push_back(std::move(m));
    return t.members.back();
}

// The exchange of one saved entry of every type, staged into w. A load
// takes an entry only when it arrived with the entry's own type; entries the
// control cannot take refuse the whole load, named as the readers name
// damaged entries.
class Exchanger {
public:
    Exchanger(PropExchange& px, PictileValues& w) : px_(px), w_(w), loading_(px.isLoading()) {}

    template <typename T>
    void operator()(const char* name, T& field) {
        Variant v = Carried<T>::out(field);
        px_.exchange(name, Carried<T>::type, v);
        if (loading_ && !px_.failed() && v.type() == Carried<T>::type) field = Carried<T>::in(v);
    }
    void operator()(const char* name, PicturePtr& field) {
        operator()<PicturePtr>(name, field);
        const auto slot = &field - w_.pictures;
        if (!loading_ || !field || field->type != PictureType::Bitmap) return;
        images[slot] = decodeBitmap(*field);
        if (images[slot].isNull())
            refuse(name, "not a bitmap that decodes within " + std::to_string(PictileModel::MaxPictureSide) + " x " +
                             std::to_string(PictileModel::MaxPictureSide) + " pixels");
    }
    void operator()(const char* name, FontPtr& field) {
        // The one entry with a default: the font of a new instance.
        const Variant fontDefault(defaultFont());
        Variant v(field);
        px_.exchange(name, VarType::Font, v, &fontDefault);
        if (loading_ && !px_.failed() && v.type() == VarType::Font) field = v.toFont() ? v.toFont() : defaultFont();
        if (loading_ && !wholePoints(field->pointSize)) {
            char size[32];
            const auto r = std::to_chars(size, size + sizeof size, field->pointSize);
            refuse(name, "size " + std::string(size, r.ptr) +
                             " points is more than the caption layout's 16-bit whole number holds");
        }
    }
    void extent(const char* name, std::int32_t& field) {
        operator()(name, field);
        if (field < 0 || field > PictileModel::MaxPictureSide)
            refuse(name, std::to_string(field) + " is outside 0 to " + std::to_string(PictileModel::MaxPictureSide) +
                             " pixels");
    }

    QImage images[5]; // the loaded bitmaps, decoded

private:
    void refuse(const char* name, const std::string& why) {
        if (loading_ && !px_.failed()) px_.refuse("entry " + std::string(name) + ": " + why);
    }
    PropExchange& px_;
    PictileValues& w_;
    bool loading_;
};

// The saved entries in the order of the saved state.
struct SavedEntry {
    int position;
    void (*exchange)(Exchanger&, PictileValues&);
};

const std::vector<SavedEntry>& savedEntries() {
    static const std::vector<SavedEntry> entries = [] {
#define PICTILE_SAVED_Value(Name, DispId, Saved) {Saved, [](Exchanger& ex, PictileValues& w) { ex(#Name, w.Name); }},
#define PICTILE_SAVED_Picture(Name, DispId, Saved)                                                                     \
    {Saved, [](Exchanger& ex, PictileValues& w) { ex(#Name, w.pictures[DispId - PictileModel::dispidPictureUp]); }},
#define PICTILE_SAVED_Edge(Name, DispId, Saved)
#define PICTILE_SAVED_Undescribed PICTILE_SAVED_Value
#define PICTILE_SAVED_NoQt PICTILE_SAVED_Value
#define PICTILE_SAVED_Constant(Name, DispId, Saved)
#define PICTILE_SAVED(Kind, Name, DispId, Type, QtType, New, Saved, Effect) PICTILE_SAVED_##Kind(Name, DispId, Saved)
        std::vector<SavedEntry> e = {
            PICTILE_PROPERTIES(PICTILE_SAVED)
            // The framework's block begins with the extent.
            {26, [](Exchanger& ex, PictileValues& w) { ex.extent("_ExtentX", w.extentX); }},
            {27, [](Exchanger& ex, PictileValues& w) { ex.extent("_ExtentY", w.extentY); }},
        };
#undef PICTILE_SAVED
        std::erase_if(e, [](const SavedEntry& s) { return s.position == 0; });
        std::sort(e.begin(), e.end(), [](const SavedEntry& a, const SavedEntry& b) { return a.position < b.position; });
        return e;
    }();
    return entries;
}

} // namespace

FontPtr defaultFont() {
    static const FontPtr f = std::make_shared<Font>(); // MS Sans Serif, 8 pt, 400, charset 0
    return f;
}

// ---- construction ------------------------------------------------------------

PictileModel::PictileModel()
    : Control(reinterpret_cast<const void*>(&PictileModel::typeInfoOf)),
      d(std::make_unique<PictileModelPrivate>(this)) {}

PictileModel::~PictileModel() { StopHoverTimer(); }

void PictileModel::StopHoverTimer() {
    if (d->hoverTimer && site()) site()->KillTimer(d->hoverTimer);
    d->hoverTimer = 0;
}

void PictileModelPrivate::setDecoded(int slot, QImage image) {
    ++pictureSerial;
    decoded[slot] = std::move(image);
}

int PictileModel::BorderWidth() const {
    if (d->v.BorderStyle != 1) return 0;
    return d->v.Appearance == 1 ? 2 : 1; // sunken client edge, or a plain line
}

host::Rect PictileModel::OwnPlace() const { return {0, 0, d->v.extentX, d->v.extentY}; }

host::Rect PictileModelPrivate::place() const {
    if (auto r = q->site() ? q->site()->RectInContainer() : std::nullopt) return *r;
    return q->OwnPlace();
}

void PictileModelPrivate::raise(host::DispId id, std::span<const Variant> params) {
    q->FireEvent(id, params);
    q->EventRaised(id, params);
}

// ---- identity ----------------------------------------------------------------

const TypeInfo& PictileModel::typeInfo() const { return typeInfoOf(); }

std::vector<std::string> PictileModel::PropertyPages() {
    return {"PICTILE.PictilePropPage.1", "Standard.FontPage", "Standard.ColorPage", "Standard.PicturePage"};
}

const TypeInfo& PictileModel::typeInfoOf() {
    static const TypeInfo ti = [] {
        TypeInfo t;
        t.dispatchName = "_DPictile";
        t.dispatchHelp = "Dispatch interface for Pictile Control";
        t.eventsName = "_DPictileEvents";
        t.eventsHelp = "Event interface for Pictile Control";
        t.dispatchGuid = "{5E0C1A40-7B2D-4C8E-9A61-3F4B2D7C1A05}";
        t.eventsGuid = "{5E0C1A40-7B2D-4C8E-9A61-3F4B2D7C1A06}";

        using M = PictileModel;
#define PICTILE_MEMBER_Value(Name, DispId) addProperty(t, DispId, #Name, &M::Get##Name, &M::Set##Name);
#define PICTILE_MEMBER_Picture PICTILE_MEMBER_Value
#define PICTILE_MEMBER_NoQt PICTILE_MEMBER_Value
        // Answers by name and number, but the type description leaves it out.
#define PICTILE_MEMBER_Undescribed(Name, DispId)                                                                       \
    addProperty(t, DispId, #Name, &M::Get##Name, &M::Set##Name).described = false;
        // Exchanged as 32-bit integers although the type description says 16.
#define PICTILE_MEMBER_Edge(Name, DispId)                                                                              \
    addProperty(t, DispId, #Name, &M::Get##Name, &M::Set##Name).declaredValueType = VarType::I2;
#define PICTILE_MEMBER_Constant(Name, DispId) addProperty(t, DispId, #Name, &M::Get##Name, nullptr);
#define PICTILE_MEMBER(Kind, Name, DispId, ...) PICTILE_MEMBER_##Kind(Name, DispId)
        PICTILE_PROPERTIES(PICTILE_MEMBER)
#undef PICTILE_MEMBER

        MemberInfo about = MakeMethod(dispid::AboutBox, "AboutBox");
        about.call = [](Control& c, std::span<const Variant>) {
            self(c).AboutBox();
            return Variant();
        };
        t.members.push_back(std::move(about));

        const std::vector<ParamInfo> mouse = {
            {"Button", VarType::I2}, {"Shift", VarType::I2}, {"x", VarType::I4}, {"y", VarType::I4}};
        t.events = {
            {eventMouseEnter, "MouseEnter", {}},
            {eventMouseExit, "MouseExit", {}},
            {eventClickText, "ClickText", {}},
            {dispid::Click, "Click", {}},
            {dispid::DblClick, "DblClick", {}},
            {dispid::Error,
             "Error",
             {{"Number", VarType::I2},
              {"Description", VarType::Text, true},
              {"Scode", VarType::I4},
              {"Source", VarType::Text},
              {"HelpFile", VarType::Text},
              {"HelpContext", VarType::I4},
              {"CancelDisplay", VarType::Bool, true}}},
            {dispid::MouseUp, "MouseUp", mouse},
            {dispid::MouseDown, "MouseDown", mouse},
        };
        return t;
    }();
    return ti;
}

// ---- properties --------------------------------------------------------------

// The typed accessors of every row: the getter reads the kept value, the
// setter runs the row's effect and tells the presenter.
#define PICTILE_DEFINE_Value(Name, Type, New, Effect)                                                                  \
    Type PictileModel::Get##Name() const { return d->v.Name; }                                                         \
    void PictileModel::Set##Name(Type value) {                                                                         \
        d->Effect(dispid##Name, d->v.Name, std::move(value));                                                          \
        PropertyChanged(dispid##Name);                                                                                 \
    }
#define PICTILE_DEFINE_Undescribed PICTILE_DEFINE_Value
#define PICTILE_DEFINE_NoQt PICTILE_DEFINE_Value
#define PICTILE_DEFINE_Picture(Name, Type, New, Effect)                                                                \
    Type PictileModel::Get##Name() const { return GetPicture(PictureSlot(dispid##Name - dispidPictureUp)); }           \
    void PictileModel::Set##Name(Type value) {                                                                         \
        SetPicture(PictureSlot(dispid##Name - dispidPictureUp), std::move(value));                                     \
    }
#define PICTILE_DEFINE_Edge(Name, Type, New, Effect)                                                                   \
    Type PictileModel::Get##Name() const { return d->edge(dispid##Name); }                                             \
    void PictileModel::Set##Name(Type value) {                                                                         \
        d->Effect(dispid##Name, value);                                                                                \
        PropertyChanged(dispid##Name);                                                                                 \
    }
#define PICTILE_DEFINE_Constant(Name, Type, New, Effect)                                                               \
    Type PictileModel::Get##Name() const { return New; }
#define PICTILE_DEFINE(Kind, Name, DispId, Type, QtType, New, Saved, Effect)                                           \
    PICTILE_DEFINE_##Kind(Name, Type, New, Effect)
PICTILE_PROPERTIES(PICTILE_DEFINE)
#undef PICTILE_DEFINE

PicturePtr PictileModel::GetPicture(PictureSlot slot) const {
    const PicturePtr& p = d->v.pictures[slot];
    return p ? p : std::make_shared<const Picture>(); // an empty picture, never nothing
}

void PictileModel::SetPicture(PictureSlot slot, PicturePtr picture) {
    const host::DispId id = dispidPictureUp + int(slot);
    d->assignPicture(id, std::move(picture));
    PropertyChanged(id);
}

QImage PictileModel::imageOf(PictureSlot slot) const { return d->decoded[slot]; }

void PictileModelPrivate::assignState(host::DispId, ButtonState& state, ButtonState value) {
    if (value == ButtonState::Hidden) {
        savedState = state; // a second Hidden saves the Hidden
        state = ButtonState::Hidden;
    } else if (value == ButtonState::RestoreSaved) {
        state = savedState;
    } else {
        state = value;
    }
    q->InvalidateControl();
}

// The edges are 32-bit; a width or height that would carry an edge beyond
// that range (or edges too far apart to measure in it) saturates.
int PictileModelPrivate::edge(host::DispId id) const {
    switch (id) {
    case PictileModel::dispidTextLeft: return textRect.left;
    case PictileModel::dispidTextTop: return textRect.top;
    case PictileModel::dispidTextWidth: return textRect.width();
    default: return textRect.height();
    }
}

void PictileModelPrivate::assignEdge(host::DispId id, int value) {
    switch (id) {
    case PictileModel::dispidTextLeft: textRect.left = value; break; // the right edge stays
    case PictileModel::dispidTextTop: textRect.top = value; break;   // the bottom edge stays
    case PictileModel::dispidTextWidth: textRect.right = SaturatedInt(std::int64_t{textRect.left} + value); break;
    default: textRect.bottom = SaturatedInt(std::int64_t{textRect.top} + value); break;
    }
}

void PictileModelPrivate::assignPicture(host::DispId id, PicturePtr picture) {
    const int slot = id - PictileModel::dispidPictureUp;
    if (!picture || picture->type == PictureType::None) {
        v.pictures[slot].reset();
        setDecoded(slot, {});
        q->InvalidateControl();
        return;
    }
    // Only a bitmap that decodes within the maximum size is one; anything
    // else (an icon, a metafile, a file that lies about its size or does not
    // decode) is refused alike.
    QImage image = decodeBitmap(*picture);
    if (image.isNull()) {
        q->MessageBox(u"Not a bitmap", u"Pictile"); // captioned with the module's name
        if (slot != PictileModel::Up) {             // the up picture keeps what it had
            v.pictures[slot].reset();
            setDecoded(slot, {});
        }
        return;
    }
    v.pictures[slot] = std::move(picture);
    setDecoded(slot, std::move(image));
    if (slot == PictileModel::Up) {
        // The picture's size in HIMETRIC, of the pixels it decoded to (what
        // a picture object claims is only checked); it is selected into no
        // device context here, so the screen's resolution converts it (and
        // the request for that context cannot fail on this platform). The
        // size is within the maximum, the arithmetic 64-bit.
        const QSize pixels = decoded[slot].size();
        std::int64_t dpiX = 96, dpiY = 96;
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app && app->primaryScreen()) {
            dpiX = qRound(app->primaryScreen()->logicalDotsPerInchX());
            dpiY = qRound(app->primaryScreen()->logicalDotsPerInchY());
        }
        const int w = SaturatedInt((PixelsToHimetric(pixels.width()) * dpiX + 1270) / 2540);
        const int h = SaturatedInt((PixelsToHimetric(pixels.height()) * dpiY + 1270) / 2540);
        const int cw = std::max(w, 15), ch = std::max(h, 15);
        if (q->site() && q->site()->SetControlSize(cw, ch)) q->SetExtent(cw, ch);
    }
    q->InvalidateControl();
}

void PictileModelPrivate::assignPosition(host::DispId id, std::int32_t& field, std::int32_t value) {
    field = value;
    if (Site* s = q->site()) {
        if (auto r = s->RectInContainer()) {
            // The opposite edge stays, so the width or height changes.
            (id == PictileModel::dispidButtonLeft ? r->left : r->top) = value;
            if (s->SetRectInContainer(*r)) q->SetExtent(r->width(), r->height());
        }
    }
    q->SetModifiedFlag();
}

void PictileModelPrivate::applyPreset(host::DispId, ButtonType& field, ButtonType type) {
    field = type;
    v.TextAlignment = TextAlignment::Centred;
    v.OffsetTextDown = v.HighlightText = v.ClickableText = false;
    if (type == ButtonType::PushButton) {
        v.Transparent = false;
        v.DisplayPicture = false;
        v.TextPosition = TextPosition::Centre;
        q->SetBorderStyle(1);
    } else if (type == ButtonType::FramedPicture || type == ButtonType::PictureOnly) {
        v.Transparent = true;
        v.DisplayPicture = true;
        v.DropShadow = false;
        q->SetBorderStyle(0);
    } else {
        v.Transparent = true;
        v.DisplayPicture = true;
        v.TextPosition = TextPosition::Bottom;
        v.DropShadow = true;
        q->SetBorderStyle(0);
    }
    q->InvalidateControl();
}

void PictileModelPrivate::assignBorderStyle(host::DispId, std::int16_t& field, std::int16_t value) {
    field = value;
    background = {}; // the client area moved inside the border
    q->SetModifiedFlag();
    q->InvalidateControl();
}

void PictileModelPrivate::assignFont(host::DispId, FontPtr& field, FontPtr font) {
    field = font ? std::make_shared<const Font>(*font) : defaultFont();
    q->SetModifiedFlag(); // the framework's font-changed notification
    q->InvalidateControl();
}

void PictileModel::AboutBox() {
    if (site())
        site()->ShowAbout(u"About Pictile Control", u"Pictile Control, Version 1.0\nImage button for Vantor forms");
}

ButtonState PictileModel::GetSavedState() const { return d->savedState; }
host::Rect PictileModel::HitRect() const { return d->hitRect; }
host::Rect PictileModel::TextRect() const { return d->textRect; }
bool PictileModel::IsHovering() const { return d->hover; }
bool PictileModel::IsCaptionHover() const { return d->captionHover; }
int PictileModel::HoverTimer() const { return d->hoverTimer; }

// ---- Qt forms ------------------------------------------------------------------

QColor PictileModel::toQColor(Color c) {
    if ((c.value & 0xFF000000u) == 0x80000000u) {
        // The classic scheme of the system colours, by index.
        static const QRgb scheme[] = {
            qRgb(192, 192, 192), qRgb(0, 128, 128),   qRgb(0, 0, 128),     qRgb(128, 128, 128), qRgb(192, 192, 192),
            qRgb(255, 255, 255), qRgb(0, 0, 0),       qRgb(0, 0, 0),       qRgb(0, 0, 0),       qRgb(255, 255, 255),
            qRgb(192, 192, 192), qRgb(192, 192, 192), qRgb(128, 128, 128), qRgb(0, 0, 128),     qRgb(255, 255, 255),
            qRgb(192, 192, 192), qRgb(128, 128, 128), qRgb(128, 128, 128), qRgb(0, 0, 0),       qRgb(192, 192, 192),
            qRgb(255, 255, 255), qRgb(0, 0, 0),       qRgb(223, 223, 223), qRgb(0, 0, 0),       qRgb(255, 255, 225),
        };
        const std::uint32_t i = c.value & 0xFFu;
        return QColor::fromRgb(i < std::size(scheme) ? scheme[i] : qRgb(0, 0, 0));
    }
    return QColor(c.value & 0xFF, (c.value >> 8) & 0xFF, (c.value >> 16) & 0xFF);
}

Color PictileModel::fromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return Color{std::uint32_t(rgb.red()) | std::uint32_t(rgb.green()) << 8 | std::uint32_t(rgb.blue()) << 16};
}

PicturePtr PictileModel::pictureFromImage(const QImage& image) {
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QImage src = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
    src.save(&buffer, "BMP");
    auto p = std::make_shared<Picture>();
    p->type = PictureType::Bitmap;
    p->widthPixels = image.width();
    p->heightPixels = image.height();
    p->data.assign(bytes.begin(), bytes.end());
    return p;
}

QFont toQt(const FontPtr& font) {
    const Font& f = *font;
    QFont q(QString::fromStdU16String(f.name));
    // A size the layout cannot read (beyond 16 bits) is not handed to Qt,
    // whose font engines convert it to int: such a font draws at 8 points.
    q.setPointSizeF(f.pointSize > 0 && wholePoints(f.pointSize) ? f.pointSize : 8.0);
    q.setWeight(static_cast<QFont::Weight>(std::clamp<int>(f.weight ? f.weight : 400, 1, 1000)));
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setStrikeOut(f.strikethrough);
    return q;
}

FontPtr fromQt(const QFont& qfont, const FontPtr& font) {
    auto f = std::make_shared<Font>(*font);
    f->name = qfont.family().toStdU16String();
    if (qfont.pointSizeF() > 0) f->pointSize = qfont.pointSizeF();
    f->weight = static_cast<std::int16_t>(qfont.weight());
    f->italic = qfont.italic();
    f->underline = qfont.underline();
    f->strikethrough = qfont.strikeOut();
    return f;
}

int PictileModelPrivate::fontPoints() const {
    // A size that cannot be read as a 16-bit whole number is a font that
    // cannot be asked.
    return v.Font ? wholePoints(v.Font->pointSize).value_or(0) : 0;
}

// ---- persistence ---------------------------------------------------------------

void PictileModel::DoPropExchange(PropExchange& px) {
    const bool loading = px.isLoading();
    // A load starts from the values of a new instance and takes effect only
    // when the whole exchange succeeded.
    PictileValues w = loading ? PictileValues{} : d->v;
    if (!loading) {
        const host::Size e = Extent(); // the presenter's, when it has its own
        w.extentX = e.width;
        w.extentY = e.height;
    }
    std::uint32_t version = kVersion;
    px.exchangeVersion(version, kVersion);
    Exchanger ex(px, w);
    for (const SavedEntry& e : savedEntries()) e.exchange(ex, w);

    if (!loading) {
        SetModifiedFlag(false);
        return;
    }
    if (px.failed()) return; // damaged data: the control stays as it was

    // Commit: a loaded control is a new instance plus the saved entries; the
    // ButtonType presets do not run.
    StopHoverTimer();
    d->hover = d->captionHover = false;
    d->savedState = ButtonState::Up;
    d->textRect = {};
    d->hitRect = {};
    d->v = std::move(w);
    for (int s = 0; s < 5; ++s) d->setDecoded(s, std::move(ex.images[s]));
    PropertyChanged(dispidEnabled);
    d->background = {};
    const int cx = d->v.extentX, cy = d->v.extentY;
    if (site() && site()->SetControlSize(cx, cy)) SetExtent(cx, cy);
    SetModifiedFlag(false);
    InvalidateControl();
}

// ---- view --------------------------------------------------------------------

host::Size PictileModel::Extent() const { return {d->v.extentX, d->v.extentY}; }

void PictileModel::SetExtent(int w, int h) {
    RecordExtent(std::max(w, 0), std::max(h, 0));
    ExtentChanged();
}

void PictileModel::RecordExtent(int w, int h) {
    d->v.extentX = w;
    d->v.extentY = h;
}

void PictileModel::RecordEnabled(bool enabled) { d->v.Enabled = enabled; }

void PictileModel::BackgroundChanged() {
    ++d->generation;
    InvalidateControl();
}

void PictileModel::Draw(PixelBuffer& buffer) {
    if (!buffer.pixels || buffer.width <= 0 || buffer.height <= 0) return;
    QImage whole(reinterpret_cast<uchar*>(buffer.pixels), buffer.width, buffer.height, qsizetype(buffer.stride) * 4,
                 QImage::Format_ARGB32);
    const int b = std::min({BorderWidth(), buffer.width / 2, buffer.height / 2});
    if (b > 0) {
        // The framework's border: a black line, or a sunken edge for the 3-D appearance.
        if (b == 1) {
            img::drawFrame(whole, whole.rect(), qRgb(0, 0, 0), qRgb(0, 0, 0));
        } else {
            img::drawFrame(whole, whole.rect(), qRgb(128, 128, 128), qRgb(255, 255, 255));
            img::drawFrame(whole, whole.rect().adjusted(1, 1, -1, -1), qRgb(64, 64, 64), qRgb(223, 223, 223));
        }
    }
    QImage client(reinterpret_cast<uchar*>(buffer.pixels + b * buffer.stride + b), buffer.width - 2 * b,
                  buffer.height - 2 * b, qsizetype(buffer.stride) * 4, QImage::Format_ARGB32);
    DrawTo(client, client.rect());
}

void PictileModel::DrawTo(QImage& device, const QRect& bounds) {
    d->draw(device, bounds, [&device](const QRect& r) { return device.copy(r); });
}

void PictileModel::DrawTo(QImage& device, const QRect& bounds, const Capture& behind) {
    d->draw(device, bounds, behind);
}

} // namespace pictile
