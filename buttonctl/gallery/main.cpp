// pictile-gallery: renders every state × ButtonType × Transparent look of a
// picture button into one labelled PNG sheet, for people to look at.
//   pictile-gallery OUT.png [--picture FILE.bmp] [--scale N]
#include "buttonctl/pictilectrl.h"
#include "buttonctl/picturefile.h"
#include "buttonctl/samples.h"
#include "host/version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPainter>

#include <cstdio>

namespace {

// A count of pixels, 262,144, not a limit on each side.
constexpr qint64 kMaxPicturePixels = 512 * 512;

// The container's pattern, so that transparency shows.
QImage pattern(QSize size, QPoint origin) {
    QImage im(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Shifting by 3 makes squares of 8 pixels, and an odd sum of column and row is dark.
            // Origin is the cell's place on the sheet, so the squares line up from cell to cell:
            // the first cell, at (158, 32), starts with 19 + 4 = 23, dark.
            const bool dark = (((origin.x() + x) >> 3) + ((origin.y() + y) >> 3)) & 1;
            im.setPixel(x, y, dark ? qRgb(0xB8, 0xC8, 0xB8) : qRgb(0xE8, 0xF0, 0xE8));
        }
    return im;
}

} // namespace

int main(int argc, char** argv) {
    // Answered before QApplication exists, so asking for the version needs no display.
    if (host::PrintVersionIfAsked(argc, argv, "pictile-gallery")) return 0;
    // Must come before QApplication, which loads its platform plugin when constructed. A platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription("Renders every look of a Pictile button into one PNG sheet.");
    cli.addHelpOption();
    cli.addPositionalArgument("out", "The PNG file to write.");
    cli.addOption({"picture", "The up picture (a bitmap; magenta is transparent).", "file"});
    cli.addOption({"scale", "Magnification of the sheet (default 2).", "n", "2"});
    cli.process(app);
    // showHelp exits with status 2, so the code below can rely on there being exactly one output
    // path.
    if (cli.positionalArguments().size() != 1) cli.showHelp(2);

    QImage picture = pictile::samplePicture(56);
    if (cli.isSet("picture")) {
        // The sheet draws the picture 56 times, each look made anew: a button's
        // picture, of at most 512 x 512 pixels.
        const pictile::PictureFile file = pictile::ReadPictureFile(cli.value("picture"), kMaxPicturePixels);
        if (!file.ok()) {
            std::fprintf(stderr, "pictile-gallery: %s\n", qPrintable(file.error));
            return 1;
        }
        picture = file.image;
    }
    // toInt gives 0 for text that is not a number, so that, zero and negative values all end up as
    // 1.
    const int scale = std::max(1, cli.value("scale").toInt());

    using pictile::ButtonState;
    // Same order as stateNames, since one index picks both the state and its column heading; the 7
    // in the sheet width and the loops is their length.
    const ButtonState states[] = {ButtonState::Up,       ButtonState::Down,    ButtonState::Highlighted,
                                  ButtonState::Disabled, ButtonState::Checked, ButtonState::DownOutside,
                                  ButtonState::Hidden};
    const char* stateNames[] = {"0 up", "1 down", "2 highlight", "3 disabled", "4 checked", "5 down (out)", "6 hidden"};
    // For a 56 × 56 picture the cell is 80 × 82 and the sheet 150 + 7 · 88 + 8 = 774 wide and 24 +
    // 8 · 90 + 8 + 48 = 800 high. The 8 rows are four button types, each with Transparent on and
    // off.
    const QSize cell(picture.width() + 24, picture.height() + 26);
    const int labelWidth = 150, header = 24, gap = 8, footer = 48;
    QImage sheet(labelWidth + 7 * (cell.width() + gap) + gap, header + 8 * (cell.height() + gap) + gap + footer,
                 QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont labelFont = painter.font();
    labelFont.setPixelSize(11);
    painter.setFont(labelFont);
    for (int s = 0; s < 7; ++s)
        painter.drawText(QRect(labelWidth + gap + s * (cell.width() + gap), 4, cell.width() + gap, header - 4),
                         Qt::AlignLeft | Qt::AlignVCenter, stateNames[s]);

    int row = 0;
    for (int type = 0; type <= 3; ++type) {
        for (bool transparent : {true, false}) {
            const int y = header + gap + row * (cell.height() + gap);
            painter.drawText(QRect(4, y, labelWidth - 8, cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("ButtonType %1\nTransparent %2").arg(type).arg(transparent ? "on" : "off"));
            for (int s = 0; s < 7; ++s) {
                // A new control for each cell, so no state or layout carries over from the look
                // before.
                CPictileCtrl control;
                control.resize(cell);
                control.setPictureUp(QPixmap::fromImage(picture));
                // Sized again once the picture is in, so that the control fills the cell whatever
                // taking the picture did to its size.
                control.resize(cell);
                // The colour choice below tests the type first, so ButtonType 1 has the same grey
                // in both of its rows.
                control.SetButtonType(pictile::ButtonType(type));
                control.SetTransparent(transparent);
                // Transparent buttons keep the default magenta BackColor (the
                // container shows through); the others and the plain push
                // button get a colour of their own.
                control.setBackColor(type == 1     ? QColor(0xD4, 0xD0, 0xC8)
                                     : transparent ? QColor(255, 0, 255)
                                                   : QColor(255, 255, 224));
                control.setText(QStringLiteral("Play"));
                const QPoint at(labelWidth + gap + s * (cell.width() + gap), y);
                QImage device = pattern(cell, at);
                control.DrawTo(device, device.rect()); // lays out the caption and the hit rectangle
                control.SetState(states[s]);
                // Starts from a fresh pattern, because the first drawing would otherwise show
                // through wherever this state leaves the container visible.
                device = pattern(cell, at);
                control.DrawTo(device, device.rect());
                painter.drawImage(at, device);
                painter.setPen(QColor(0xC0, 0xC0, 0xC0));
                // drawRect reaches one pixel beyond the rectangle's width and height, so moving
                // only the top left corner out by one puts the line just outside the cell on all
                // four sides, within the gap.
                painter.drawRect(QRect(at, cell).adjusted(-1, -1, 0, 0));
                // Back to black for the next row's label and the footer.
                painter.setPen(Qt::black);
            }
            ++row;
        }
    }
    painter.drawText(
        QRect(4, sheet.height() - footer, sheet.width() - 8, footer),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
        QStringLiteral("Only the up picture is given. Transparent buttons make the other states' looks up; "
                       "opaque ones show BackColor where a state has no picture of its own.\n"
                       "The checkerboard is the container behind the control; magenta in the picture is "
                       "transparent."));
    painter.end();
    // Fast scaling repeats whole pixels, so edges stay sharp; the 774 × 800 sheet becomes 1548 ×
    // 1600 at the default scale.
    const QImage out = sheet.scaled(sheet.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!out.save(cli.positionalArguments().first(), "PNG")) {
        std::fprintf(stderr, "pictile-gallery: cannot write %s\n", qPrintable(cli.positionalArguments().first()));
        return 1;
    }
    return 0;
}
