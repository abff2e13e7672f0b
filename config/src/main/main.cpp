// VantorConfig: the configurator of the Vantor device.
#include "appstyle.h"
#include "demo.h"
#include "firstpaint.h"
#include "form1.h"
#include "host/version.h"
#include "journal.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Before the application object: no display is needed to ask.
    if (host::PrintVersionIfAsked(argc, argv, "VantorConfig")) return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VantorConfig"));
    QApplication::setApplicationVersion(QString::fromLatin1(host::Version()));
    // Ties the windows to the installed menu entry (its icon on Wayland).
    QApplication::setDesktopFileName(QStringLiteral("com.vantor.VantorConfig"));
    vcfg::AppStyle::Install();

    // Every setting written to a device goes to the change journal.
    vcfg::journal::Enable(vcfg::journal::DefaultPath());

    const bool demo = vcfg::demo::Enabled();
    if (demo) vcfg::demo::Prepare();

    vcfg::Form1 window;
    vcfg::firstpaint::InstallFromEnvironment(window);
    window.show();
    if (demo) vcfg::demo::Start(window);
    return app.exec();
}
