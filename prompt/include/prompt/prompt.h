#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace prompt {

enum class Icon { None, Information, Warning, Critical, Question };
// YesNoDefaultNo: Yes and No with No the default (Enter, and an empty
// script, answer No), for a question whose safe answer is No.
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, YesNoDefaultNo };
enum class Answer { Ok, Cancel, Yes, No };

// Every modal interaction of the programs — message boxes, input boxes and
// their own modal dialogs — goes through one Prompter, so each path can be
// driven headless: the Qt implementation shows real dialogs, the scripted one
// records what was shown and answers from a queue.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual Answer message(QWidget* parent, const QString& text, const QString& caption, Icon icon = Icon::None,
                           Buttons buttons = Buttons::Ok) = 0;
    // An input box; nullopt when the user cancels.
    virtual std::optional<QString> input(QWidget* parent, const QString& text, const QString& caption,
                                         const QString& defaultText = {}) = 0;
    // Runs a prepared dialog modally; returns its QDialog result code.
    virtual int exec(QDialog& dialog) = 0;
};

// The process's prompter: a QtPrompter unless one was installed.
Prompter& prompter();
// Installs p (not owned); nullptr goes back to the Qt one.
void setPrompter(Prompter* p);

class QtPrompter : public Prompter {
public:
    Answer message(QWidget* parent, const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
    std::optional<QString> input(QWidget* parent, const QString& text, const QString& caption,
                                 const QString& defaultText) override;
    int exec(QDialog& dialog) override;
};

// Records every prompt and answers from queues. With an empty queue a
// message is answered with its default button (OK or Yes; No for
// YesNoDefaultNo), an input box is cancelled and a dialog is accepted as it
// stands.
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        enum Kind { Message, Input, Dialog } kind = Message;
        QString caption;
        QString text;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        QString objectName; // dialogs: the dialog's object name
        QStringList labels; // dialogs: the texts of its labels, in child order
    };

    ScriptedPrompter();           // installs itself
    ~ScriptedPrompter() override; // restores the Qt prompter

    void answer(Answer a) { answers_.push_back(a); }
    void answerInput(std::optional<QString> text) { inputs_.push_back({!text.has_value(), text.value_or(QString())}); }
    // The function fills the dialog as a user would and returns its result code.
    void answerDialog(std::function<int(QDialog&)> f) { dialogs_.push_back(std::move(f)); }

    QList<Shown> shown;
    QStringList texts() const; // the text of every prompt, in order
    // Runs while each prompt is "open", after it was recorded: what a real
    // box's event loop would let happen meanwhile (timers, device events).
    std::function<void()> whileShown;
    void clear() { shown.clear(); }

    Answer message(QWidget* parent, const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
    std::optional<QString> input(QWidget* parent, const QString& text, const QString& caption,
                                 const QString& defaultText) override;
    int exec(QDialog& dialog) override;

private:
    std::deque<Answer> answers_;
    struct ScriptedInput {
        bool cancelled;
        QString text;
    };
    std::deque<ScriptedInput> inputs_;
    std::deque<std::function<int(QDialog&)>> dialogs_;
};

} // namespace prompt
