// qt-bare-window: the baseline of config-idle-bench, a Qt window with nothing
// in it, the main window's size, measured the same way as the configurator
// (VANTOR_FIRST_PAINT, see firstpaint.h). It links Qt Widgets alone.
//   qt-bare-window --text   the same window with one line of text in it: any
//                           window with a caption loads the fonts, which the
//                           empty window never does.
#include "firstpaint.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(800, 600);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        auto* line = new QLabel(QStringLiteral("A line of text"), &window);
        line->move(10, 10);
    }
    vcfg::firstpaint::InstallFromEnvironment(window);
    window.show();
    return app.exec();
}
