// The process has one prompter: a module loaded at run time (privately, as
// control modules are) shows its boxes through the prompter the program
// installed, not through a copy of its own.
#include "prompt/prompt.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

TEST(Prompter, ALoadedModuleShowsThroughTheProgramsPrompter) {
    prompt::ScriptedPrompter prompts;
    prompts.answer(prompt::Answer::No);
    void* module = dlopen(PROMPT_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto probe = reinterpret_cast<int (*)()>(dlsym(module, "vantor_prompt_probe"));
    ASSERT_NE(probe, nullptr) << dlerror();
    EXPECT_EQ(probe(), static_cast<int>(prompt::Answer::No)) << "answered from the program's queue";
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, "from the module");
    EXPECT_EQ(prompts.shown[0].caption, "Probe");
    dlclose(module);
}

TEST(Prompter, ScriptedPrompterInstallsAndRestores) {
    prompt::Prompter* before = &prompt::prompter();
    {
        prompt::ScriptedPrompter prompts;
        EXPECT_EQ(&prompt::prompter(), &prompts);
    }
    EXPECT_EQ(&prompt::prompter(), before) << "back to the Qt prompter";
    EXPECT_NE(dynamic_cast<prompt::QtPrompter*>(&prompt::prompter()), nullptr);
}

} // namespace
