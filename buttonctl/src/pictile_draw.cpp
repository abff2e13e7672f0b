// Pictile's draw: background, the state's picture or made-up look, the
// plain push-button look, palette displays and the caption.
#include "pictilemodel_p.h"

#include "buttonctl/caption.h"

#include "host/profile.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <charconv>

using host::Rect;

namespace pictile {

namespace {

constexpr std::uint32_t kKeyValue = 0x00FF00FF; // TransparencyKey as a colour value

QRgb rgbOf(host::Color c) { return PictileModel::toQColor(c).rgb(); }

// Runs fn with a painter on dc's area. A device of 8 bits per pixel cannot
// be painted on directly: the area is drawn in full colour and mapped back
// onto the device's palette.
template <typename Fn>
void withPainter(QImage& dc, const QRect& area, Fn fn) {
    const QRect a = area.intersected(dc.rect());
    if (a.isEmpty()) return;
    if (dc.format() != QImage::Format_Indexed8 && dc.format() != QImage::Format_Mono &&
        dc.format() != QImage::Format_MonoLSB) {
        QPainter painter(&dc);
        fn(painter);
        return;
    }
    img::Image full;
    full.pixels = dc.copy(a).convertToFormat(QImage::Format_RGB32);
    full.pixels.setDotsPerMeterX(dc.dotsPerMeterX());
    full.pixels.setDotsPerMeterY(dc.dotsPerMeterY());
    {
        QPainter painter(&full.pixels);
        painter.translate(-a.topLeft());
        fn(painter);
    }
    img::paint(dc, a, full);
}

// The profile of the control module: Pictile.ini beside the user's
// configuration, read as profiles are read (whole, and only when it is a
// regular file within the bound: it is read at every disabled draw). The
// entry is an integer as a profile query reads one: its leading digits,
// 0 when there are none.
bool darkDisabledState() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = qEnvironmentVariable("HOME") + QStringLiteral("/.config");
    const std::optional<std::string> v =
        host::ReadProfileValue(QFile::encodeName(base + QStringLiteral("/vantor/Pictile.ini")).toStdString(),
                               "Initialization", "Dark Disabled State");
    if (!v) return false;
    long n = 0;
    std::from_chars(v->data() + (v->starts_with('+') ? 1 : 0), v->data() + v->size(), n);
    return n != 0;
}

} // namespace

// ---- caption layout ------------------------------------------------------------

void PictileModelPrivate::layoutCaption(const QRect& qb) {
    const Rect b = toHostRect(qb);
    const int size = fontPoints();
    const int line = logicalDpi == 96 ? size * 19 / 10 : size * logicalDpi * 2 / 96;
    Rect& t = textRect;
    switch (v.TextPosition) {
    case TextPosition::Top: t = {b.left, b.top, b.right, std::min(b.bottom, b.top + line)}; break;
    case TextPosition::Centre: {
        const int middle = b.top + (b.bottom - b.top) / 2;
        t = {b.left, std::max(b.top, middle - line / 2), b.right, std::min(b.bottom, middle + line / 2)};
        break;
    }
    case TextPosition::Bottom: t = {b.left, std::max(b.top, b.bottom - line), b.right, b.bottom}; break;
    case TextPosition::Custom:
        t.left = std::clamp(t.left, b.left, std::max(b.left, b.right));
        t.right = std::clamp(t.right, b.left, std::max(b.left, b.right));
        t.top = std::clamp(t.top, b.top, std::max(b.top, b.bottom));
        t.bottom = std::clamp(t.bottom, b.top, std::max(b.top, b.bottom));
        break;
    default: break; // the rectangle stays
    }
}

// While both ButtonLeft and ButtonTop are set, the control moves itself back
// there; the draw then ends and the move brings another.
bool PictileModelPrivate::pinPosition() {
    host::Site* s = q->site();
    if (!s || !s->InPlaceActive() || v.ButtonLeft == -1 || v.ButtonTop == -1) return false;
    const auto r = s->RectInContainer();
    if (!r || (r->left == v.ButtonLeft && r->top == v.ButtonTop)) return false;
    const Rect moved{v.ButtonLeft, v.ButtonTop, host::SaturatedInt(std::int64_t{v.ButtonLeft} + r->width()),
                     host::SaturatedInt(std::int64_t{v.ButtonTop} + r->height())};
    if (!s->SetRectInContainer(moved)) return false; // a container that refuses gets a painted control
    q->InvalidateControl();
    return true;
}

// ---- pictures ------------------------------------------------------------------

img::Image PictileModelPrivate::plainLoad(int slot, const QRect& b) const {
    if (!isBitmap(slot)) return {};
    img::Image im = img::fromQImage(decoded[slot]);
    if (v.StretchType == 1 && im.pixels.size() != b.size()) img::resize(im, b.width(), b.height(), img::Resize::Plain);
    return im;
}

// The picture's parts that no state or background changes, made once per
// picture (and size, when stretched).
PictileModelPrivate::PictureParts& PictileModelPrivate::partsOf(int slot, const QRect& b) {
    PictureParts& p = parts[slot];
    const QSize size = v.StretchType == 1 ? b.size() : QSize();
    if (p.made && p.pictures == pictureSerial && p.stretchType == v.StretchType && p.size == size) return p;
    p = PictureParts{};
    p.made = true;
    p.pictures = pictureSerial;
    p.stretchType = v.StretchType;
    p.size = size;
    p.picture = plainLoad(slot, b);
    img::setRegionNotColor(p.picture, img::TransparencyKey);
    p.bounds = img::regionBounds(p.picture);
    if (p.picture.isNull()) return p;
    // The glow's reach: the silhouette smoothed, about a pixel wider.
    img::Image n = p.picture;
    img::clearRegion(n);
    img::smooth(n, 3);
    img::setRegionNotColor(n, img::TransparencyKey);
    p.reach = img::regionMask(n);
    // The checked look enlarges its glow to 110 %, the reach by nearest pixel.
    const QSize enlarged(p.picture.width() * 110 / 100, p.picture.height() * 110 / 100);
    p.enlargedReach =
        enlarged == p.reach.size() ? p.reach : p.reach.scaled(enlarged, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return p;
}

// A glow of colour: the background with the silhouette in the colour on it,
// smoothed, limited to the reach. Only the reach is smoothed unless the whole
// image is asked for (an enlarged glow reads its neighbours too). The result
// lives in scratch pixels until the next glow.
const img::Image& PictileModelPrivate::glow(const PictureParts& p, const img::Image& canvas, QRgb colour,
                                            bool wholeImage) {
    const QImage& picture = p.picture.pixels;
    const int pw = picture.width(), ph = picture.height();
    img::Image& u = glowScratch;
    if (u.pixels.size() != picture.size() || u.pixels.format() != QImage::Format_RGB32)
        u.pixels = QImage(pw, ph, QImage::Format_RGB32);
    const QImage bg = canvas.pixels.format() == QImage::Format_RGB32
                          ? canvas.pixels
                          : canvas.pixels.convertToFormat(QImage::Format_RGB32);
    const QRgb c = colour | 0xFF000000u;
    // A glow in the key colour keys its own silhouette out again.
    const bool silhouette = c != img::TransparencyKey;
    const int bw = std::min(pw, bg.width()), bh = std::min(ph, bg.height());
    for (int y = 0; y < ph; ++y) {
        auto* out = reinterpret_cast<QRgb*>(u.pixels.scanLine(y));
        const uchar* m = p.picture.region.constScanLine(y);
        const auto* behind = y < bh ? reinterpret_cast<const QRgb*>(bg.constScanLine(y)) : nullptr;
        const int under = behind ? bw : 0;
        for (int x = 0; x < pw; ++x) out[x] = (m[x] && silhouette) || x >= under ? c : behind[x];
    }
    u.region = wholeImage ? QImage() : p.reach;
    img::smooth(u, 3);
    u.region = p.reach;
    return u;
}

img::Image PictileModelPrivate::transparentLook(int slot, const QRect& b, const img::Image& canvas) {
    const PictureParts& parts = partsOf(slot, b);
    const img::Image& P = parts.picture;
    const QRect B = parts.bounds;
    hitRect = (v.ButtonType == ButtonType::Picture && !v.HitWholeButton) ? toHostRect(B) : toHostRect(b);
    if (P.isNull()) return {};
    const int pw = P.width(), ph = P.height();

    // The look covers the picture and, when the control is larger, the rest
    // of the control too, so that frames along the control are not cut off
    // at the picture's edge.
    img::Image& work = workScratch;
    const QSize size(std::max(pw, b.right() + 1), std::max(ph, b.bottom() + 1));
    work.region = QImage();
    if (work.pixels.size() == size && work.pixels.format() == QImage::Format_RGB32)
        work.pixels.fill(img::TransparencyKey);
    else work = img::create(size.width(), size.height(), img::TransparencyKey);

    const QRect grown = B.adjusted(-3, -3, 3, 3);
    const QRect inner = b.adjusted(1, 1, -1, -1);
    const ButtonState state = v.State;
    const ButtonType type = v.ButtonType;
    if (state == ButtonState::Checked && type == ButtonType::PictureOnly) {
        // The background itself, brightened around the picture; what lies
        // beyond the control is never composed.
        img::copyRect(work, 0, 0, canvas.width(), canvas.height(), canvas, 0, 0);
        img::setRegionRect(work, grown);
        img::changeIntensity(work, 250);
        img::clearRegion(work);
    } else if (state == ButtonState::Checked) {
        // The glow enlarged to 110 %, of which only the part copied is made,
        // and of that only what its reach lets through.
        const img::Image& g = glow(parts, canvas, rgbOf(v.CheckedColor), true);
        const QSize enlarged = parts.enlargedReach.size();
        const QPoint from(enlarged.width() * 5 / 100, enlarged.height() * 7 / 100);
        img::Image shown;
        shown.pixels =
            img::resampledPart(g, enlarged.width(), enlarged.height(), QRect(from, QSize(pw, ph)), parts.enlargedReach);
        shown.region = parts.enlargedReach.copy(QRect(from, shown.pixels.size()));
        img::copyRect(work, 0, 0, pw, ph, shown, 0, 0);
    } else if (v.DropShadow) {
        img::copyRect(work, 2, 2, pw, ph, glow(parts, canvas, rgbOf(v.ShadowColor), false), 0, 0);
    }

    if (state == ButtonState::Highlighted) {
        if (type == ButtonType::FramedPicture) img::drawFrame(work, inner, qRgb(255, 255, 255), qRgb(128, 128, 128));
        else if (type == ButtonType::PictureOnly) img::drawFrame(work, grown, qRgb(255, 255, 255), qRgb(128, 128, 128));
        else img::copyRect(work, 0, 0, pw, ph, glow(parts, canvas, rgbOf(v.HighlightColor), false), 1, 1);
    }

    if (state == ButtonState::Down || (state == ButtonState::Checked && type == ButtonType::PictureOnly)) {
        if (type == ButtonType::FramedPicture || type == ButtonType::PictureOnly) {
            img::keyedCopy(work, 1, 1, pw, ph, P, 0, 0);
            img::drawFrame(work, type == ButtonType::FramedPicture ? inner : grown, qRgb(128, 128, 128),
                           qRgb(255, 255, 255));
        } else {
            img::keyedCopy(work, 2, 2, pw, ph, P, 0, 0);
        }
    } else {
        img::keyedCopy(work, 0, 0, pw, ph, P, 0, 0);
    }
    return work;
}

img::Image PictileModelPrivate::disabledLook(const QRect& b) {
    PictureParts& parts = partsOf(PictileModel::Up, b);
    const img::Image& P = parts.picture;
    hitRect = toHostRect(parts.bounds);
    if (P.isNull()) return {};
    std::optional<img::Image>& look = parts.disabled[darkDisabled ? 1 : 0];
    if (look) return *look;
    const int pw = P.width(), ph = P.height();
    // The picture's dark parts are ink: grey over a white copy one pixel
    // right and down. Light parts and everything outside the outline stay
    // key-coloured. Rows go top to bottom, so the grey of a row covers the
    // white that the row above put there.
    const QRgb grey = darkDisabled ? qRgb(0x40, 0x40, 0x40) : qRgb(0x80, 0x80, 0x80);
    const QRgb white = qRgb(255, 255, 255);
    img::Image work = img::create(pw, ph, img::TransparencyKey);
    QRgb last = 0;
    bool lastInk = false;
    for (int y = 0; y < ph; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(P.pixels.constScanLine(y));
        const uchar* m = P.region.constScanLine(y);
        auto* row = reinterpret_cast<QRgb*>(work.pixels.scanLine(y));
        auto* below = y + 1 < ph ? reinterpret_cast<QRgb*>(work.pixels.scanLine(y + 1)) : nullptr;
        for (int x = 0; x < pw; ++x) {
            if (!m[x]) continue;
            if (in[x] != last || x == 0) {
                last = in[x];
                lastInk = !img::lightAfterDarkening(last);
            }
            if (!lastInk) continue;
            row[x] = grey;
            if (below && x + 1 < pw) below[x + 1] = white;
        }
    }
    look = work;
    return work;
}

// The state's picture or made-up look (step 7 of the draw). drawn is the
// slot whose picture is drawn (-1 for none); setHit tells whether the look
// set HitRect.
img::Image PictileModelPrivate::stateImage(const QRect& b, const img::Image& canvas, int& drawn, bool& setHit) {
    auto madeUp = [&](int slot) {
        setHit = true;
        return transparentLook(slot, b, canvas);
    };
    // The slot's own picture, else the made-up look of a transparent button.
    auto pictureOr = [&](int slot, bool transparentRoutine) -> img::Image {
        if (isBitmap(slot)) {
            drawn = slot;
            return plainLoad(slot, b);
        }
        if (!v.Transparent) return {};
        drawn = PictileModel::Up;
        if (transparentRoutine) return madeUp(PictileModel::Up);
        setHit = true;
        return disabledLook(b);
    };
    switch (v.State) {
    case ButtonState::Down: return pictureOr(PictileModel::Down, true);
    case ButtonState::Highlighted: return pictureOr(PictileModel::Highlight, true);
    case ButtonState::Disabled: return pictureOr(PictileModel::Disabled, false);
    case ButtonState::Checked:
        if (v.Transparent) {
            drawn = isBitmap(PictileModel::Checked) ? PictileModel::Checked : PictileModel::Up;
            return madeUp(drawn);
        }
        if (!isBitmap(PictileModel::Checked)) return {};
        drawn = PictileModel::Checked;
        return plainLoad(PictileModel::Checked, b);
    case ButtonState::Hidden: return canvas;
    default: drawn = PictileModel::Up; return v.Transparent ? madeUp(PictileModel::Up) : plainLoad(PictileModel::Up, b);
    }
}

// Steps 6 to 8 of the draw: the canvas with the state's picture or made-up
// look composed onto the background.
PictileModelPrivate::Look PictileModelPrivate::compose(const QRect& b) {
    Look look;
    const Rect before = hitRect;
    bool set = false;
    // 6. The canvas starts as the background.
    img::Image canvas = background;
    img::clearRegion(canvas);
    if (canvas.isNull()) canvas = img::create(b.width(), b.height(), qRgb(0, 0, 0));

    // 7. The state's image.
    int drawn = -1;
    const img::Image work = stateImage(b, canvas, drawn, set);

    // 8. Compose.
    if (v.Transparent) {
        img::keyedCopy(canvas, 0, 0, b.width(), b.height(), work, 0, 0);
    } else {
        canvas = img::create(b.width(), b.height(), rgbOf(v.BackColor));
        img::copyRect(canvas, 0, 0, work.width(), work.height(), work, 0, 0);
        hitRect = toHostRect(b);
        set = true;
    }
    look.canvas = canvas;
    look.drawn = drawn;
    if (set) look.hitRect = hitRect;
    hitRect = before; // the draw applies it
    return look;
}

// ---- the draw ------------------------------------------------------------------

void PictileModelPrivate::draw(QImage& dc, const QRect& b, const PictileModel::Capture& capture) {
    if (dc.isNull() || b.width() <= 0 || b.height() <= 0) return;
    if ((dc.format() == QImage::Format_Indexed8) && dc.colorTable().isEmpty())
        dc.setColorTable(img::fixedPalette()); // a palette display starts with the fixed palette

    // 1. Resolution, caption layout, a copy of the caption.
    logicalDpi = dc.logicalDpiX();
    layoutCaption(b);
    const std::u16string caption = v.Text;

    // 2. Pinned position.
    if (pinPosition()) return;

    // 4. What lies behind the button.
    const bool builtFromBackColor = takeBackground(b, capture);

    // 5. The picture path, or the plain path.
    if (v.DisplayPicture && isBitmap(PictileModel::Up)) {
        const Look& look = lookFor(b, builtFromBackColor);
        if (look.hitRect) hitRect = *look.hitRect;
        img::Image canvas = look.canvas;
        realizePalette(dc, canvas, look.drawn); // 9. palette displays
        img::paint(dc, b, canvas);
    } else {
        paintPlain(dc, b); // 10.
    }

    // 11. The caption.
    drawCaption(dc, caption);

    // 12. A background built from BackColor lives for this draw only.
    if (builtFromBackColor) background = {};
}

// Step 4 of the draw: what lies behind the button. A capture is kept while
// the control's place and its container's background stay; either changing
// brings a new capture, so the control never shows stale pixels. Returns
// true when the background was built from BackColor for this draw.
bool PictileModelPrivate::takeBackground(const QRect& b, const PictileModel::Capture& capture) {
    if (!v.DisplayPicture) return false;
    if (v.Transparent && v.BackColor.value != kKeyValue) {
        background = img::create(b.width(), b.height(), rgbOf(v.BackColor));
        return true;
    }
    const Rect here = place();
    if (background.isNull() || background.pixels.size() != b.size() || backgroundPlace != here ||
        backgroundGeneration != generation) {
        background = img::fromQImage(capture(b));
        ++captureSerial;
        backgroundPlace = here;
        backgroundGeneration = generation;
    }
    return false;
}

// The composed look of this draw, from the recent ones when its key matches.
const PictileModelPrivate::Look& PictileModelPrivate::lookFor(const QRect& b, bool builtFromBackColor) {
    LookKey key;
    key.bounds = b.size();
    key.pictures = pictureSerial;
    key.background = builtFromBackColor ? (quint64(1) << 63) | v.BackColor.value : captureSerial;
    key.state = v.State;
    key.stretchType = v.StretchType;
    key.buttonType = v.ButtonType;
    key.transparent = v.Transparent;
    key.dropShadow = v.DropShadow;
    key.hitWholeButton = v.HitWholeButton;
    darkDisabled = v.State == ButtonState::Disabled && darkDisabledState(); // read at every disabled draw
    key.darkDisabled = darkDisabled;
    key.backColor = v.BackColor.value;
    key.shadowColor = v.ShadowColor.value;
    key.highlightColor = v.HighlightColor.value;
    key.checkedColor = v.CheckedColor.value;
    auto hit = std::find_if(looks.begin(), looks.end(), [&](const Look& l) { return l.key == key; });
    if (hit == looks.end()) {
        Look look = compose(b);
        look.key = key;
        looks.insert(looks.begin(), std::move(look));
        if (looks.size() > 3) looks.pop_back();
    } else if (hit != looks.begin()) {
        std::rotate(looks.begin(), hit, hit + 1);
    }
    return looks.front();
}

// Step 9 of the draw: on a device of 8 bits per pixel or fewer, the canvas
// is reduced to the palette PaintPalette chooses, and the drawn picture's
// palette (or the ambient one) is realised on the device.
void PictileModelPrivate::realizePalette(QImage& dc, img::Image& canvas, int drawn) {
    if (dc.depth() > 8) return;
    const QList<QRgb> own = drawn >= 0 ? decoded[drawn].colorTable() : QList<QRgb>();
    const QList<QRgb> fixed = img::fixedPalette();
    QList<QRgb> selected;
    if (v.PaintPalette == 0) {
        paletteTable = own.isEmpty() ? fixed : own.mid(0, 256);
        selected = own;
    } else if (v.PaintPalette == 1) {
        paletteTable = fixed;
        selected = own;
    } else {
        // The container's ambient palette, asked at every draw; the fixed
        // palette when it supplies none.
        QList<QRgb> ambient;
        if (host::Site* s = q->site())
            for (const host::Color c : s->AmbientPalette())
                ambient.append(qRgb(c.value & 0xFF, (c.value >> 8) & 0xFF, (c.value >> 16) & 0xFF));
        paletteTable = ambient.isEmpty() ? fixed : ambient.mid(0, 256);
        selected = ambient;
    }
    canvas = img::reduce(canvas, 8, paletteTable, true);
    if (!selected.isEmpty()) {
        QList<QRgb> table = dc.colorTable();
        for (int i = 0; i < selected.size() && i < table.size(); ++i) table[i] = selected[i] | 0xFF000000u;
        dc.setColorTable(table); // realised as the foreground palette
    }
}

// Step 10 of the draw: no picture. The push button's fill and two frames,
// or BackColor for an opaque button; a transparent one paints nothing.
void PictileModelPrivate::paintPlain(QImage& dc, const QRect& b) {
    if (v.ButtonType == ButtonType::PushButton) {
        const QRect i = b.adjusted(1, 1, -1, -1);
        const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255), dark = qRgb(0x80, 0x80, 0x80),
                   light = qRgb(0xE9, 0xE9, 0xE9);
        const bool checked = v.State == ButtonState::Checked;
        withPainter(dc, b, [&](QPainter& painter) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(b, QColor::fromRgb(checked ? qRgb(0xE0, 0xE0, 0xE0) : rgbOf(v.BackColor)));
        });
        auto frame = [&](const QRect& r, QRgb tl, QRgb br) {
            withPainter(dc, r, [&](QPainter& painter) {
                const QColor topLeft = QColor::fromRgb(tl), bottomRight = QColor::fromRgb(br);
                painter.fillRect(r.x(), r.y(), r.width() - 1, 1, topLeft);
                painter.fillRect(r.x(), r.y(), 1, r.height() - 1, topLeft);
                painter.fillRect(r.x() + r.width() - 1, r.y(), 1, r.height(), bottomRight);
                painter.fillRect(r.x(), r.y() + r.height() - 1, r.width(), 1, bottomRight);
            });
        };
        if (v.State == ButtonState::Down || checked) {
            frame(b, black, white);
            frame(i, dark, light);
        } else {
            frame(b, white, black);
            frame(i, light, dark);
        }
    } else if (!v.Transparent) {
        withPainter(dc, b, [&](QPainter& painter) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(b, QColor::fromRgb(rgbOf(v.BackColor)));
        });
    }
    hitRect = toHostRect(b);
}

// The caption's colour: the highlight colour while a clickable caption is
// hovered, or in the highlighted state with HighlightText; grey when disabled.
QColor PictileModelPrivate::captionColour() const {
    const QColor fore = PictileModel::toQColor(v.ForeColor);
    const QColor grey = QColor::fromRgb(0x80, 0x80, 0x80);
    if (v.ClickableText) return captionHover ? PictileModel::toQColor(v.HighlightColor) : fore;
    if (v.HighlightText && v.State == ButtonState::Highlighted) return PictileModel::toQColor(v.HighlightColor);
    return v.State == ButtonState::Disabled ? grey : fore;
}

// Step 11 of the draw.
void PictileModelPrivate::drawCaption(QImage& dc, const std::u16string& captionText) {
    if (captionText.empty() || v.State == ButtonState::Hidden) return;
    const QFont font = toQt(v.Font);
    const QColor colour = captionColour();

    QString text = QString::fromStdU16String(captionText);
    if (!v.WrapText) text = pictile::shortenCaption(text, QFontMetrics(font, &dc), textRect.width());

    int flags = Qt::AlignTop;
    flags |= v.TextAlignment == TextAlignment::Centred ? Qt::AlignHCenter
             : v.TextAlignment == TextAlignment::Right ? Qt::AlignRight
                                                       : Qt::AlignLeft;
    if (v.WrapText) flags |= Qt::TextWordWrap;

    // Edges far outside any device (a custom rectangle is held inside the
    // bounds only for TextPosition 0 to 3) are held within 2^29 pixels of
    // it, so that moving the rectangle, and Qt's own rectangle arithmetic,
    // cannot overflow.
    static constexpr int kFar = 1 << 29;
    auto held = [](int e) { return std::clamp(e, -kFar, kFar); };
    QRect r = toQRect(Rect{held(textRect.left), held(textRect.top), held(textRect.right), held(textRect.bottom)});
    const ButtonType type = v.ButtonType;
    if (type == ButtonType::FramedPicture) r.translate(0, -2);
    if (v.State == ButtonState::Down && v.OffsetTextDown) r.translate(3, 3);
    else if (v.State == ButtonState::Down || v.State == ButtonState::Checked) {
        if (type == ButtonType::PushButton) r.translate(2, 2);
        else if (type == ButtonType::FramedPicture) r.translate(1, 1);
    }
    if (type == ButtonType::PictureOnly) return; // picture only
    if (r.isEmpty()) return;

    const bool opaque = !(v.Transparent || type == ButtonType::PushButton);
    withPainter(dc, r, [&](QPainter& painter) {
        painter.setFont(font);
        painter.setPen(colour);
        if (opaque) {
            painter.setBackgroundMode(Qt::OpaqueMode);
            painter.setBackground(PictileModel::toQColor(v.BackColor));
        }
        painter.setClipRect(r);
        painter.drawText(r, flags, text);
    });
}

} // namespace pictile
