// Pictile's widget: presents the model on a Qt form and forwards paint,
// mouse input, geometry and the container's background to it.
#include "buttonctl/pictilectrl.h"

#include "buttonctl/imaging.h"
#include "widgetsite_p.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

CPictileCtrl::CPictileCtrl(QWidget* parent) : QWidget(parent), site_(std::make_unique<WidgetSite>(this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false); // the container shows through
    const host::Size e = PictileModel::Extent();  // a new instance's
    resize(e.width, e.height);
    SetSite(site_.get());
}

CPictileCtrl::~CPictileCtrl() {
    StopHoverTimer(); // while the site that runs it still exists
}

void CPictileCtrl::OnSiteChanged() {
    if (!site()) SetSite(site_.get()); // a host let go: the widget hosts itself again
}

QRect CPictileCtrl::clientRect() const {
    const int b = BorderWidth();
    return rect().adjusted(b, b, -b, -b);
}

QSize CPictileCtrl::sizeHint() const {
    const host::Size e = PictileModel::Extent();
    return {e.width, e.height};
}

// ---- what the model tells its presenter ------------------------------------------

void CPictileCtrl::ExtentChanged() {
    const host::Size e = PictileModel::Extent();
    resize(e.width, e.height);
    RecordExtent(width(), height());
}

void CPictileCtrl::PropertyChanged(host::DispId id) {
    if (id == dispidEnabled) setEnabled(GetEnabled()); // a disabled window receives no mouse input
    else if (id == dispidFont) QWidget::setFont(pictile::toQt(GetFont()));
}

void CPictileCtrl::EventRaised(host::DispId id, std::span<const host::Variant> params) {
    switch (id) {
    case eventMouseEnter: emit MouseEnter(); break;
    case eventMouseExit: emit MouseExit(); break;
    case eventClickText: emit ClickText(); break;
    case host::dispid::Click: emit Click(); break;
    case host::dispid::MouseDown:
        emit MouseDown(params[0].toI2(), params[1].toI2(), params[2].toI4(), params[3].toI4());
        break;
    case host::dispid::MouseUp:
        emit MouseUp(params[0].toI2(), params[1].toI2(), params[2].toI4(), params[3].toI4());
        break;
    default: break;
    }
}

host::Rect CPictileCtrl::OwnPlace() const {
    const QRect g = geometry();
    return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

// ---- widget ------------------------------------------------------------------

void CPictileCtrl::watchParent() {
    if (watchedParent_ == parentWidget()) return;
    if (watchedParent_) watchedParent_->removeEventFilter(this);
    watchedParent_ = parentWidget();
    if (watchedParent_) watchedParent_->installEventFilter(this);
}

bool CPictileCtrl::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) {
        watchParent();
        BackgroundChanged();
    }
    return QWidget::event(e);
}

bool CPictileCtrl::eventFilter(QObject* watched, QEvent* e) {
    // What the container paints behind the control changes with its palette
    // and style; a container that paints other pictures calls
    // BackgroundChanged() itself.
    if (watched == watchedParent_ &&
        (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange || e->type() == QEvent::Resize))
        BackgroundChanged();
    return QWidget::eventFilter(watched, e);
}

void CPictileCtrl::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) BackgroundChanged();
    if (e->type() == QEvent::EnabledChange) RecordEnabled(isEnabled());
    QWidget::changeEvent(e);
}

void CPictileCtrl::resizeEvent(QResizeEvent* e) {
    RecordExtent(width(), height());
    QWidget::resizeEvent(e);
}

void CPictileCtrl::paintEvent(QPaintEvent*) {
    watchParent();
    const QRect client = clientRect();
    QImage dc(client.size(), QImage::Format_ARGB32_Premultiplied);
    dc.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    dc.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    dc.fill(Qt::transparent);
    const QPoint origin = geometry().topLeft() + client.topLeft();
    DrawTo(dc, dc.rect(), [this, origin](const QRect& r) {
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
    const int b = BorderWidth();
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
    if (e->buttons() & Qt::LeftButton) k |= host::mk::LButton;
    if (e->buttons() & Qt::RightButton) k |= host::mk::RButton;
    if (e->buttons() & Qt::MiddleButton) k |= host::mk::MButton;
    if (e->modifiers() & Qt::ShiftModifier) k |= host::mk::Shift;
    if (e->modifiers() & Qt::ControlModifier) k |= host::mk::Control;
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
    if (const int id = site_->timerIdFor(e->timerId())) {
        TimerTick(id);
        return;
    }
    QWidget::timerEvent(e);
}
