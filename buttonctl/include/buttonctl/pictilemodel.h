#pragma once
// Pictile without a window: the button's state, properties, automation
// surface, events, persistence, hit tests and its draw into a QImage it is
// given. A host without windows uses it through host::View; a Qt form uses
// the widget CPictileCtrl (buttonctl/pictilectrl.h), which presents it.
#include "buttonctl/pictileproperties.h"
#include "host/dispatch.h"
#include "host/persist.h"
#include "host/view.h"

#include <QColor>
#include <QFont>
#include <QImage>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pictile {

class PictileModelPrivate;

class PictileModel : public host::Control, public host::View, public host::Persistable {
public:
#define PICTILE_DISPID_ROW(Kind, Name, DispId, ...) dispid##Name = DispId,
    // Dispatch numbers of the control's members and events.
    enum DispId : host::DispId { PICTILE_PROPERTIES(PICTILE_DISPID_ROW) };
#undef PICTILE_DISPID_ROW
    enum EventId : host::DispId { eventMouseEnter = 1, eventMouseExit = 2, eventClickText = 3 };
    enum PictureSlot { Up, Down, Highlight, Disabled, Checked };

    static constexpr int HoverTimerId = 6565;
    static constexpr int HoverPeriodMs = 100;
    // The largest bitmap a picture slot takes, in pixels on either side; a
    // larger one is refused as "Not a bitmap", and so is one that does not
    // decode. Saved extents lie within it too.
    static constexpr int MaxPictureSide = 16384;

    PictileModel();
    ~PictileModel() override;

    static const host::TypeInfo& typeInfoOf();
    const host::TypeInfo& typeInfo() const override;
    // Program identifiers of the four pages that edit the control's
    // properties, in order: its own page, then the standard font, colour and
    // picture pages.
    static std::vector<std::string> PropertyPages();

    // ---- properties: Get<Name> and Set<Name> for every row of the table,
    // with the same effects as through the automation surface.
#define PICTILE_ACCESSORS_Value(Name, Type)                                                                            \
    Type Get##Name() const;                                                                                            \
    void Set##Name(Type value);
#define PICTILE_ACCESSORS_Picture PICTILE_ACCESSORS_Value
#define PICTILE_ACCESSORS_Edge PICTILE_ACCESSORS_Value
#define PICTILE_ACCESSORS_Undescribed PICTILE_ACCESSORS_Value
#define PICTILE_ACCESSORS_NoQt PICTILE_ACCESSORS_Value
#define PICTILE_ACCESSORS_Constant(Name, Type) Type Get##Name() const;
#define PICTILE_ACCESSORS(Kind, Name, DispId, Type, ...) PICTILE_ACCESSORS_##Kind(Name, Type)
    PICTILE_PROPERTIES(PICTILE_ACCESSORS)
    // The picture properties by slot (an empty picture, never nothing).
    host::PicturePtr GetPicture(PictureSlot slot) const;
    void SetPicture(PictureSlot slot, host::PicturePtr picture);
    void AboutBox();

    // Colour values 0x00BBGGRR as the control keeps them; system colours
    // (0x80000000 | index) translate to the classic scheme.
    static QColor toQColor(host::Color c);
    static host::Color fromQColor(const QColor& c);
    // A picture object of the runtime holding the image as a bitmap file.
    static host::PicturePtr pictureFromImage(const QImage& image);
    // A slot's bitmap as decoded when it was assigned; null when it holds none.
    QImage imageOf(PictureSlot slot) const;
    // ---- state read by hosts and tests
    ButtonState GetSavedState() const;
    host::Rect HitRect() const;
    host::Rect TextRect() const;
    bool IsHovering() const;
    bool IsCaptionHover() const;
    int HoverTimer() const; // the kept timer id, 0 when none runs
    // Width of the standard border around the client area: 0, 1 (a line) or
    // 2 (the sunken 3-D edge).
    int BorderWidth() const;

    // The draw: paints the control's client area into device at bounds.
    // device already holds what lies behind the control (a device of 8 bits
    // per pixel stands for a palette display). behind paints what lies
    // behind a rectangle of bounds for a capture of the background; without
    // it the device's own pixels are taken.
    using Capture = std::function<QImage(const QRect&)>;
    void DrawTo(QImage& device, const QRect& bounds);
    void DrawTo(QImage& device, const QRect& bounds, const Capture& behind);

    // ---- host::View
    host::Size Extent() const override;
    void SetExtent(int width, int height) override;
    void Draw(host::PixelBuffer& buffer) override;
    void MouseMove(host::Point p, unsigned keys) override;
    void LeftButtonDown(host::Point p, unsigned keys) override;
    void LeftButtonUp(host::Point p, unsigned keys) override;
    void TimerTick(int id) override;
    void BackgroundChanged() override;

    // ---- host::Persistable
    void DoPropExchange(host::PropExchange& px) override;

protected:
    // What a presenter of the model (a widget) hears about. Each runs after
    // the model has changed.
    virtual void ExtentChanged() {}               // the extent was set from the model's side
    virtual void PropertyChanged(host::DispId) {} // a property was assigned or loaded
    virtual void EventRaised(host::DispId, std::span<const host::Variant>) {} // after the sink had it
    // The control's place when its site cannot tell it.
    virtual host::Rect OwnPlace() const;
    // The presenter's own changes: its size, whether it takes input.
    void RecordExtent(int width, int height);
    void RecordEnabled(bool enabled);
    void StopHoverTimer();

private:
    friend class PictileModelPrivate;
    std::unique_ptr<PictileModelPrivate> d;
};

// The caption font as Qt draws it, and a Qt font taken over into the
// control's font (what Qt's font does not carry keeps its value from font).
QFont toQt(const host::FontPtr& font);
host::FontPtr fromQt(const QFont& qfont, const host::FontPtr& font);

} // namespace pictile
