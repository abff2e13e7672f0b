/*
 * Asks for a channel number until the answer is numeric and at most two characters long, is empty,
 * or comes after the attempts have run out.
 */
#include "configcore/channelprompt.h"

#include "configcore/numeric.h"

namespace vcfg {

std::optional<QString> AskChannelNumber(Prompts& prompts, const ChannelQuestion& q) {
    const QString defaultAnswer = QStringLiteral("1");
    QString answer = prompts.input(q.first, q.caption, defaultAnswer).value_or(QString());
    if (answer.isEmpty()) return std::nullopt;
    int attempts = 1;
    while (!IsNumeric(answer) || answer.size() > 2) {
        answer = prompts.input(q.again, q.caption, defaultAnswer).value_or(QString());
        if (answer.isEmpty()) return std::nullopt;
        ++attempts;
        // With lastAttempt 3, a fourth answer ends the question with the warning, whatever it
        // holds.
        if (attempts > q.lastAttempt) {
            prompts.warning(QStringLiteral("User Entered an Invalid response."), q.invalidCaption);
            return std::nullopt;
        }
    }
    return answer;
}

} // namespace vcfg
