/*
 * Hands the core's questions and warnings, together with the window, to the prompter current at
 * each call, and puts a journal that cannot be written to the user as a yes-or-no choice.
 */
#include "windowprompts.h"

#include "configcore/appinfo.h"
#include "configcore/journal.h"

#include "prompt/prompt.h"

namespace vcfg {

std::optional<QString> WindowPrompts::input(const QString& text, const QString& caption, const QString& defaultText) {
    return prompt::prompter().input(window_, text, caption, defaultText);
}

void WindowPrompts::warning(const QString& text, const QString& caption) {
    prompt::prompter().message(window_, text, caption, prompt::Icon::Warning, prompt::Buttons::Ok);
}

bool JournalAllowsWrite(QWidget* window) {
    if (!journal::Enabled()) return true;
    QString why;
    const QString path = journal::Path();
    if (journal::CheckWritable(path, &why)) return true;
    QString text = journal::NotWritableText(path, why);
    // The reason opens the box as a sentence, hence the capital; text must not be empty here.
    text[0] = text[0].toUpper();
    // Any answer but Yes returns false, so the caller must then drop the write.
    return prompt::prompter().message(window, text + QStringLiteral(".\n\nWrite without recording?"), appinfo::Title(),
                                      prompt::Icon::Warning, prompt::Buttons::YesNoDefaultNo) == prompt::Answer::Yes;
}

} // namespace vcfg
