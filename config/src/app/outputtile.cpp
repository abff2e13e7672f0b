#include "outputtile.h"

#include "a11y/a11y.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace vcfg {

namespace {

// A pressable button to assistive technology. The press is queued: the
// editor is modal, and the caller (an AT-SPI client over D-Bus) gets its
// answer before the editor's loop starts.
class TileAccessible : public QAccessibleWidget {
public:
    explicit TileAccessible(OutputTile* t) : QAccessibleWidget(t, QAccessible::Button) {}
    OutputTile* tile() const { return static_cast<OutputTile*>(widget()); }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction()) return;
        QPointer<OutputTile> t = tile();
        QTimer::singleShot(0, t, [t] {
            if (t) t->open();
        });
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        return name == pressAction() ? QStringList{QStringLiteral("Return")} : QStringList{};
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = s.disabled || !tile()->openable();
        return s;
    }
};

QAccessibleInterface* TileFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vcfg::OutputTile") && object && object->isWidgetType())
        return new TileAccessible(static_cast<OutputTile*>(object));
    return nullptr;
}

} // namespace

OutputTile::OutputTile(int index, QWidget* parent) : QFrame(parent), index_(index) {
    InstallAccessible();
    setObjectName(QStringLiteral("Tile%1").arg(index + 1));
    setFocusPolicy(Qt::StrongFocus);
    describe({}, {}, {}, {});
}

void OutputTile::InstallAccessible() {
    static const bool once = [] {
        QAccessible::installFactory(&TileFactory);
        return true;
    }();
    (void)once;
}

void OutputTile::open() {
    if (openable_ && isEnabled()) emit activated(index_);
}

void OutputTile::describe(const QString& name, const QString& value, const QString& comment, const QString& state) {
    const QString number = QStringLiteral("Output %1").arg(index_ + 1);
    const QString spoken = name.trimmed().isEmpty() ? number : number + QStringLiteral(": ") + name.trimmed();
    QStringList parts;
    if (!value.trimmed().isEmpty()) parts << QStringLiteral("value %1").arg(value.trimmed());
    if (!comment.trimmed().isEmpty()) parts << comment.trimmed();
    if (!state.isEmpty()) parts << state;
    const QString description = parts.join(QStringLiteral(", "));
    // Each change is announced: only real ones are made.
    if (accessibleName() != spoken) setAccessibleName(spoken);
    if (accessibleDescription() != description) setAccessibleDescription(description);
}

void OutputTile::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Left: emit moveWanted(index_, -1, 0); return;
    case Qt::Key_Right: emit moveWanted(index_, 1, 0); return;
    case Qt::Key_Up: emit moveWanted(index_, 0, -1); return;
    case Qt::Key_Down: emit moveWanted(index_, 0, 1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: open(); return;
    default: QFrame::keyPressEvent(e);
    }
}

void OutputTile::mouseReleaseEvent(QMouseEvent* e) {
    QFrame::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) open();
}

void OutputTile::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    // In high contrast the tile's edge is a line in the text colour (the
    // style's shades vanish on white or black); the focus is a frame as
    // wide as to be seen from a step away.
    if (!hasFocus() && !a11y::HighContrast()) return;
    QPainter p(this);
    const int w = hasFocus() ? a11y::TraceWidth(2) + 1 : 1;
    p.setPen(QPen(palette().color(QPalette::WindowText), w));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
}

void OutputTile::focusInEvent(QFocusEvent* e) {
    QFrame::focusInEvent(e);
    update();
    emit focused(index_);
}

void OutputTile::focusOutEvent(QFocusEvent* e) {
    QFrame::focusOutEvent(e);
    update();
}

} // namespace vcfg
