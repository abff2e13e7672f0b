// setup: the install launcher on the installation medium.
#include "form1.h"
#include "shell.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("setup"));
    launcher::DesktopShell shell;
    launcher::Form1 form(shell, QCoreApplication::applicationDirPath());
    form.show();
    return app.exec();
}
