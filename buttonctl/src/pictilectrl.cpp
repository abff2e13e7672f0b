// Pictile: identity, properties, persistence and the widget's Qt glue.
#include "pictilectrl_p.h"

#include <QBuffer>
#include <QEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

using namespace host;

namespace {

constexpr std::uint32_t kVersion = MakeVersion(1, 0);

CPictileCtrl& self(Control& c) { return static_cast<CPictileCtrl&>(c); }

// The picture properties' names, by slot.
constexpr const char* kPictureNames[] = {"PictureUp", "PictureDown", "PictureHighlight", "PictureDisabled",
                                         "PictureChecked"};

bool withinPictureMaximum(std::int64_t width, std::int64_t height) {
    return width >= 0 && height >= 0 && width <= CPictileCtrl::MaxPictureSide &&
           height <= CPictileCtrl::MaxPictureSide;
}

// A picture's pixels when it is a bitmap whose size, as the picture object
// tells it and as the file's header tells it, lies within the maximum and
// whose bytes decode; a null image otherwise. The header is read before
// anything is decoded, so a file that lies about its size claims no memory.
QImage decodeBitmap(const Picture& pic) {
    if (pic.type != PictureType::Bitmap || pic.data.empty() ||
        !withinPictureMaximum(pic.widthPixels, pic.heightPixels))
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

} // namespace

// ---- construction ------------------------------------------------------------

CPictileCtrl::CPictileCtrl(QWidget* parent)
    : QWidget(parent), Control(reinterpret_cast<const void*>(&CPictileCtrl::typeInfoOf)),
      d(std::make_unique<CPictileCtrlPrivate>(this)) {
    d->p.font = PictilePersistent::defaultFont();
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false); // the container shows through
    resize(d->p.extentX, d->p.extentY);
    SetSite(&d->site);
}

CPictileCtrl::~CPictileCtrl() {
    if (d->hoverTimer && site()) site()->KillTimer(d->hoverTimer);
}

void CPictileCtrl::OnSiteChanged() {
    if (!site()) SetSite(&d->site); // a host let go: the widget hosts itself again
}

FontPtr PictilePersistent::defaultFont() {
    static const FontPtr f = std::make_shared<Font>(); // MS Sans Serif, 8 pt, 400, charset 0
    return f;
}

void CPictileCtrlPrivate::setDecoded(int slot, QImage image) {
    ++pictureSerial;
    decoded[slot] = std::move(image);
}

bool CPictileCtrlPrivate::isBitmap(int slot) const { return !decoded[slot].isNull(); }

int CPictileCtrlPrivate::borderWidth() const {
    if (p.borderStyle != 1) return 0;
    return p.appearance == 1 ? 2 : 1; // sunken client edge, or a plain line
}

host::Rect CPictileCtrlPrivate::place() const {
    if (auto r = q->site() ? q->site()->RectInContainer() : std::nullopt) return *r;
    return toHostRect(q->geometry());
}

QRect CPictileCtrl::clientRect() const {
    const int b = d->borderWidth();
    return rect().adjusted(b, b, -b, -b);
}

// ---- identity ----------------------------------------------------------------

const TypeInfo& CPictileCtrl::typeInfo() const { return typeInfoOf(); }

std::vector<std::string> CPictileCtrl::PropertyPages() {
    return {"PICTILE.PictilePropPage.1", "Standard.FontPage", "Standard.ColorPage", "Standard.PicturePage"};
}

const TypeInfo& CPictileCtrl::typeInfoOf() {
    static const TypeInfo ti = [] {
        TypeInfo t;
        t.dispatchName = "_DPictile";
        t.dispatchHelp = "Dispatch interface for Pictile Control";
        t.eventsName = "_DPictileEvents";
        t.eventsHelp = "Event interface for Pictile Control";
        t.dispatchGuid = "{5E0C1A40-7B2D-4C8E-9A61-3F4B2D7C1A05}";
        t.eventsGuid = "{5E0C1A40-7B2D-4C8E-9A61-3F4B2D7C1A06}";

        auto prop = [&](host::DispId id, const char* name, VarType type, auto get, auto put) {
            MemberInfo m = MakeProperty(id, name, type);
            m.get = [get](Control& c, std::span<const Variant>) { return Variant(get(self(c))); };
            m.put = [put](Control& c, std::span<const Variant>, const Variant& v) { put(self(c), v); };
            t.members.push_back(std::move(m));
            return &t.members.back();
        };
        using C = CPictileCtrl;
        prop(dispidState, "State", VarType::I2, [](C& c) { return c.GetState(); },
             [](C& c, const Variant& v) { c.SetState(v.toI2()); });
        // Exchanged as 32-bit integers although the type description says 16.
        auto textEdge = [&](host::DispId id, const char* name, int (C::*get)() const, void (C::*set)(int)) {
            MemberInfo* m = prop(id, name, VarType::I4, [get](C& c) { return std::int32_t((c.*get)()); },
                                 [set](C& c, const Variant& v) { (c.*set)(v.toI4()); });
            m->declaredValueType = VarType::I2;
        };
        textEdge(dispidTextLeft, "TextLeft", &C::GetTextLeft, &C::SetTextLeft);
        textEdge(dispidTextTop, "TextTop", &C::GetTextTop, &C::SetTextTop);
        textEdge(dispidTextWidth, "TextWidth", &C::GetTextWidth, &C::SetTextWidth);
        textEdge(dispidTextHeight, "TextHeight", &C::GetTextHeight, &C::SetTextHeight);
        prop(dispidStretchType, "StretchType", VarType::I2, [](C& c) { return c.GetStretchType(); },
             [](C& c, const Variant& v) { c.SetStretchType(v.toI2()); });
        prop(dispidTransparent, "Transparent", VarType::Bool, [](C& c) { return c.GetTransparent(); },
             [](C& c, const Variant& v) { c.SetTransparent(v.toBool()); });
        for (int s = 0; s < 5; ++s) {
            const auto slot = static_cast<C::PictureSlot>(s);
            prop(dispidPictureUp + s, kPictureNames[s], VarType::Picture,
                 [slot](C& c) { return c.GetPicture(slot); },
                 [slot](C& c, const Variant& v) { c.SetPicture(slot, v.toPicture()); });
        }
        prop(dispidTextPosition, "TextPosition", VarType::I2, [](C& c) { return c.GetTextPosition(); },
             [](C& c, const Variant& v) { c.SetTextPosition(v.toI2()); });
        prop(dispidTextAlignment, "TextAlignment", VarType::I2, [](C& c) { return c.GetTextAlignment(); },
             [](C& c, const Variant& v) { c.SetTextAlignment(v.toI2()); });
        prop(dispidOffsetTextDown, "OffsetTextDown", VarType::Bool, [](C& c) { return c.GetOffsetTextDown(); },
             [](C& c, const Variant& v) { c.SetOffsetTextDown(v.toBool()); });
        prop(dispidDisplayPicture, "DisplayPicture", VarType::Bool, [](C& c) { return c.GetDisplayPicture(); },
             [](C& c, const Variant& v) { c.SetDisplayPicture(v.toBool()); });
        prop(dispidHighlightText, "HighlightText", VarType::Bool, [](C& c) { return c.GetHighlightText(); },
             [](C& c, const Variant& v) { c.SetHighlightText(v.toBool()); });
        prop(dispidClickableText, "ClickableText", VarType::Bool, [](C& c) { return c.GetClickableText(); },
             [](C& c, const Variant& v) { c.SetClickableText(v.toBool()); });
        prop(dispidDropShadow, "DropShadow", VarType::Bool, [](C& c) { return c.GetDropShadow(); },
             [](C& c, const Variant& v) { c.SetDropShadow(v.toBool()); });
        prop(dispidHighlightColor, "HighlightColor", VarType::Color, [](C& c) { return c.GetHighlightColor(); },
             [](C& c, const Variant& v) { c.SetHighlightColor(v.toColor()); });
        prop(dispidShadowColor, "ShadowColor", VarType::Color, [](C& c) { return c.GetShadowColor(); },
             [](C& c, const Variant& v) { c.SetShadowColor(v.toColor()); });
        prop(dispidCheckedColor, "CheckedColor", VarType::Color, [](C& c) { return c.GetCheckedColor(); },
             [](C& c, const Variant& v) { c.SetCheckedColor(v.toColor()); });
        prop(dispidButtonLeft, "ButtonLeft", VarType::I4, [](C& c) { return std::int32_t(c.GetButtonLeft()); },
             [](C& c, const Variant& v) { c.SetButtonLeft(v.toI4()); });
        prop(dispidButtonTop, "ButtonTop", VarType::I4, [](C& c) { return std::int32_t(c.GetButtonTop()); },
             [](C& c, const Variant& v) { c.SetButtonTop(v.toI4()); });
        prop(dispidPaintPalette, "PaintPalette", VarType::I2, [](C& c) { return c.GetPaintPalette(); },
             [](C& c, const Variant& v) { c.SetPaintPalette(v.toI2()); });
        prop(dispidButtonType, "ButtonType", VarType::I2, [](C& c) { return c.GetButtonType(); },
             [](C& c, const Variant& v) { c.SetButtonType(v.toI2()); });
        prop(dispidWrapText, "WrapText", VarType::Bool, [](C& c) { return c.GetWrapText(); },
             [](C& c, const Variant& v) { c.SetWrapText(v.toBool()); });
        // Answers by name and number, but the type description leaves it out.
        prop(dispidHitWholeButton, "HitWholeButton", VarType::Bool, [](C& c) { return c.GetHitWholeButton(); },
             [](C& c, const Variant& v) { c.SetHitWholeButton(v.toBool()); })
            ->described = false;

        prop(dispid::Appearance, "Appearance", VarType::I2, [](C& c) { return c.GetAppearance(); },
             [](C& c, const Variant& v) { c.SetAppearance(v.toI2()); });
        prop(dispid::BorderStyle, "BorderStyle", VarType::I2, [](C& c) { return c.GetBorderStyle(); },
             [](C& c, const Variant& v) { c.SetBorderStyle(v.toI2()); });
        prop(dispid::Enabled, "Enabled", VarType::Bool, [](C& c) { return c.GetEnabled(); },
             [](C& c, const Variant& v) { c.SetEnabled(v.toBool()); });
        MemberInfo ready = MakeProperty(dispid::ReadyState, "ReadyState", VarType::I4);
        ready.readOnly = true;
        ready.get = [](Control& c, std::span<const Variant>) { return Variant(self(c).GetReadyState()); };
        t.members.push_back(std::move(ready));
        prop(dispid::ForeColor, "ForeColor", VarType::Color, [](C& c) { return c.GetForeColor(); },
             [](C& c, const Variant& v) { c.SetForeColor(v.toColor()); });
        prop(dispid::Font, "Font", VarType::Font, [](C& c) { return c.GetFont(); },
             [](C& c, const Variant& v) { c.SetFont(v.toFont()); });
        prop(dispid::BackColor, "BackColor", VarType::Color, [](C& c) { return c.GetBackColor(); },
             [](C& c, const Variant& v) { c.SetBackColor(v.toColor()); });
        prop(dispid::Text, "Text", VarType::Text, [](C& c) { return c.GetText(); },
             [](C& c, const Variant& v) { c.SetText(v.toText()); });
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

short CPictileCtrl::GetState() const { return d->p.state; }

void CPictileCtrl::SetState(int value) {
    const auto v = static_cast<std::int16_t>(value);
    if (v == 6) {
        d->savedState = d->p.state; // a second 6 saves the 6
        d->p.state = 6;
    } else if (v == 7) {
        d->p.state = d->savedState;
    } else {
        d->p.state = v;
    }
    InvalidateControl();
}

// The edges are 32-bit; a width or height that would carry an edge beyond
// that range (or edges too far apart to measure in it) saturates.
int CPictileCtrl::GetTextLeft() const { return d->textRect.left; }
void CPictileCtrl::SetTextLeft(int value) { d->textRect.left = value; } // the right edge stays
int CPictileCtrl::GetTextTop() const { return d->textRect.top; }
void CPictileCtrl::SetTextTop(int value) { d->textRect.top = value; } // the bottom edge stays
int CPictileCtrl::GetTextWidth() const { return d->textRect.width(); }
void CPictileCtrl::SetTextWidth(int value) {
    d->textRect.right = SaturatedInt(std::int64_t{d->textRect.left} + value);
}
int CPictileCtrl::GetTextHeight() const { return d->textRect.height(); }
void CPictileCtrl::SetTextHeight(int value) {
    d->textRect.bottom = SaturatedInt(std::int64_t{d->textRect.top} + value);
}

short CPictileCtrl::GetStretchType() const { return d->p.stretchType; }
void CPictileCtrl::SetStretchType(int value) {
    d->p.stretchType = static_cast<std::int16_t>(value);
    InvalidateControl();
}

bool CPictileCtrl::GetTransparent() const { return d->p.transparent; }
void CPictileCtrl::SetTransparent(bool value) {
    d->p.transparent = value;
    InvalidateControl();
}

PicturePtr CPictileCtrl::GetPicture(PictureSlot slot) const {
    const PicturePtr& p = d->p.pictures[slot];
    return p ? p : std::make_shared<const Picture>(); // an empty picture, never nothing
}

void CPictileCtrl::SetPicture(PictureSlot slot, PicturePtr picture) {
    if (!picture || picture->type == PictureType::None) {
        d->p.pictures[slot].reset();
        d->setDecoded(slot, {});
        InvalidateControl();
        return;
    }
    // Only a bitmap that decodes within the maximum size is one; anything
    // else (an icon, a metafile, a file that lies about its size or does not
    // decode) is refused alike.
    QImage image = decodeBitmap(*picture);
    if (image.isNull()) {
        MessageBox(u"Not a bitmap", u"Pictile"); // captioned with the module's name
        if (slot != Up) { // the up picture keeps what it had
            d->p.pictures[slot].reset();
            d->setDecoded(slot, {});
        }
        return;
    }
    d->p.pictures[slot] = std::move(picture);
    d->setDecoded(slot, std::move(image));
    if (slot == Up) {
        // The picture's size in HIMETRIC, of the pixels it decoded to (what
        // a picture object claims is only checked); it is selected into no
        // device context here, so the screen's resolution converts it (and
        // the request for that context cannot fail on this platform). The
        // size is within the maximum, the arithmetic 64-bit.
        const QSize pixels = d->decoded[slot].size();
        std::int64_t dpiX = 96, dpiY = 96;
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app && app->primaryScreen()) {
            dpiX = qRound(app->primaryScreen()->logicalDotsPerInchX());
            dpiY = qRound(app->primaryScreen()->logicalDotsPerInchY());
        }
        const int w = SaturatedInt((PixelsToHimetric(pixels.width()) * dpiX + 1270) / 2540);
        const int h = SaturatedInt((PixelsToHimetric(pixels.height()) * dpiY + 1270) / 2540);
        const int cw = std::max(w, 15), ch = std::max(h, 15);
        if (site() && site()->SetControlSize(cw, ch)) SetExtent(cw, ch);
    }
    InvalidateControl();
}

short CPictileCtrl::GetTextPosition() const { return d->p.textPosition; }
void CPictileCtrl::SetTextPosition(int value) {
    d->p.textPosition = static_cast<std::int16_t>(value);
    InvalidateControl();
}
short CPictileCtrl::GetTextAlignment() const { return d->p.textAlignment; }
void CPictileCtrl::SetTextAlignment(int value) {
    d->p.textAlignment = static_cast<std::int16_t>(value);
    InvalidateControl();
}
bool CPictileCtrl::GetOffsetTextDown() const { return d->p.offsetTextDown; }
void CPictileCtrl::SetOffsetTextDown(bool value) { d->p.offsetTextDown = value; }
bool CPictileCtrl::GetDisplayPicture() const { return d->p.displayPicture; }
void CPictileCtrl::SetDisplayPicture(bool value) {
    d->p.displayPicture = value;
    InvalidateControl();
}
bool CPictileCtrl::GetHighlightText() const { return d->p.highlightText; }
void CPictileCtrl::SetHighlightText(bool value) { d->p.highlightText = value; }
bool CPictileCtrl::GetClickableText() const { return d->p.clickableText; }
void CPictileCtrl::SetClickableText(bool value) { d->p.clickableText = value; }

bool CPictileCtrl::GetDropShadow() const { return d->p.dropShadow; }
void CPictileCtrl::SetDropShadow(bool value) {
    d->p.dropShadow = value;
    InvalidateControl();
    SetModifiedFlag();
}
Color CPictileCtrl::GetHighlightColor() const { return d->p.highlightColor; }
void CPictileCtrl::SetHighlightColor(Color value) {
    d->p.highlightColor = value;
    InvalidateControl();
    SetModifiedFlag();
}
Color CPictileCtrl::GetShadowColor() const { return d->p.shadowColor; }
void CPictileCtrl::SetShadowColor(Color value) {
    d->p.shadowColor = value;
    InvalidateControl();
    SetModifiedFlag();
}
Color CPictileCtrl::GetCheckedColor() const { return d->p.checkedColor; }
void CPictileCtrl::SetCheckedColor(Color value) {
    d->p.checkedColor = value;
    InvalidateControl();
    SetModifiedFlag();
}

int CPictileCtrl::GetButtonLeft() const { return d->p.buttonLeft; }
void CPictileCtrl::SetButtonLeft(int value) {
    d->p.buttonLeft = value;
    if (site()) {
        if (auto r = site()->RectInContainer()) {
            r->left = value; // the right edge stays, so the width changes
            if (site()->SetRectInContainer(*r)) SetExtent(r->width(), r->height());
        }
    }
    SetModifiedFlag();
}
int CPictileCtrl::GetButtonTop() const { return d->p.buttonTop; }
void CPictileCtrl::SetButtonTop(int value) {
    d->p.buttonTop = value;
    if (site()) {
        if (auto r = site()->RectInContainer()) {
            r->top = value; // the bottom edge stays, so the height changes
            if (site()->SetRectInContainer(*r)) SetExtent(r->width(), r->height());
        }
    }
    SetModifiedFlag();
}

short CPictileCtrl::GetPaintPalette() const { return d->p.paintPalette; }
void CPictileCtrl::SetPaintPalette(int value) {
    d->p.paintPalette = static_cast<std::int16_t>(value);
    InvalidateControl();
}

short CPictileCtrl::GetButtonType() const { return d->p.buttonType; }
void CPictileCtrl::SetButtonType(int value) {
    auto& p = d->p;
    p.buttonType = static_cast<std::int16_t>(value);
    p.textAlignment = 1;
    p.offsetTextDown = p.highlightText = p.clickableText = false;
    if (value == 1) {
        p.transparent = false;
        p.displayPicture = false;
        p.textPosition = 1;
        SetBorderStyle(1);
    } else if (value == 2 || value == 3) {
        p.transparent = true;
        p.displayPicture = true;
        p.dropShadow = false;
        SetBorderStyle(0);
    } else {
        p.transparent = true;
        p.displayPicture = true;
        p.textPosition = 2;
        p.dropShadow = true;
        SetBorderStyle(0);
    }
    InvalidateControl();
}

bool CPictileCtrl::GetWrapText() const { return d->wrapText; }
void CPictileCtrl::SetWrapText(bool value) {
    d->wrapText = value;
    SetModifiedFlag();
}
bool CPictileCtrl::GetHitWholeButton() const { return d->hitWholeButton; }
void CPictileCtrl::SetHitWholeButton(bool value) {
    d->hitWholeButton = value;
    SetModifiedFlag();
}

short CPictileCtrl::GetAppearance() const { return d->p.appearance; }
void CPictileCtrl::SetAppearance(int value) {
    d->p.appearance = static_cast<std::int16_t>(value);
    SetModifiedFlag();
    InvalidateControl();
}

short CPictileCtrl::GetBorderStyle() const { return d->p.borderStyle; }
void CPictileCtrl::SetBorderStyle(int value) {
    d->p.borderStyle = static_cast<std::int16_t>(value);
    d->background = {}; // the client area moved inside the border
    SetModifiedFlag();
    InvalidateControl();
}

void CPictileCtrl::SetEnabled(bool value) {
    d->p.enabled = value;
    setEnabled(value); // a disabled window receives no mouse input
    SetModifiedFlag();
    InvalidateControl();
}

Color CPictileCtrl::GetForeColor() const { return d->p.foreColor; }
void CPictileCtrl::SetForeColor(Color value) {
    d->p.foreColor = value;
    SetModifiedFlag();
    InvalidateControl();
}

FontPtr CPictileCtrl::GetFont() const { return d->p.font; }
void CPictileCtrl::SetFont(FontPtr font) {
    d->p.font = font ? std::make_shared<const Font>(*font) : PictilePersistent::defaultFont();
    SetModifiedFlag(); // the framework's font-changed notification
    InvalidateControl();
}

Color CPictileCtrl::GetBackColor() const { return d->p.backColor; }
void CPictileCtrl::SetBackColor(Color value) {
    d->p.backColor = value;
    InvalidateControl();
}

std::u16string CPictileCtrl::GetText() const { return d->p.text; }
void CPictileCtrl::SetText(const std::u16string& text) {
    d->p.text = text;
    InvalidateControl();
}

void CPictileCtrl::AboutBox() {
    if (site()) site()->ShowAbout(u"About Pictile Control", u"Pictile Control, Version 1.0\nImage button for Vantor forms");
}

short CPictileCtrl::GetSavedState() const { return d->savedState; }
host::Rect CPictileCtrl::HitRect() const { return d->hitRect; }
host::Rect CPictileCtrl::TextRect() const { return d->textRect; }
bool CPictileCtrl::IsHovering() const { return d->hover; }
bool CPictileCtrl::IsCaptionHover() const { return d->captionHover; }
int CPictileCtrl::HoverTimer() const { return d->hoverTimer; }

// ---- Qt-typed forms ----------------------------------------------------------

QColor CPictileCtrl::toQColor(Color c) {
    if ((c.value & 0xFF000000u) == 0x80000000u) {
        // The classic scheme of the system colours, by index.
        static const QRgb scheme[] = {
            qRgb(192, 192, 192), qRgb(0, 128, 128),   qRgb(0, 0, 128),     qRgb(128, 128, 128),
            qRgb(192, 192, 192), qRgb(255, 255, 255), qRgb(0, 0, 0),       qRgb(0, 0, 0),
            qRgb(0, 0, 0),       qRgb(255, 255, 255), qRgb(192, 192, 192), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(0, 0, 128),     qRgb(255, 255, 255), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(128, 128, 128), qRgb(0, 0, 0),       qRgb(192, 192, 192),
            qRgb(255, 255, 255), qRgb(0, 0, 0),       qRgb(223, 223, 223), qRgb(0, 0, 0),
            qRgb(255, 255, 225),
        };
        const std::uint32_t i = c.value & 0xFFu;
        return QColor::fromRgb(i < std::size(scheme) ? scheme[i] : qRgb(0, 0, 0));
    }
    return QColor(c.value & 0xFF, (c.value >> 8) & 0xFF, (c.value >> 16) & 0xFF);
}

Color CPictileCtrl::fromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return Color{std::uint32_t(rgb.red()) | std::uint32_t(rgb.green()) << 8 | std::uint32_t(rgb.blue()) << 16};
}

PicturePtr CPictileCtrl::pictureFromImage(const QImage& image) {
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

QPixmap CPictileCtrl::pixmapOf(PictureSlot slot) const {
    return d->decoded[slot].isNull() ? QPixmap() : QPixmap::fromImage(d->decoded[slot]);
}

void CPictileCtrl::setPixmap(PictureSlot slot, const QPixmap& pixmap) {
    SetPicture(slot, pixmap.isNull() ? PicturePtr{} : pictureFromImage(pixmap.toImage()));
}

QFont CPictileCtrl::GetQFont() const { return d->qfont(logicalDpiY()); }

void CPictileCtrl::SetQFont(const QFont& font) {
    auto f = std::make_shared<Font>(*d->p.font);
    f->name = font.family().toStdU16String();
    if (font.pointSizeF() > 0) f->pointSize = font.pointSizeF();
    f->weight = static_cast<std::int16_t>(font.weight());
    f->italic = font.italic();
    f->underline = font.underline();
    f->strikethrough = font.strikeOut();
    SetFont(f);
}

QFont CPictileCtrlPrivate::qfont(int) const {
    const Font& f = *p.font;
    QFont font(QString::fromStdU16String(f.name));
    // A size the layout cannot read (beyond 16 bits) is not handed to Qt,
    // whose font engines convert it to int: such a font draws at 8 points.
    font.setPointSizeF(f.pointSize > 0 && wholePoints(f.pointSize) ? f.pointSize : 8.0);
    font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(f.weight ? f.weight : 400, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikethrough);
    return font;
}

int CPictileCtrlPrivate::fontPoints() const {
    // A size that cannot be read as a 16-bit whole number is a font that
    // cannot be asked.
    return p.font ? wholePoints(p.font->pointSize).value_or(0) : 0;
}

// ---- persistence ---------------------------------------------------------------

void CPictileCtrl::DoPropExchange(PropExchange& px) {
    const bool loading = px.isLoading();
    // A load starts from the values of a new instance and takes effect only
    // when the whole exchange succeeded.
    PictilePersistent w = loading ? PictilePersistent{} : d->p;
    if (loading) w.font = PictilePersistent::defaultFont();
    if (!loading) {
        w.extentX = width();
        w.extentY = height();
        w.enabled = isEnabled();
    }
    std::uint32_t version = kVersion;
    px.exchangeVersion(version, kVersion);

    auto ex = [&](const char* name, auto& field) {
        using F = std::decay_t<decltype(field)>;
        Variant v(field);
        VarType type;
        if constexpr (std::is_same_v<F, bool>) type = VarType::Bool;
        else if constexpr (std::is_same_v<F, std::int16_t>) type = VarType::I2;
        else if constexpr (std::is_same_v<F, std::int32_t>) type = VarType::I4;
        else if constexpr (std::is_same_v<F, std::u16string>) type = VarType::Text;
        else if constexpr (std::is_same_v<F, Color>) type = VarType::Color;
        else type = VarType::Picture;
        px.exchange(name, type, v);
        if (!loading || px.failed() || v.type() != type) return;
        if constexpr (std::is_same_v<F, bool>) field = v.toBool();
        else if constexpr (std::is_same_v<F, std::int16_t>) field = v.toI2();
        else if constexpr (std::is_same_v<F, std::int32_t>) field = v.toI4();
        else if constexpr (std::is_same_v<F, std::u16string>) field = v.toText();
        else if constexpr (std::is_same_v<F, Color>) field = v.toColor();
        else field = v.toPicture();
    };
    // Saved values the control cannot take refuse the whole load, named as
    // the readers name damaged entries.
    auto refuse = [&](const char* name, const std::string& why) {
        if (loading && !px.failed()) px.refuse("entry " + std::string(name) + ": " + why);
    };
    QImage images[5]; // the loaded bitmaps, decoded
    for (int s = 0; s < 5; ++s) {
        ex(kPictureNames[s], w.pictures[s]);
        const PicturePtr& pic = w.pictures[s];
        if (!loading || !pic || pic->type != PictureType::Bitmap) continue;
        images[s] = decodeBitmap(*pic);
        if (images[s].isNull())
            refuse(kPictureNames[s], "not a bitmap that decodes within " + std::to_string(MaxPictureSide) + " x " +
                                        std::to_string(MaxPictureSide) + " pixels");
    }
    {
        const Variant fontDefault(PictilePersistent::defaultFont());
        Variant v(w.font);
        px.exchange("Font", VarType::Font, v, &fontDefault);
        if (loading && !px.failed() && v.type() == VarType::Font)
            w.font = v.toFont() ? v.toFont() : PictilePersistent::defaultFont();
        if (loading && !wholePoints(w.font->pointSize)) {
            char size[32];
            const auto r = std::to_chars(size, size + sizeof size, w.font->pointSize);
            refuse("Font", "size " + std::string(size, r.ptr) +
                               " points is more than the caption layout's 16-bit whole number holds");
        }
    }
    ex("Text", w.text);
    ex("Transparent", w.transparent);
    ex("StretchType", w.stretchType);
    ex("ButtonType", w.buttonType);
    ex("State", w.state);
    ex("PaintPalette", w.paintPalette);
    ex("BackColor", w.backColor);
    ex("ShadowColor", w.shadowColor);
    ex("HighlightColor", w.highlightColor);
    ex("CheckedColor", w.checkedColor);
    ex("ClickableText", w.clickableText);
    ex("HighlightText", w.highlightText);
    ex("DisplayPicture", w.displayPicture);
    ex("OffsetTextDown", w.offsetTextDown);
    ex("DropShadow", w.dropShadow);
    ex("TextPosition", w.textPosition);
    ex("TextAlignment", w.textAlignment);
    ex("ButtonLeft", w.buttonLeft);
    ex("ButtonTop", w.buttonTop);
    // The framework's block.
    for (auto [name, extent] : {std::pair{"_ExtentX", &w.extentX}, std::pair{"_ExtentY", &w.extentY}}) {
        ex(name, *extent);
        if (*extent < 0 || *extent > MaxPictureSide)
            refuse(name, std::to_string(*extent) + " is outside 0 to " + std::to_string(MaxPictureSide) + " pixels");
    }
    ex("Appearance", w.appearance);
    ex("BorderStyle", w.borderStyle);
    ex("Enabled", w.enabled);
    ex("ForeColor", w.foreColor);

    if (!loading) {
        SetModifiedFlag(false);
        return;
    }
    if (px.failed()) return; // damaged data: the control stays as it was

    // Commit: a loaded control is a new instance plus the saved entries; the
    // ButtonType presets do not run.
    if (d->hoverTimer && site()) site()->KillTimer(d->hoverTimer);
    d->hoverTimer = 0;
    d->hover = d->captionHover = false;
    d->savedState = 0;
    d->textRect = {};
    d->hitRect = {};
    d->wrapText = d->hitWholeButton = false;
    d->p = std::move(w);
    for (int s = 0; s < 5; ++s) d->setDecoded(s, std::move(images[s]));
    setEnabled(d->p.enabled);
    d->background = {};
    const int cx = d->p.extentX, cy = d->p.extentY;
    if (site() && site()->SetControlSize(cx, cy)) SetExtent(cx, cy);
    SetModifiedFlag(false);
    InvalidateControl();
}

// ---- view --------------------------------------------------------------------

host::Size CPictileCtrl::Extent() const { return {width(), height()}; }

void CPictileCtrl::SetExtent(int w, int h) {
    resize(std::max(w, 0), std::max(h, 0));
    d->p.extentX = width();
    d->p.extentY = height();
}

void CPictileCtrl::BackgroundChanged() {
    ++d->generation;
    InvalidateControl();
}

void CPictileCtrl::Draw(PixelBuffer& buffer) {
    if (!buffer.pixels || buffer.width <= 0 || buffer.height <= 0) return;
    QImage whole(reinterpret_cast<uchar*>(buffer.pixels), buffer.width, buffer.height,
                 qsizetype(buffer.stride) * 4, QImage::Format_ARGB32);
    const int b = std::min({d->borderWidth(), buffer.width / 2, buffer.height / 2});
    if (b > 0) {
        // The framework's border: a black line, or a sunken edge for the 3-D appearance.
        if (b == 1) {
            pictile::img::drawFrame(whole, whole.rect(), qRgb(0, 0, 0), qRgb(0, 0, 0));
        } else {
            pictile::img::drawFrame(whole, whole.rect(), qRgb(128, 128, 128), qRgb(255, 255, 255));
            pictile::img::drawFrame(whole, whole.rect().adjusted(1, 1, -1, -1), qRgb(64, 64, 64), qRgb(223, 223, 223));
        }
    }
    QImage client(reinterpret_cast<uchar*>(buffer.pixels + b * buffer.stride + b), buffer.width - 2 * b,
                  buffer.height - 2 * b, qsizetype(buffer.stride) * 4, QImage::Format_ARGB32);
    DrawTo(client, client.rect());
}

void CPictileCtrl::DrawTo(QImage& device, const QRect& bounds) {
    d->draw(device, bounds, [&device](const QRect& r) { return device.copy(r); });
}

// ---- widget ------------------------------------------------------------------

QSize CPictileCtrl::sizeHint() const { return {d->p.extentX, d->p.extentY}; }

void CPictileCtrlPrivate::watchParent() {
    if (watchedParent == q->parentWidget()) return;
    if (watchedParent) watchedParent->removeEventFilter(q);
    watchedParent = q->parentWidget();
    if (watchedParent) watchedParent->installEventFilter(q);
}

bool CPictileCtrl::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) {
        d->watchParent();
        BackgroundChanged();
    }
    return QWidget::event(e);
}

bool CPictileCtrl::eventFilter(QObject* watched, QEvent* e) {
    // What the container paints behind the control changes with its palette
    // and style; a container that paints other pictures calls
    // BackgroundChanged() itself.
    if (watched == d->watchedParent &&
        (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange || e->type() == QEvent::Resize))
        BackgroundChanged();
    return QWidget::eventFilter(watched, e);
}

void CPictileCtrl::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) BackgroundChanged();
    if (e->type() == QEvent::EnabledChange) d->p.enabled = isEnabled();
    QWidget::changeEvent(e);
}

void CPictileCtrl::resizeEvent(QResizeEvent* e) {
    d->p.extentX = width();
    d->p.extentY = height();
    QWidget::resizeEvent(e);
}

void CPictileCtrl::paintEvent(QPaintEvent*) {
    d->watchParent();
    const QRect client = clientRect();
    QImage dc(client.size(), QImage::Format_ARGB32_Premultiplied);
    dc.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    dc.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    dc.fill(Qt::transparent);
    const QPoint origin = geometry().topLeft() + client.topLeft();
    d->draw(dc, dc.rect(), [this, origin](const QRect& r) {
        // The erase-background forwarding: the container paints its own
        // background (without its children) into the control's place.
        QImage bg(r.size(), QImage::Format_ARGB32_Premultiplied);
        if (QWidget* parent = parentWidget()) {
            bg.fill(parent->palette().color(parent->backgroundRole()));
            parent->render(&bg, QPoint(), QRegion(QRect(origin + r.topLeft(), r.size())),
                           QWidget::DrawWindowBackground);
        } else {
            bg.fill(palette().color(QPalette::Window));
        }
        return bg;
    });
    QPainter painter(this);
    const int b = d->borderWidth();
    if (b == 1) {
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    } else if (b == 2) {
        QImage frame(size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        pictile::img::drawFrame(frame, frame.rect(), qRgb(128, 128, 128), qRgb(255, 255, 255));
        pictile::img::drawFrame(frame, frame.rect().adjusted(1, 1, -1, -1), qRgb(64, 64, 64), qRgb(223, 223, 223));
        painter.drawImage(0, 0, frame);
    }
    painter.drawImage(client.topLeft(), dc);
}

namespace {
unsigned keysOf(const QMouseEvent* e) {
    unsigned k = 0;
    if (e->buttons() & Qt::LeftButton) k |= mk::LButton;
    if (e->buttons() & Qt::RightButton) k |= mk::RButton;
    if (e->buttons() & Qt::MiddleButton) k |= mk::MButton;
    if (e->modifiers() & Qt::ShiftModifier) k |= mk::Shift;
    if (e->modifiers() & Qt::ControlModifier) k |= mk::Control;
    return k; // the Alt key is never reported
}
} // namespace

// The control never takes the mouse capture: input only counts while the
// pointer is over its client area, even while Qt keeps a pressed button's
// implicit grab.
void CPictileCtrl::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (!clientRect().contains(p)) return;
    const QPoint c = p - clientRect().topLeft();
    MouseMove({c.x(), c.y()}, keysOf(e));
}

void CPictileCtrl::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->button() != Qt::LeftButton || !clientRect().contains(p)) return;
    const QPoint c = p - clientRect().topLeft();
    LeftButtonDown({c.x(), c.y()}, keysOf(e));
}

void CPictileCtrl::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->button() != Qt::LeftButton || !clientRect().contains(p)) return;
    const QPoint c = p - clientRect().topLeft();
    LeftButtonUp({c.x(), c.y()}, keysOf(e));
}

void CPictileCtrl::timerEvent(QTimerEvent* e) {
    if (const int id = d->site.timerIdFor(e->timerId())) {
        TimerTick(id);
        return;
    }
    QWidget::timerEvent(e);
}
