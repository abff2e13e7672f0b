#pragma once
// Asking the user for an output number: the modal questions go through the
// window that owns the dialogue (and from there through the program's prompt
// interface); the rules of the dialogue live here once.
#include <QString>

#include <optional>

namespace vcfg {

// The modal boxes a dialogue of the core shows.
class Prompts {
public:
    virtual ~Prompts() = default;
    // An input box with a default answer; nullopt when the user cancels.
    virtual std::optional<QString> input(const QString& text, const QString& caption, const QString& defaultText) = 0;
    // A message box with the warning icon and an OK button.
    virtual void warning(const QString& text, const QString& caption) = 0;
};

struct ChannelQuestion {
    QString first;          // the text of the first box
    QString again;          // the text of every later box
    QString caption;        // of every box
    int lastAttempt;        // the answer of this box (1 is the first) is the last one read
    QString invalidCaption; // of the message after the last attempt
};

// Asks, with default answer "1", until the answer reads as a number in the
// user's locale and has at most two characters. An empty or cancelled answer
// ends the dialogue (nullopt). After the box numbered lastAttempt + 1 has been
// answered, whatever its answer, "User Entered an Invalid response." is shown
// under invalidCaption and the dialogue ends (nullopt). Otherwise the
// accepted answer, as typed.
std::optional<QString> AskChannelNumber(Prompts& prompts, const ChannelQuestion& question);

} // namespace vcfg
