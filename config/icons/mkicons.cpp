// Writes the configurator's pictures:
//   vantor-mkicons <folder>
//     the tile pictures of the output types, each file holding the picture
//     at 16 to 128 pixels (the tiles show 48, and 96 on a screen at 200 %);
//   vantor-mkicons --theme <folder> <name>
//     the application icon as an icon theme expects it:
//     <folder>/hicolor/<n>x<n>/apps/<name>.png and
//     <folder>/hicolor/scalable/apps/<name>.svg;
//   vantor-mkicons --source <file.cpp>
//     the pictures the main window shows as it starts (its icon, the tiles'
//     default picture at 100 % and 200 %) as C++ data for startpictures.h.
#include "outputicons.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cstdio>
#include <iterator>

namespace {

using vcfg::icons::Kind;

// Stops at the first picture that fails; those written before it stay in place.
bool WriteTilePictures(const QDir& dir) {
    for (Kind k : {Kind::Squarewave, Kind::Sinewave, Kind::NumericDisplay}) {
        QList<QImage> sizes;
        // Each size is drawn afresh instead of being scaled from a larger one, so small pictures
        // keep their sharp edges.
        for (int s : {16, 24, 32, 48, 64, 96, 128}) sizes << vcfg::icons::Draw(k, s);
        const QByteArray ico = vcfg::icons::IcoFile(sizes);
        QSaveFile f(dir.filePath(QString::fromLatin1(vcfg::icons::FileName(k))));
        // The tests run left to right: an empty icon stops before the file is opened, and a short
        // write stops before commit(). QSaveFile puts the data in a temporary file and replaces
        // the target only in commit(), so a failure leaves an earlier picture untouched.
        if (ico.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(ico) != ico.size() || !f.commit()) {
            std::fprintf(stderr, "vantor-mkicons: cannot write %s\n", vcfg::icons::FileName(k));
            return false;
        }
    }
    return true;
}

bool WriteThemeIcon(const QDir& dir, const QString& name) {
    for (int s : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // %1 stands twice and one arg() fills both: 48 gives hicolor/48x48/apps.
        const QString sub = QStringLiteral("hicolor/%1x%1/apps").arg(s);
        const QString path = dir.filePath(sub + QLatin1Char('/') + name + QStringLiteral(".png"));
        // mkpath also succeeds when the folder is already there, so the icons can be written again
        // over an earlier set.
        if (!QDir(dir).mkpath(sub) || !vcfg::icons::Draw(Kind::Application, s).save(path, "PNG")) {
            std::fprintf(stderr, "vantor-mkicons: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    // The scalable icon: the same drawing on a 256-unit canvas.
    constexpr int kCanvas = 256;
    const QString sub = QStringLiteral("hicolor/scalable/apps");
    const QString path = dir.filePath(sub + QLatin1Char('/') + name + QStringLiteral(".svg"));
    if (!QDir(dir).mkpath(sub)) {
        std::fprintf(stderr, "vantor-mkicons: cannot create %s\n", qPrintable(dir.filePath(sub)));
        return false;
    }
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(kCanvas, kCanvas));
    // The view box equals the size, so one unit of the drawing is one unit of the canvas. Size,
    // view box and title have to be set before the painter begins.
    svg.setViewBox(QRect(0, 0, kCanvas, kCanvas));
    svg.setTitle(QStringLiteral("VantorConfig"));
    svg.setDescription(QStringLiteral("Application icon of the Vantor configurator"));
    QPainter p;
    if (!p.begin(&svg)) {
        std::fprintf(stderr, "vantor-mkicons: cannot write %s\n", qPrintable(path));
        return false;
    }
    vcfg::icons::Paint(p, Kind::Application, kCanvas);
    // The SVG text is completed when painting ends, so the result of end() is the result of the
    // whole function.
    return p.end();
}

// Each picture as 32-bit ARGB values, so the data reads the same on any byte order.
bool WriteStartPictures(const QString& path) {
    // kindName is pasted into the generated source after "Kind::" and into the array name, so it
    // must be spelled exactly like the enumerator.
    struct Entry {
        Kind kind;
        const char* kindName;
        int size;
    };
    const Entry entries[] = {
        {Kind::Application, "Application", 64}, {Kind::Default, "Default", 48}, {Kind::Default, "Default", 96}};
    QByteArray out = "// Made by vantor-mkicons --source: icons::Draw's pictures, drawn when the\n"
                     "// program was built.\n"
                     "#include \"startpictures.h\"\n\n"
                     "#include <cstdint>\n\n"
                     "namespace vcfg::icons::startpictures {\n\n";
    // The table rows are collected apart, because kDrawn names the arrays and must come after all
    // of them in the generated file.
    QByteArray table;
    for (const Entry& e : entries) {
        // Format_ARGB32 makes each pixel one QRgb (0xAARRGGBB, colours not multiplied by alpha).
        // The cast of the scan line below relies on it.
        const QImage image = vcfg::icons::Draw(e.kind, e.size).convertToFormat(QImage::Format_ARGB32);
        const QByteArray name = QByteArray("k") + e.kindName + QByteArray::number(e.size);
        out += "const std::uint32_t " + name + "[] = {";
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Eight values to a line, counted over the whole picture. Widths of 48, 64 and 96
                // divide by eight, so each pixel row starts on a new line.
                if ((y * image.width() + x) % 8 == 0) out += "\n   ";
                // Padded to eight digits: a fully transparent black pixel is 0 and becomes
                // 0x00000000, opaque black 0xff000000.
                out += " 0x" + QByteArray::number(line[x], 16).rightJustified(8, '0') + ",";
            }
        }
        out += "\n};\n";
        // For the second entry this gives {Kind::Default, 48, kDefault48}.
        table += "    {Kind::" + QByteArray(e.kindName) + ", " + QByteArray::number(e.size) + ", " + name + "},\n";
    }
    out += "\nconst Drawn kDrawn[] = {\n" + table +
           "};\nconst int kDrawnCount = " + QByteArray::number(int(std::size(entries))) +
           ";\n\n} // namespace vcfg::icons::startpictures\n";
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit()) {
        std::fprintf(stderr, "vantor-mkicons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Returns 2, so that a wrong command line can be told from a failed write, which gives 1.
int Usage() {
    std::fprintf(stderr, "usage: vantor-mkicons <folder>\n       vantor-mkicons --theme <folder> <name>\n"
                         "       vantor-mkicons --source <file.cpp>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // With exactly two arguments the result is 0 or 1 after one attempt to write; any other number
    // gives the usage text and 2.
    if (!args.isEmpty() && args[0] == QLatin1String("--source"))
        return args.size() == 2 && WriteStartPictures(args[1]) ? 0 : (args.size() == 2 ? 1 : Usage());
    const bool theme = !args.isEmpty() && args[0] == QLatin1String("--theme");
    if (theme ? args.size() != 3 : args.size() != 1) return Usage();
    const QString folder = theme ? args[1] : args[0];
    // Made up front because QSaveFile does not create missing folders.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "vantor-mkicons: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    const bool ok = theme ? WriteThemeIcon(QDir(folder), args[2]) : WriteTilePictures(QDir(folder));
    return ok ? 0 : 1;
}
