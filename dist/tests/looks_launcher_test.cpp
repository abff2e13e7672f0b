// The install launcher's window in the look of the run (see looks.h).
#include "looks.h"

#include "form1.h"
#include "shell.h"

#include <gtest/gtest.h>

namespace {

struct IdleShell : launcher::Shell {
    int execute(const QString&, const QString&, const QString&) override { return launcher::Started; }
};

TEST(LauncherLooks, Window) {
    IdleShell shell;
    launcher::Form1 w(shell, QStringLiteral("/media/cdrom"));
    looks::Check(w, "launcher");
}

} // namespace
