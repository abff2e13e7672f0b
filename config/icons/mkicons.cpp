// Writes the tile pictures of the output types into a folder:
//   vantor-mkicons <folder>
// Each file holds the picture at 16, 24, 32, 48 and 64 pixels.
#include "outputicons.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantor-mkicons <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "vantor-mkicons: cannot create %s\n", argv[1]);
        return 1;
    }
    using vcfg::icons::Kind;
    for (Kind k : {Kind::Squarewave, Kind::Sinewave, Kind::NumericDisplay}) {
        QList<QImage> sizes;
        for (int s : {16, 24, 32, 48, 64}) sizes << vcfg::icons::Draw(k, s);
        const QByteArray ico = vcfg::icons::IcoFile(sizes);
        QSaveFile f(dir.filePath(QString::fromLatin1(vcfg::icons::FileName(k))));
        if (ico.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(ico) != ico.size() || !f.commit()) {
            std::fprintf(stderr, "vantor-mkicons: cannot write %s\n", vcfg::icons::FileName(k));
            return 1;
        }
    }
    return 0;
}
