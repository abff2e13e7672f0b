#pragma once
// Pictile: a button drawn from up to five pictures and a caption. One object
// is both a Qt widget (place it on any form, also from Qt Designer and .ui
// files) and a control of the component runtime (its automation surface,
// events, persistence and a headless view for containers without windows).
#include "host/dispatch.h"
#include "host/persist.h"
#include "host/view.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CPictileCtrlPrivate;

class CPictileCtrl : public QWidget, public host::Control, public host::View, public host::Persistable {
    Q_OBJECT
    Q_PROPERTY(int State READ GetState WRITE setState)
    Q_PROPERTY(int TextLeft READ GetTextLeft WRITE setTextLeft STORED false)
    Q_PROPERTY(int TextTop READ GetTextTop WRITE setTextTop STORED false)
    Q_PROPERTY(int TextWidth READ GetTextWidth WRITE setTextWidth STORED false)
    Q_PROPERTY(int TextHeight READ GetTextHeight WRITE setTextHeight STORED false)
    Q_PROPERTY(int StretchType READ GetStretchType WRITE setStretchType)
    Q_PROPERTY(bool Transparent READ GetTransparent WRITE setTransparent)
    Q_PROPERTY(QPixmap PictureUp READ GetPictureUpPixmap WRITE setPictureUp)
    Q_PROPERTY(QPixmap PictureDown READ GetPictureDownPixmap WRITE setPictureDown)
    Q_PROPERTY(QPixmap PictureHighlight READ GetPictureHighlightPixmap WRITE setPictureHighlight)
    Q_PROPERTY(QPixmap PictureDisabled READ GetPictureDisabledPixmap WRITE setPictureDisabled)
    Q_PROPERTY(QPixmap PictureChecked READ GetPictureCheckedPixmap WRITE setPictureChecked)
    Q_PROPERTY(int TextPosition READ GetTextPosition WRITE setTextPosition)
    Q_PROPERTY(int TextAlignment READ GetTextAlignment WRITE setTextAlignment)
    Q_PROPERTY(bool OffsetTextDown READ GetOffsetTextDown WRITE setOffsetTextDown)
    Q_PROPERTY(bool DisplayPicture READ GetDisplayPicture WRITE setDisplayPicture)
    Q_PROPERTY(bool HighlightText READ GetHighlightText WRITE setHighlightText)
    Q_PROPERTY(bool ClickableText READ GetClickableText WRITE setClickableText)
    Q_PROPERTY(bool DropShadow READ GetDropShadow WRITE setDropShadow)
    Q_PROPERTY(QColor HighlightColor READ GetHighlightQColor WRITE setHighlightColor)
    Q_PROPERTY(QColor ShadowColor READ GetShadowQColor WRITE setShadowColor)
    Q_PROPERTY(QColor CheckedColor READ GetCheckedQColor WRITE setCheckedColor)
    Q_PROPERTY(int ButtonLeft READ GetButtonLeft WRITE setButtonLeft)
    Q_PROPERTY(int ButtonTop READ GetButtonTop WRITE setButtonTop)
    Q_PROPERTY(int PaintPalette READ GetPaintPalette WRITE setPaintPalette)
    Q_PROPERTY(int ButtonType READ GetButtonType WRITE setButtonType)
    Q_PROPERTY(bool WrapText READ GetWrapText WRITE setWrapText)
    Q_PROPERTY(bool HitWholeButton READ GetHitWholeButton WRITE setHitWholeButton DESIGNABLE false)
    Q_PROPERTY(int Appearance READ GetAppearance WRITE setAppearance)
    Q_PROPERTY(int BorderStyle READ GetBorderStyle WRITE setBorderStyle)
    Q_PROPERTY(QColor ForeColor READ GetForeQColor WRITE setForeColor)
    Q_PROPERTY(QFont Font READ GetQFont WRITE setFont)
    Q_PROPERTY(QColor BackColor READ GetBackQColor WRITE setBackColor)
    Q_PROPERTY(QString Text READ GetQText WRITE setText)

public:
    // Dispatch numbers of the control's own members and events.
    enum DispId : host::DispId {
        dispidState = 1, dispidTextLeft, dispidTextTop, dispidTextWidth, dispidTextHeight, dispidStretchType,
        dispidTransparent, dispidPictureUp, dispidPictureDown, dispidPictureHighlight, dispidPictureDisabled,
        dispidPictureChecked, dispidTextPosition, dispidTextAlignment, dispidOffsetTextDown, dispidDisplayPicture,
        dispidHighlightText, dispidClickableText, dispidDropShadow, dispidHighlightColor, dispidShadowColor,
        dispidCheckedColor, dispidButtonLeft, dispidButtonTop, dispidPaintPalette, dispidButtonType,
        dispidWrapText, dispidHitWholeButton,
    };
    enum EventId : host::DispId { eventMouseEnter = 1, eventMouseExit = 2, eventClickText = 3 };
    enum PictureSlot { Up, Down, Highlight, Disabled, Checked };

    static constexpr int HoverTimerId = 6565;
    static constexpr int HoverPeriodMs = 100;
    // The largest bitmap a picture slot takes, in pixels on either side; a
    // larger one is refused as "Not a bitmap", and so is one that does not
    // decode. Saved extents lie within it too.
    static constexpr int MaxPictureSide = 16384;

    explicit CPictileCtrl(QWidget* parent = nullptr);
    ~CPictileCtrl() override;

    static const host::TypeInfo& typeInfoOf();
    const host::TypeInfo& typeInfo() const override;
    // Program identifiers of the four pages that edit the control's
    // properties, in order: its own page, then the standard font, colour and
    // picture pages.
    static std::vector<std::string> PropertyPages();

    // ---- properties (the same effects as through the automation surface)
    short GetState() const;
    void SetState(int value);
    int GetTextLeft() const;
    void SetTextLeft(int value);
    int GetTextTop() const;
    void SetTextTop(int value);
    int GetTextWidth() const;
    void SetTextWidth(int value);
    int GetTextHeight() const;
    void SetTextHeight(int value);
    short GetStretchType() const;
    void SetStretchType(int value);
    bool GetTransparent() const;
    void SetTransparent(bool value);
    host::PicturePtr GetPicture(PictureSlot slot) const;
    void SetPicture(PictureSlot slot, host::PicturePtr picture);
    short GetTextPosition() const;
    void SetTextPosition(int value);
    short GetTextAlignment() const;
    void SetTextAlignment(int value);
    bool GetOffsetTextDown() const;
    void SetOffsetTextDown(bool value);
    bool GetDisplayPicture() const;
    void SetDisplayPicture(bool value);
    bool GetHighlightText() const;
    void SetHighlightText(bool value);
    bool GetClickableText() const;
    void SetClickableText(bool value);
    bool GetDropShadow() const;
    void SetDropShadow(bool value);
    host::Color GetHighlightColor() const;
    void SetHighlightColor(host::Color value);
    host::Color GetShadowColor() const;
    void SetShadowColor(host::Color value);
    host::Color GetCheckedColor() const;
    void SetCheckedColor(host::Color value);
    int GetButtonLeft() const;
    void SetButtonLeft(int value);
    int GetButtonTop() const;
    void SetButtonTop(int value);
    short GetPaintPalette() const;
    void SetPaintPalette(int value);
    short GetButtonType() const;
    void SetButtonType(int value);
    bool GetWrapText() const;
    void SetWrapText(bool value);
    bool GetHitWholeButton() const;
    void SetHitWholeButton(bool value);
    // Standard properties.
    short GetAppearance() const;
    void SetAppearance(int value);
    short GetBorderStyle() const;
    void SetBorderStyle(int value);
    bool GetEnabled() const { return isEnabled(); }
    void SetEnabled(bool value);
    std::int32_t GetReadyState() const { return 4; } // complete, and never changed
    host::Color GetForeColor() const;
    void SetForeColor(host::Color value);
    host::FontPtr GetFont() const;
    void SetFont(host::FontPtr font);
    host::Color GetBackColor() const;
    void SetBackColor(host::Color value);
    std::u16string GetText() const;
    void SetText(const std::u16string& text);
    void AboutBox();

    // Qt-typed forms of the properties above, for forms and Qt Designer.
    // A pixmap set here becomes a bitmap picture.
    QPixmap GetPictureUpPixmap() const { return pixmapOf(Up); }
    void SetPictureUpPixmap(const QPixmap& p) { setPixmap(Up, p); }
    QPixmap GetPictureDownPixmap() const { return pixmapOf(Down); }
    void SetPictureDownPixmap(const QPixmap& p) { setPixmap(Down, p); }
    QPixmap GetPictureHighlightPixmap() const { return pixmapOf(Highlight); }
    void SetPictureHighlightPixmap(const QPixmap& p) { setPixmap(Highlight, p); }
    QPixmap GetPictureDisabledPixmap() const { return pixmapOf(Disabled); }
    void SetPictureDisabledPixmap(const QPixmap& p) { setPixmap(Disabled, p); }
    QPixmap GetPictureCheckedPixmap() const { return pixmapOf(Checked); }
    void SetPictureCheckedPixmap(const QPixmap& p) { setPixmap(Checked, p); }
    QColor GetHighlightQColor() const { return toQColor(GetHighlightColor()); }
    void SetHighlightQColor(const QColor& c) { SetHighlightColor(fromQColor(c)); }
    QColor GetShadowQColor() const { return toQColor(GetShadowColor()); }
    void SetShadowQColor(const QColor& c) { SetShadowColor(fromQColor(c)); }
    QColor GetCheckedQColor() const { return toQColor(GetCheckedColor()); }
    void SetCheckedQColor(const QColor& c) { SetCheckedColor(fromQColor(c)); }
    QColor GetForeQColor() const { return toQColor(GetForeColor()); }
    void SetForeQColor(const QColor& c) { SetForeColor(fromQColor(c)); }
    QColor GetBackQColor() const { return toQColor(GetBackColor()); }
    void SetBackQColor(const QColor& c) { SetBackColor(fromQColor(c)); }
    QFont GetQFont() const;
    void SetQFont(const QFont& font);
    QString GetQText() const { return QString::fromStdU16String(GetText()); }
    void SetQText(const QString& text) { SetText(text.toStdU16String()); }

    // Setters under the Qt properties' own names, as forms generated from
    // .ui files call them.
    void setState(int value) { SetState(value); }
    void setTextLeft(int value) { SetTextLeft(value); }
    void setTextTop(int value) { SetTextTop(value); }
    void setTextWidth(int value) { SetTextWidth(value); }
    void setTextHeight(int value) { SetTextHeight(value); }
    void setStretchType(int value) { SetStretchType(value); }
    void setTransparent(bool value) { SetTransparent(value); }
    void setPictureUp(const QPixmap& value) { SetPictureUpPixmap(value); }
    void setPictureDown(const QPixmap& value) { SetPictureDownPixmap(value); }
    void setPictureHighlight(const QPixmap& value) { SetPictureHighlightPixmap(value); }
    void setPictureDisabled(const QPixmap& value) { SetPictureDisabledPixmap(value); }
    void setPictureChecked(const QPixmap& value) { SetPictureCheckedPixmap(value); }
    void setTextPosition(int value) { SetTextPosition(value); }
    void setTextAlignment(int value) { SetTextAlignment(value); }
    void setOffsetTextDown(bool value) { SetOffsetTextDown(value); }
    void setDisplayPicture(bool value) { SetDisplayPicture(value); }
    void setHighlightText(bool value) { SetHighlightText(value); }
    void setClickableText(bool value) { SetClickableText(value); }
    void setDropShadow(bool value) { SetDropShadow(value); }
    void setHighlightColor(const QColor& value) { SetHighlightQColor(value); }
    void setShadowColor(const QColor& value) { SetShadowQColor(value); }
    void setCheckedColor(const QColor& value) { SetCheckedQColor(value); }
    void setButtonLeft(int value) { SetButtonLeft(value); }
    void setButtonTop(int value) { SetButtonTop(value); }
    void setPaintPalette(int value) { SetPaintPalette(value); }
    void setButtonType(int value) { SetButtonType(value); }
    void setWrapText(bool value) { SetWrapText(value); }
    void setHitWholeButton(bool value) { SetHitWholeButton(value); }
    void setAppearance(int value) { SetAppearance(value); }
    void setBorderStyle(int value) { SetBorderStyle(value); }
    void setForeColor(const QColor& value) { SetForeQColor(value); }
    void setFont(const QFont& value) {
        SetQFont(value);
        QWidget::setFont(value);
    }
    void setBackColor(const QColor& value) { SetBackQColor(value); }
    void setText(const QString& value) { SetQText(value); }

    // Colour values 0x00BBGGRR as the control keeps them; system colours
    // (0x80000000 | index) translate to the classic scheme.
    static QColor toQColor(host::Color c);
    static host::Color fromQColor(const QColor& c);
    // A picture object of the runtime holding the image as a bitmap file.
    static host::PicturePtr pictureFromImage(const QImage& image);

    // ---- state read by hosts and tests
    short GetSavedState() const;
    host::Rect HitRect() const;
    host::Rect TextRect() const;
    bool IsHovering() const;
    bool IsCaptionHover() const;
    int HoverTimer() const; // the kept timer id, 0 when none runs
    // The client area inside the standard border, in widget coordinates.
    QRect clientRect() const;

    // The draw: paints the control's client area into device at bounds.
    // device already holds what lies behind the control (a device of 8 bits
    // per pixel stands for a palette display).
    void DrawTo(QImage& device, const QRect& bounds);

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

    QSize sizeHint() const override;

signals:
    void MouseEnter();
    void MouseExit();
    void ClickText();
    void Click();
    void MouseDown(short Button, short Shift, int x, int y);
    void MouseUp(short Button, short Shift, int x, int y);

protected:
    void OnSiteChanged() override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class CPictileCtrlPrivate;
    QPixmap pixmapOf(PictureSlot slot) const;
    void setPixmap(PictureSlot slot, const QPixmap& pixmap);
    std::unique_ptr<CPictileCtrlPrivate> d;
};
