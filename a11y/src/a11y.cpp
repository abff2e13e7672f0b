/*
 * Gives controls what a screen reader and the keyboard need, and finds those that lack it.
 * SpokenName() is the one reading of a name: the combo box naming copies it, Unnamed() tests it.
 * Once Install() has put its filter on the application, a combo box that gets a Show event goes
 * through WatchCombo() to NameComboList(). What was named or watched is marked as a property on
 * the widget itself.
 */
#include "a11y/a11y.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFocusFrame>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

namespace a11y {

void Name(QWidget* w, const QString& name, const QString& description) {
    if (!w) return;
    w->setAccessibleName(name);
    if (!description.isEmpty()) w->setAccessibleDescription(description);
}

void ReadAsOne(QDialog* box, const QString& message) {
    if (!box) return;
    box->setAccessibleDescription(message);
    // A button must already be the default when this runs; one made so later gets no message.
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->isDefault()) b->setAccessibleDescription(message);
}

namespace {
// Follows one widget's focus with a QFocusFrame of its own.
class FocusShower : public QObject {
public:
    explicit FocusShower(QWidget* w) : QObject(w), frame_(new QFocusFrame(w->parentWidget() ? w->parentWidget() : w)) {
        frame_->hide();
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusIn && frame_) frame_->setWidget(static_cast<QWidget*>(o));
        if (e->type() == QEvent::FocusOut && frame_) frame_->setWidget(nullptr);
        return false;
    }

private:
    // The frame belongs to w's parent, the shower to w, so the frame may be deleted first; the
    // pointer is then null and eventFilter() leaves it alone.
    QPointer<QFocusFrame> frame_;
};
} // namespace

void ShowFocus(QWidget* w) {
    if (w) new FocusShower(w);
}

QString SpokenName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a) return {};
    // "&Connect" is read "Connect"; "&&" stays one ampersand.
    static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
    // "Save && E&xit" becomes "Save & Exit": each match drops its first ampersand and keeps the
    // character after it.
    return a->text(QAccessible::Name).replace(mnemonic, QStringLiteral("\\1")).trimmed();
}

namespace {
// A widget that hands its focus to another (a spin box to its text box) is
// met through that one.
bool OwnWidget(QWidget* window, QWidget* w) {
    // isVisibleTo() asks whether w would show once window does, so a window can be checked before
    // it is opened.
    return w->window() == window && w->isVisibleTo(window) && !w->focusProxy();
}
} // namespace

namespace {
void NameComboList(QComboBox* box) {
    // a11yNamed marks a name given here: it follows the box's name on later calls, while a name
    // the program set is kept.
    if (QAbstractItemView* v = box->view(); v && (v->accessibleName().isEmpty() || v->property("a11yNamed").toBool())) {
        v->setAccessibleName(SpokenName(box));
        v->setProperty("a11yNamed", true);
    }
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).trimmed().isEmpty() && !box->itemData(i, Qt::AccessibleTextRole).isValid())
            box->setItemData(i, QStringLiteral("blank"), Qt::AccessibleTextRole);
}

void WatchCombo(QComboBox* box) {
    NameComboList(box);
    // Names are refreshed at each show, but the signals are connected once; without the mark every
    // show would add another pair.
    if (box->property("a11yWatched").toBool()) return;
    box->setProperty("a11yWatched", true);
    QAbstractItemModel* m = box->model();
    QObject::connect(m, &QAbstractItemModel::rowsInserted, box, [box] { NameComboList(box); });
    QObject::connect(m, &QAbstractItemModel::modelReset, box, [box] { NameComboList(box); });
}

class WindowWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        // Each box as it is shown, also one added to a window already open.
        if (e->type() == QEvent::Show)
            if (auto* box = qobject_cast<QComboBox*>(o)) WatchCombo(box);
        return false;
    }
};
} // namespace

void Install() {
    static WindowWatcher* watcher = nullptr;
    if (watcher || !qApp) return;
    watcher = new WindowWatcher(qApp);
    qApp->installEventFilter(watcher);
}

QList<QWidget*> Unnamed(QWidget* window) {
    QList<QWidget*> found;
    QList<QWidget*> all = window->findChildren<QWidget*>();
    all.prepend(window);
    for (QWidget* w : all)
        if (w != window && OwnWidget(window, w) && w->focusPolicy() != Qt::NoFocus) {
            // One combo box can add two entries, itself and its popup list, which the walk alone
            // misses because it lives in a window of its own.
            if (SpokenName(w).isEmpty()) found << w;
            // A drop-down list's popup list is met when it opens.
            if (auto* box = qobject_cast<QComboBox*>(w); box && box->view() && SpokenName(box->view()).isEmpty())
                found << box->view();
        }
    return found;
}

QList<QWidget*> TabStops(QWidget* window) {
    QList<QWidget*> stops;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (OwnWidget(window, w) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) stops << w;
    return stops;
}

} // namespace a11y
