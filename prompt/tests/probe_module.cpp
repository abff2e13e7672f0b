// Shows one message through the process's prompter and hands back the answer.
#include "prompt/prompt.h"

extern "C" __attribute__((visibility("default"))) int vantor_prompt_probe() {
    return static_cast<int>(prompt::prompter().message(nullptr, QStringLiteral("from the module"),
                                                       QStringLiteral("Probe"), prompt::Icon::None,
                                                       prompt::Buttons::YesNo));
}
