#pragma once
// The core's dialogues shown by a window: its boxes go through the program's
// prompt interface, centred on the window.
#include "configcore/channelprompt.h"

class QWidget;

namespace vcfg {

class WindowPrompts : public Prompts {
public:
    explicit WindowPrompts(QWidget* window) : window_(window) {}
    std::optional<QString> input(const QString& text, const QString& caption, const QString& defaultText) override;
    void warning(const QString& text, const QString& caption) override;

private:
    QWidget* window_;
};

// Before a write to the device: true when the change journal can take its
// lines (or is off), or when the user, told why it cannot, chooses to write
// without recording; the question's default is No.
bool JournalAllowsWrite(QWidget* window);

} // namespace vcfg
