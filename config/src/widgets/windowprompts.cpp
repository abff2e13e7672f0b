/*
 * Forwards input and warning requests to whatever prompt::prompter() returns at the moment of the
 * call, with window_ as the boxes' parent.
 */
#include "windowprompts.h"

#include "prompt/prompt.h"

namespace vcfg {

std::optional<QString> WindowPrompts::input(const QString& text, const QString& caption, const QString& defaultText) {
    return prompt::prompter().input(window_, text, caption, defaultText);
}

void WindowPrompts::warning(const QString& text, const QString& caption) {
    prompt::prompter().message(window_, text, caption, prompt::Icon::Warning, prompt::Buttons::Ok);
}

} // namespace vcfg
