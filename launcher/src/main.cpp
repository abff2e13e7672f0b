// setup: the install launcher on the installation medium.
#include "a11y/a11y.h"
#include "form1.h"
#include "host/version.h"
#include "shell.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Before the application object: no display is needed to ask.
    if (host::PrintVersionIfAsked(argc, argv, "vantor-setup")) return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("setup"));
    // The launcher has no menu: it follows the desktop's wish.
    a11y::SetHighContrast(a11y::DesktopAsksHighContrast());
    QObject::connect(&a11y::Notifier::instance(), &a11y::Notifier::desktopAsked, &a11y::SetHighContrast);
    a11y::WatchDesktop();
    launcher::DesktopShell shell;
    launcher::Form1 form(shell, QCoreApplication::applicationDirPath());
    form.show();
    return app.exec();
}
