/*
 * Shows prompts through Qt or answers them from a script, behind one process-wide pointer.
 * prompter() returns the installed object, or a Qt one when the pointer is null. A
 * ScriptedPrompter installs itself on construction; each of its prompts is recorded first, then
 * the whileShown hook runs, and after that the answer is taken from the matching queue or a fixed
 * default.
 */
#include "prompt/prompt.h"

#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>

namespace prompt {

namespace {
Prompter* g_installed = nullptr;

// Room a title bar takes beside its caption: the window icon and the buttons.
constexpr int kTitleBarExtra = 140;

// A box sized by a short text would be narrower than its caption, which the
// title bar then cuts: make it at least as wide as the caption needs.
void FitCaption(QMessageBox& box, const QString& caption) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // Without a grid layout the box simply keeps its own width.
    if (!grid) return;
    const int wanted =
        QFontMetrics(QFontDatabase::systemFont(QFontDatabase::TitleFont)).horizontalAdvance(caption) + kTitleBarExtra;
    // An invisible row of height 0 below the last one, spanning all columns, forces the width: a
    // caption 200 pixels wide asks for 340.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}
} // namespace

Prompter& prompter() {
    // Built on the first call, even if another prompter is installed by then.
    static QtPrompter qt;
    return g_installed ? *g_installed : qt;
}

void setPrompter(Prompter* p) { g_installed = p; }

Answer QtPrompter::message(QWidget* parent, const QString& text, const QString& caption, Icon icon, Buttons buttons) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::YesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case Buttons::YesNoDefaultNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        break;
    }
    FitCaption(box, caption);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    // OK arrives here as well as any unexpected result. A box that has no OK button but Yes and No
    // must not report Ok, so it falls back to No.
    default: return buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultNo ? Answer::No : Answer::Ok;
    }
}

std::optional<QString> QtPrompter::input(QWidget* parent, const QString& text, const QString& caption,
                                         const QString& defaultText) {
    bool ok = false;
    QString s = QInputDialog::getText(parent, caption, text, QLineEdit::Normal, defaultText, &ok);
    // The flag tells a cancelled box from an accepted empty text, which is returned as an empty
    // string.
    if (!ok) return std::nullopt;
    return s;
}

int QtPrompter::exec(QDialog& dialog) { return dialog.exec(); }

ScriptedPrompter::ScriptedPrompter() { setPrompter(this); }

ScriptedPrompter::~ScriptedPrompter() {
    // A prompter installed later stays in place when this one goes. Nothing is stacked: removing
    // the installed one leads to the Qt prompter, not to an earlier scripted one.
    if (g_installed == this) setPrompter(nullptr);
}

QStringList ScriptedPrompter::texts() const {
    QStringList l;
    for (const auto& s : shown) l << s.text;
    return l;
}

Answer ScriptedPrompter::message(QWidget*, const QString& text, const QString& caption, Icon icon, Buttons buttons) {
    shown.append({Shown::Message, caption, text, icon, buttons, {}, {}});
    // Runs before the queue is looked at, so an answer queued by the hook already serves this
    // prompt.
    if (whileShown) whileShown();
    if (!answers_.empty()) {
        // Returned as queued, without checking that the box offers such a button.
        Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    if (buttons == Buttons::YesNoDefaultNo) return Answer::No;
    return (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel) ? Answer::Yes : Answer::Ok;
}

std::optional<QString> ScriptedPrompter::input(QWidget*, const QString& text, const QString& caption, const QString&) {
    shown.append({Shown::Input, caption, text, Icon::None, Buttons::OkCancel, {}, {}});
    if (whileShown) whileShown();
    if (inputs_.empty()) return std::nullopt;
    const ScriptedInput a = inputs_.front();
    inputs_.pop_front();
    if (a.cancelled) return std::nullopt;
    return a.text;
}

int ScriptedPrompter::exec(QDialog& dialog) {
    Shown s{Shown::Dialog, dialog.windowTitle(), {}, Icon::None, Buttons::Ok, dialog.objectName(), {}};
    // The search goes through nested widgets too, not just direct children.
    for (QLabel* l : dialog.findChildren<QLabel*>()) s.labels << l->text();
    s.text = s.labels.join('\n');
    shown.append(s);
    if (whileShown) whileShown();
    if (!dialogs_.empty()) {
        // Taken off the queue before it runs, so a dialog opened from inside f gets the next
        // entry.
        auto f = std::move(dialogs_.front());
        dialogs_.pop_front();
        return f(dialog);
    }
    return QDialog::Accepted;
}

} // namespace prompt
