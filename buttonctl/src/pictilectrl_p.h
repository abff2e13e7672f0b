#pragma once
#include "buttonctl/imaging.h"
#include "buttonctl/pictilectrl.h"

#include <QBasicTimer>
#include <QPointer>

#include <functional>
#include <map>

// The site a Pictile uses when no host has given it one: the widget itself
// on a Qt form. Messages and the About box go through the prompter.
class WidgetSite : public host::Site {
public:
    explicit WidgetSite(CPictileCtrl* control) : control_(control) {}
    void ShowMessage(const std::u16string& text, const std::u16string& caption) override;
    void ShowAbout(const std::u16string& caption, const std::u16string& text) override;
    void Invalidate() override;
    void Refresh() override;
    std::optional<host::Rect> RectInContainer() override;
    bool SetRectInContainer(const host::Rect& r) override;
    bool SetControlSize(int width, int height) override;
    int SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    std::optional<host::Point> PointerPosition() override;
    bool InPlaceActive() override;
    // The id a Qt timer event stands for, 0 when it is none of ours.
    int timerIdFor(int qtTimerId) const;

private:
    CPictileCtrl* control_;
    std::map<int, QBasicTimer> timers_;
};

// Everything the exchange carries, in one value so that a load can be
// staged and committed whole.
struct PictilePersistent {
    host::PicturePtr pictures[5];
    host::FontPtr font;
    std::u16string text = u"Label";
    bool transparent = true;
    std::int16_t stretchType = 0;
    std::int16_t buttonType = 0;
    std::int16_t state = 0;
    std::int16_t paintPalette = 0;
    host::Color backColor{0x00FF00FF};
    host::Color shadowColor{0x00404040};
    host::Color highlightColor{0x00FF0000};
    host::Color checkedColor{0x000000FF};
    bool clickableText = false;
    bool highlightText = false;
    bool displayPicture = true;
    bool offsetTextDown = false;
    bool dropShadow = true;
    std::int16_t textPosition = 2;
    std::int16_t textAlignment = 1;
    std::int32_t buttonLeft = -1;
    std::int32_t buttonTop = -1;
    // The framework's block: extent and the standard properties it keeps.
    std::int32_t extentX = 100;
    std::int32_t extentY = 50;
    std::int16_t appearance = 0;
    std::int16_t borderStyle = 0;
    bool enabled = true;
    host::Color foreColor{0x80000012}; // button text

    static host::FontPtr defaultFont();
};

class CPictileCtrlPrivate {
public:
    explicit CPictileCtrlPrivate(CPictileCtrl* q) : q(q), site(q) {}

    CPictileCtrl* q;
    WidgetSite site;
    PictilePersistent p;
    QImage decoded[5]; // each slot's bitmap, decoded once; null when none
    quint64 pictureSerial = 0; // counts picture changes, for the look cache

    std::int16_t savedState = 0;
    host::Rect textRect;
    host::Rect hitRect;
    bool wrapText = false;
    bool hitWholeButton = false;
    bool hover = false;
    bool captionHover = false;
    int hoverTimer = 0;

    // What lies behind the control: captured and kept while the control's
    // place and its container's background stay as they were.
    pictile::img::Image background;
    host::Rect backgroundPlace;
    quint64 backgroundGeneration = 0;
    quint64 generation = 0;
    quint64 captureSerial = 0; // counts captures, for the look cache
    QPointer<QWidget> watchedParent;
    QList<QRgb> paletteTable;

    // Everything the composed picture of a draw depends on. A draw whose key
    // matches a recent one reuses its result instead of building the same
    // made-up look again (the hover redraw alternates between two).
    struct LookKey {
        QSize bounds;
        quint64 pictures = 0, background = 0;
        std::int16_t state = 0, stretchType = 0, buttonType = 0;
        bool transparent = false, dropShadow = false, hitWholeButton = false, darkDisabled = false;
        std::uint32_t backColor = 0, shadowColor = 0, highlightColor = 0, checkedColor = 0;
        friend bool operator==(const LookKey&, const LookKey&) = default;
    };
    struct Look {
        LookKey key;
        pictile::img::Image canvas;
        std::optional<host::Rect> hitRect; // when the look set it
        int drawn = -1;                    // the slot whose picture was drawn
    };
    std::vector<Look> looks; // most recent first
    Look compose(const QRect& b);
    int logicalDpi = 96;
    bool darkDisabled = false; // the profile's "Dark Disabled State", as this draw read it

    // A slot's bitmap, decoded (null when it holds none).
    void setDecoded(int slot, QImage image);
    bool isBitmap(int slot) const;
    int borderWidth() const;
    host::Rect place() const;
    void watchParent();

    // Drawing (the capture function reads what lies behind bounds).
    using Capture = std::function<QImage(const QRect&)>;
    void draw(QImage& dc, const QRect& b, const Capture& capture);
    void layoutCaption(const QRect& b);
    bool pinPosition();
    void drawCaption(QImage& dc, const std::u16string& text);
    pictile::img::Image plainLoad(int slot, const QRect& b) const;
    pictile::img::Image transparentLook(int slot, const QRect& b, const pictile::img::Image& canvas);
    pictile::img::Image disabledLook(const QRect& b);
    QFont qfont(int dpi) const;
    int fontPoints() const;
};

// A host rectangle as a QRect and back (right and bottom are exclusive).
inline QRect toQRect(const host::Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }
inline host::Rect toHostRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
