// The site of a Pictile placed directly on a Qt form.
#include "widgetsite_p.h"

#include "buttonctl/dialogunits.h"
#include "buttonctl/pictilectrl.h"
#include "buttonctl/samples.h"

#include "prompt/prompt.h"

#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

void WidgetSite::ShowMessage(const std::u16string& text, const std::u16string& caption) {
    prompt::prompter().message(control_, QString::fromStdU16String(text), QString::fromStdU16String(caption),
                               prompt::Icon::None, prompt::Buttons::Ok);
}

// The dialog lives on the stack and owns the labels and button created with it as parent, so they
// go when this returns.
void WidgetSite::ShowAbout(const std::u16string& caption, const std::u16string& text) {
    // 260 × 55 dialog units: the icon, two lines and a default OK button.
    QDialog dialog(control_);
    dialog.setObjectName(QStringLiteral("AboutPictile"));
    dialog.setWindowTitle(QString::fromStdU16String(caption));
    dialog.setFont(pictile::dialogFont());
    const pictile::DialogUnits du(dialog.font());
    dialog.setFixedSize(du.x(260), du.y(55));
    auto* icon = new QLabel(&dialog);
    icon->setPixmap(QPixmap::fromImage(pictile::controlIcon()));
    icon->setGeometry(du.x(10), du.y(10), 32, 32);
    const QStringList lines = QString::fromStdU16String(text).split(QLatin1Char('\n'));
    // Lines past the second are dropped; a text without a line break gets one label, at 10 units
    // down.
    for (int i = 0; i < lines.size() && i < 2; ++i) {
        auto* label = new QLabel(lines[i], &dialog);
        label->setGeometry(du.rect(40, i == 0 ? 10 : 25, 170, 8));
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    ok->setGeometry(du.rect(221, 7, 32, 14));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    prompt::prompter().exec(dialog);
}

// Only queues a paint, so several calls before the event loop runs can merge into one; Refresh
// paints before it returns.
void WidgetSite::Invalidate() { control_->update(); }

void WidgetSite::Refresh() { control_->repaint(); }

std::optional<host::Rect> WidgetSite::RectInContainer() {
    if (!control_->parentWidget()) return std::nullopt; // a window of its own: no container
    const QRect g = control_->geometry();
    // Right and bottom are exclusive: x 10 and width 100 give 110, where QRect::right() would give
    // 109.
    return host::Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

// Expects the same exclusive edges that RectInContainer reports, and refuses when there is no
// parent to be placed in.
bool WidgetSite::SetRectInContainer(const host::Rect& r) {
    if (!control_->parentWidget()) return false;
    control_->setGeometry(r.left, r.top, r.width(), r.height());
    return true;
}

bool WidgetSite::SetControlSize(int width, int height) {
    control_->resize(width, height);
    return true;
}

// Timer events go to the control carrying Qt's own timer id, not this one; timerIdFor maps them
// back.
int WidgetSite::SetTimer(int id, int periodMs) {
    timers_[id].start(periodMs, control_);
    return id;
}

// An id that was never set, or was already killed, is ignored.
void WidgetSite::KillTimer(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second.stop();
    timers_.erase(it);
}

int WidgetSite::timerIdFor(int qtTimerId) const {
    for (const auto& [id, timer] : timers_)
        if (timer.timerId() == qtTimerId) return id;
    // No entry has this Qt timer, for instance because KillTimer erased it.
    return 0;
}

std::optional<host::Point> WidgetSite::PointerPosition() {
    // Relative to the client area's corner: with that corner at (2, 2), widget point (12, 7)
    // becomes (10, 5). A pointer outside gives negative or oversized values.
    const QPoint p = control_->mapFromGlobal(QCursor::pos()) - control_->clientRect().topLeft();
    return host::Point{p.x(), p.y()};
}

bool WidgetSite::InPlaceActive() { return control_->parentWidget() != nullptr; }
