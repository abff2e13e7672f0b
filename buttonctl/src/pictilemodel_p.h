#pragma once
#include "buttonctl/imaging.h"
#include "buttonctl/pictilemodel.h"

#include <optional>
#include <vector>

namespace pictile {

// Every property value the control keeps, with the values of a new
// instance; one value, so that a load can be staged and committed whole.
struct PictileValues {
#define PICTILE_FIELD_Value(Name, Type, New) Type Name = New;
#define PICTILE_FIELD_Picture(Name, Type, New)
#define PICTILE_FIELD_Edge(Name, Type, New)
#define PICTILE_FIELD_Undescribed PICTILE_FIELD_Value
#define PICTILE_FIELD_NoQt PICTILE_FIELD_Value
#define PICTILE_FIELD_Constant(Name, Type, New)
#define PICTILE_FIELD(Kind, Name, DispId, Type, QtType, New, ...) PICTILE_FIELD_##Kind(Name, Type, New)
    PICTILE_PROPERTIES(PICTILE_FIELD)
#undef PICTILE_FIELD
    host::PicturePtr pictures[5]; // the Picture rows, by slot
    // The extent, which the framework's block saves.
    std::int32_t extentX = 100;
    std::int32_t extentY = 50;
};

// Internal to the model library. Hidden, its functions cannot be interposed
// from outside, so the compiler may inline the draw's steps into the draw.
class Q_DECL_HIDDEN PictileModelPrivate {
public:
    explicit PictileModelPrivate(PictileModel* q) : q(q) {}

    PictileModel* q;
    PictileValues v;
    QImage decoded[5];         // each slot's bitmap, decoded once; null when none
    quint64 pictureSerial = 0; // counts picture changes, for the look cache

    ButtonState savedState = ButtonState::Up;
    host::Rect textRect;
    host::Rect hitRect;
    bool hover = false;
    bool captionHover = false;
    int hoverTimer = 0;

    // What lies behind the control: captured and kept while the control's
    // place and its container's background stay as they were.
    img::Image background;
    host::Rect backgroundPlace;
    quint64 backgroundGeneration = 0;
    quint64 generation = 0;
    quint64 captureSerial = 0; // counts captures, for the look cache
    QList<QRgb> paletteTable;

    // Everything the composed picture of a draw depends on. A draw whose key
    // matches a recent one reuses its result instead of building the same
    // made-up look again (the hover redraw alternates between two).
    struct LookKey {
        QSize bounds;
        quint64 pictures = 0, background = 0;
        ButtonState state = ButtonState::Up;
        std::int16_t stretchType = 0;
        ButtonType buttonType = ButtonType::Picture;
        bool transparent = false, dropShadow = false, hitWholeButton = false, darkDisabled = false;
        std::uint32_t backColor = 0, shadowColor = 0, highlightColor = 0, checkedColor = 0;
        friend bool operator==(const LookKey&, const LookKey&) = default;
    };
    struct Look {
        LookKey key;
        img::Image canvas;
        std::optional<host::Rect> hitRect; // when the look set it
        int drawn = -1;                    // the slot whose picture was drawn
    };
    std::vector<Look> looks; // most recent first

    // What the made-up looks take from one slot's picture alone, whatever
    // the state and the background: made at the first draw that needs it and
    // kept while the picture, StretchType and (stretched) the size stay.
    struct PictureParts {
        quint64 pictures = 0;
        std::int16_t stretchType = 0;
        QSize size; // the bounds the picture was stretched to
        bool made = false;
        img::Image picture;                    // the plain load; its opaque pixels are its region
        QRect bounds;                          // of the opaque pixels
        QImage reach;                          // the glow's reach: the silhouette smoothed, as a mask
        QImage enlargedReach;                  // the same for the checked look's enlarged glow
        std::optional<img::Image> disabled[2]; // the disabled look in light and dark ink
    };
    PictureParts parts[5];
    // Scratch pixels reused from draw to draw: the made-up look and a glow.
    img::Image workScratch, glowScratch;
    int logicalDpi = 96;
    bool darkDisabled = false; // the profile's "Dark Disabled State", as this draw read it

    // ---- assignment effects named by the property table: each stores the
    // value and does what assigning the property does.
    template <typename T>
    void store(host::DispId, T& field, T value) {
        field = std::move(value);
    }
    template <typename T>
    void redraw(host::DispId, T& field, T value) {
        field = std::move(value);
        q->InvalidateControl();
    }
    template <typename T>
    void modified(host::DispId, T& field, T value) {
        field = std::move(value);
        q->SetModifiedFlag();
    }
    template <typename T>
    void redrawModified(host::DispId, T& field, T value) {
        field = std::move(value);
        q->InvalidateControl();
        q->SetModifiedFlag();
    }
    void assignState(host::DispId, ButtonState& field, ButtonState value);
    void assignPosition(host::DispId id, std::int32_t& field, std::int32_t value);
    void applyPreset(host::DispId, ButtonType& field, ButtonType value);
    void assignBorderStyle(host::DispId, std::int16_t& field, std::int16_t value);
    void assignFont(host::DispId, host::FontPtr& field, host::FontPtr value);
    void assignPicture(host::DispId id, host::PicturePtr value);
    int edge(host::DispId id) const;
    void assignEdge(host::DispId id, int value);

    // A slot's bitmap, decoded (null when it holds none).
    void setDecoded(int slot, QImage image);
    bool isBitmap(int slot) const { return !decoded[slot].isNull(); }
    host::Rect place() const;
    void raise(host::DispId id, std::span<const host::Variant> params = {});

    // ---- the draw, step by step (the capture paints what lies behind bounds)
    void draw(QImage& dc, const QRect& b, const PictileModel::Capture& capture);
    void layoutCaption(const QRect& b);
    bool pinPosition();
    bool takeBackground(const QRect& b, const PictileModel::Capture& capture);
    const Look& lookFor(const QRect& b, bool builtFromBackColor);
    Look compose(const QRect& b);
    img::Image stateImage(const QRect& b, const img::Image& canvas, int& drawn, bool& setHit);
    void realizePalette(QImage& dc, img::Image& canvas, int drawn);
    void paintPlain(QImage& dc, const QRect& b);
    void drawCaption(QImage& dc, const std::u16string& text);
    QColor captionColour() const;
    img::Image plainLoad(int slot, const QRect& b) const;
    img::Image transparentLook(int slot, const QRect& b, const img::Image& canvas);
    img::Image disabledLook(const QRect& b);
    PictureParts& partsOf(int slot, const QRect& b);
    const img::Image& glow(const PictureParts& p, const img::Image& canvas, QRgb colour, bool wholeImage);
    int fontPoints() const;
};

// A host rectangle as a QRect and back (right and bottom are exclusive).
inline QRect toQRect(const host::Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }
inline host::Rect toHostRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

} // namespace pictile
