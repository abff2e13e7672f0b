#pragma once
// Pictile on a Qt form: the widget presents the model (buttonctl/pictilemodel.h)
// and forwards its paint, mouse input, geometry and the container's
// background to it. Place it on any form, in code or from a .ui file; its Qt
// properties are the control's properties under the same names.
#include "buttonctl/pictilemodel.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <type_traits>

class WidgetSite;

namespace pictile {
// A property's Qt form and back. The value it replaces is given to fromQt
// so that a Qt value without all the control's fields can keep the rest.
template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T>
int toQt(T v) { return static_cast<int>(v); }
template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T> T fromQt(int v, T) { return static_cast<T>(v); }
inline bool fromQt(bool v, bool) { return v; }
inline QColor toQt(host::Color c) { return PictileModel::toQColor(c); }
inline host::Color fromQt(const QColor& c, host::Color) { return PictileModel::fromQColor(c); }
inline QString toQt(const std::u16string& s) { return QString::fromStdU16String(s); }
inline std::u16string fromQt(const QString& s, const std::u16string&) { return s.toStdU16String(); }
} // namespace pictile

class CPictileCtrl : public QWidget, public pictile::PictileModel {
    Q_OBJECT
    // One Qt property per row of the property table, read through qt<Name>
    // and written through set<Name> (the setters .ui forms call).
#define PICTILE_QT_PROPERTY_Value(Name, QtType) Q_PROPERTY(QtType Name READ qt##Name WRITE set##Name)
#define PICTILE_QT_PROPERTY_Picture PICTILE_QT_PROPERTY_Value
#define PICTILE_QT_PROPERTY_Edge(Name, QtType) Q_PROPERTY(QtType Name READ qt##Name WRITE set##Name STORED false)
#define PICTILE_QT_PROPERTY_Undescribed(Name, QtType)                                                                  \
    Q_PROPERTY(QtType Name READ qt##Name WRITE set##Name DESIGNABLE false)
#define PICTILE_QT_PROPERTY_NoQt(Name, QtType)
#define PICTILE_QT_PROPERTY_Constant(Name, QtType)
#define PICTILE_QT_PROPERTY(Kind, Name, DispId, Type, QtType, ...) PICTILE_QT_PROPERTY_##Kind(Name, QtType)
    PICTILE_PROPERTIES(PICTILE_QT_PROPERTY)

public:
    explicit CPictileCtrl(QWidget* parent = nullptr);
    ~CPictileCtrl() override;

#define PICTILE_QT_ACCESSORS_Value(Name, Type, QtType)                                                                 \
    QtType qt##Name() const { return pictile::toQt(Get##Name()); }                                                     \
    void set##Name(const QtType& value) { Set##Name(pictile::fromQt(value, Get##Name())); }
#define PICTILE_QT_ACCESSORS_Picture(Name, Type, QtType)                                                               \
    QPixmap qt##Name() const { return QPixmap::fromImage(imageOf(PictureSlot(dispid##Name - dispidPictureUp))); }      \
    void set##Name(const QPixmap& value) {                                                                             \
        Set##Name(value.isNull() ? host::PicturePtr{} : pictureFromImage(value.toImage()));                            \
    }
#define PICTILE_QT_ACCESSORS_Edge PICTILE_QT_ACCESSORS_Value
#define PICTILE_QT_ACCESSORS_Undescribed PICTILE_QT_ACCESSORS_Value
#define PICTILE_QT_ACCESSORS_NoQt(Name, Type, QtType)
#define PICTILE_QT_ACCESSORS_Constant(Name, Type, QtType)
#define PICTILE_QT_ACCESSORS(Kind, Name, DispId, Type, QtType, ...) PICTILE_QT_ACCESSORS_##Kind(Name, Type, QtType)
    PICTILE_PROPERTIES(PICTILE_QT_ACCESSORS)

    // The widget's size is the control's extent (also before a hidden
    // widget has had its resize event).
    host::Size Extent() const override { return {width(), height()}; }
    // The client area inside the standard border, in widget coordinates.
    QRect clientRect() const;
    QSize sizeHint() const override;

signals:
    void MouseEnter();
    void MouseExit();
    void ClickText();
    void Click();
    void MouseDown(short Button, short Shift, int x, int y);
    void MouseUp(short Button, short Shift, int x, int y);

protected:
    // pictile::PictileModel
    void ExtentChanged() override;
    void PropertyChanged(host::DispId id) override;
    void EventRaised(host::DispId id, std::span<const host::Variant> params) override;
    host::Rect OwnPlace() const override;
    void OnSiteChanged() override;
    // QWidget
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
    void watchParent();
    std::unique_ptr<WidgetSite> site_;
    QPointer<QWidget> watchedParent_;
};
