// setup: the install launcher on the installation medium.
#include "form1.h"
#include "host/version.h"
#include "shell.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Before the application object: no display is needed to ask.
    if (host::PrintVersionIfAsked(argc, argv, "vantor-setup")) return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("setup"));
    launcher::DesktopShell shell;
    launcher::Form1 form(shell, QCoreApplication::applicationDirPath());
    form.show();
    return app.exec();
}
