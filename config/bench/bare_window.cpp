// qt-bare-window: the baseline of config-idle-bench, a Qt window with nothing
// in it, the main window's size, measured the same way as the configurator
// (VANTOR_FIRST_PAINT, see firstpaint.h). It links Qt Widgets alone.
#include "firstpaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(800, 600);
    vcfg::firstpaint::InstallFromEnvironment(window);
    window.show();
    return app.exec();
}
