// Draws the launcher's pictures at build time: the window background, the
// logo shown in Picture1, the window icon and the picture on Command1.
// Usage: make_artwork <output folder>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace {

const QColor kNavy(0x0a, 0x23, 0x42);
const QColor kBlue(0x1c, 0x4f, 0x86);
const QColor kCyan(0x5a, 0xd1, 0xe6);
const QColor kAmber(0xf2, 0xb1, 0x34);
const QColor kPanel(0xf4, 0xf6, 0xf9);
const QColor kRule(0xc9, 0xd3, 0xdf);
const QColor kGreen(0x2e, 0x9d, 0x5b);

// The window is 548 x 318 pixels at 96 dpi; pictures are drawn at twice that
// so they stay sharp when the window is scaled up.
constexpr double kScale = 2.0;

// Font sizes are whole pixels here, so 10.5 is rounded to 11, and the floor of 1 keeps the size
// one QFont accepts. Hinting is off so that glyphs are not snapped to a pixel grid, as text is
// drawn through a scaled painter.
QFont sans(double pixelSize, int weight = QFont::Normal, bool condensed = false) {
    QFont f(condensed ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("DejaVu Sans"));
    f.setPixelSize(qMax(1, int(std::lround(pixelSize))));
    f.setWeight(QFont::Weight(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The largest size up to `pixelSize` at which `text` fits `width`.
QFont fitted(QFont f, const QString& text, double width) {
    while (f.pixelSize() > 6 && QFontMetricsF(f).horizontalAdvance(text) > width) f.setPixelSize(f.pixelSize() - 1);
    // Stepping down ends at 6 pixels, so a text still too wide at that size is returned as it is
    // and will overrun the width.
    return f;
}

// Joins 401 points with straight lines. Half the height is the amplitude, and the sine is
// subtracted because y grows downwards, so the wave starts upwards from the middle of r.
QPainterPath sineWave(QRectF r, double cycles) {
    QPainterPath path;
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0;
        const QPointF p(r.left() + t * r.width(),
                        r.center().y() - r.height() / 2 * std::sin(t * cycles * 2 * std::numbers::pi));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    return path;
}

// Each pass adds one half period: a level stretch, then the edge to the other level unless the
// right side is reached. With a width of 360 and 7 cycles a half period is about 25.7 wide. The
// cycle count must be positive so that x moves right.
QPainterPath squareWave(QRectF r, double cycles) {
    QPainterPath path;
    const double period = r.width() / cycles;
    double x = r.left();
    bool high = true;
    path.moveTo(x, r.top());
    while (x < r.right()) {
        const double next = qMin(r.right(), x + period / 2);
        path.lineTo(next, high ? r.top() : r.bottom());
        if (next < r.right()) path.lineTo(next, high ? r.bottom() : r.top());
        high = !high;
        x = next;
    }
    return path;
}

// A pen whose colour fades out towards both ends of [left, right].
QPen fadingPen(QColor c, double width, double left, double right) {
    // The gradient lies in painter coordinates, so left and right must match the curve being
    // drawn: for 0 to 400 the colour is at full strength from x = 100 to 300. The alpha of c is
    // the peak.
    QLinearGradient g(left, 0, right, 0);
    QColor clear = c;
    clear.setAlpha(0);
    g.setColorAt(0, clear);
    g.setColorAt(0.25, c);
    g.setColorAt(0.75, c);
    g.setColorAt(1, clear);
    QPen pen(QBrush(g), width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The proportions derive from the width, so r should be square. The 1.2 floor on the line width
// equals 16 * 0.075, so it takes effect only for marks narrower than 16. The painter's pen and
// brush are left changed.
void drawMark(QPainter& p, QRectF r) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kBlue);
    g.setColorAt(1, kNavy);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * 0.22, r.width() * 0.22);
    const double s = r.width();
    const QRectF wave(r.left() + s * 0.16, r.top() + s * 0.26, s * 0.68, s * 0.34);
    QPen white(Qt::white, qMax(1.2, s * 0.075), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(white);
    p.setBrush(Qt::NoBrush);
    p.drawPath(sineWave(wave, 1.5));
    p.setPen(QPen(kAmber, qMax(1.2, s * 0.075), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + s * 0.2, r.top() + s * 0.76), QPointF(r.right() - s * 0.2, r.top() + s * 0.76));
}

QImage background() {
    const QSizeF logical(548, 318);
    // A new QImage holds undefined pixels and is not cleared here, so the opaque fills below have
    // to cover it all: 400 + 148 = 548 across, 240 + 78 = 318 down. The image itself is 1096 x
    // 636; after the scale call, coordinates are window pixels.
    QImage img((logical * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(kScale, kScale);

    // Left: the title area over a graticule with two signals.
    const QRectF hero(0, 0, 400, 240);
    QLinearGradient sky(hero.topLeft(), hero.bottomRight());
    sky.setColorAt(0, kNavy);
    sky.setColorAt(1, kBlue);
    p.fillRect(hero, sky);
    QRadialGradient glow(QPointF(330, 40), 220);
    glow.setColorAt(0, QColor(255, 255, 255, 40));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(hero, glow);
    p.setPen(QPen(QColor(255, 255, 255, 16), 0.5));
    // The strict comparison keeps lines off the far borders: x runs from 16 to 384 and y from 16
    // to 224.
    for (double x = 16; x < hero.right(); x += 16) p.drawLine(QPointF(x, 0), QPointF(x, hero.bottom()));
    for (double y = 16; y < hero.bottom(); y += 16) p.drawLine(QPointF(0, y), QPointF(hero.right(), y));

    p.setBrush(Qt::NoBrush);
    p.setPen(fadingPen(QColor(kCyan.red(), kCyan.green(), kCyan.blue(), 210), 2.2, 0, 400));
    p.drawPath(sineWave(QRectF(0, 150, 400, 56), 3.5));
    p.setPen(fadingPen(QColor(kAmber.red(), kAmber.green(), kAmber.blue(), 170), 1.6, 0, 400));
    p.drawPath(squareWave(QRectF(24, 164, 360, 28), 7));

    p.setPen(Qt::white);
    p.setFont(fitted(sans(34, QFont::Bold), QStringLiteral("VantorConfig"), 340));
    p.drawText(QPointF(28, 64), QStringLiteral("VantorConfig"));
    p.fillRect(QRectF(30, 76, 44, 3), kAmber);
    p.setPen(QColor(0xd6, 0xe4, 0xf2));
    p.setFont(sans(15));
    p.drawText(QPointF(29, 102), QStringLiteral("Install Options"));
    p.setPen(QColor(0x9f, 0xb9, 0xd6));
    p.setFont(sans(10.5));
    p.drawText(QPointF(30, 122), QStringLiteral("Version 2.0  \u00b7  Vantor bus interface configuration"));

    // Bottom left: a light strip that carries the two main buttons.
    const QRectF footer(0, 240, 400, 78);
    QLinearGradient strip(footer.topLeft(), footer.bottomLeft());
    strip.setColorAt(0, QColor(0xee, 0xf2, 0xf7));
    strip.setColorAt(1, QColor(0xe2, 0xe8, 0xf0));
    p.fillRect(footer, strip);
    p.fillRect(QRectF(0, 240, 400, 2), kAmber);

    // Right: the panel for the logo, the contact lines and the other buttons.
    p.fillRect(QRectF(400, 0, 148, 318), kPanel);
    p.fillRect(QRectF(400, 0, 1, 318), kRule);
    p.fillRect(QRectF(408, 77, 132, 1), kRule);
    p.fillRect(QRectF(408, 183, 132, 1), kRule);
    return img;
}

QImage logo() {
    const QSizeF logical(145, 73);
    QImage img((logical * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Opaque: the navy lettering must not land on a dark theme's window colour.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(kScale, kScale);
    drawMark(p, QRectF(9, 15, 42, 42));
    p.setPen(kNavy);
    // Both texts are fitted to 82 wide, so from x = 58 and 59 they end by 141 in a picture 145
    // wide.
    p.setFont(fitted(sans(24, QFont::Black), QStringLiteral("VANTOR"), 82));
    p.drawText(QPointF(58, 40), QStringLiteral("VANTOR"));
    p.setPen(QColor(0x4a, 0x60, 0x76));
    p.setFont(fitted(sans(9, QFont::Normal, true), QStringLiteral("Bus interface systems"), 82));
    p.drawText(QPointF(59, 54), QStringLiteral("Bus interface systems"));
    return img;
}

QImage icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // Needed because a new QImage is not cleared, and the rounded corners leave pixels the mark
    // does not touch.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Small icons use the full square; from 32 up there is a margin of 4 percent on each side,
    // 1.28 pixels at 32.
    const double inset = size >= 32 ? size * 0.04 : 0;
    drawMark(p, QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
    return img;
}

// An open tray with an arrow going into it: "install".
QImage installGlyph(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    QPainterPath tray;
    tray.moveTo(3, 14);
    tray.lineTo(3, 20.5);
    tray.lineTo(21, 20.5);
    tray.lineTo(21, 14);
    p.setPen(QPen(kNavy, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tray);
    QPainterPath arrow;
    arrow.moveTo(10, 2.5);
    arrow.lineTo(14, 2.5);
    arrow.lineTo(14, 9.5);
    arrow.lineTo(18, 9.5);
    arrow.lineTo(12, 16.5);
    arrow.lineTo(6, 9.5);
    arrow.lineTo(10, 9.5);
    arrow.closeSubpath();
    p.setPen(QPen(kGreen.darker(125), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kGreen);
    // Drawn after the tray so that it lies on top; its tip at y = 16.5 is below the tray's rim at
    // 14 and above its floor at 20.5.
    p.drawPath(arrow);
    return img;
}

} // namespace

int main(int argc, char* argv[]) {
    // Must exist before fonts are used. It also takes Qt's own options, such as -platform, out of
    // argc and argv, so the count below sees only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "make_artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    // Form1 loads these pictures from :/launcher/ by the same names, so a rename has to be made
    // there too.
    const std::pair<QString, std::function<QImage()>> pictures[] = {
        {QStringLiteral("background.png"), background},
        {QStringLiteral("picture1.png"), logo},
        {QStringLiteral("install.png"), [] { return installGlyph(48); }},
        {QStringLiteral("icon-16.png"), [] { return icon(16); }},
        {QStringLiteral("icon-32.png"), [] { return icon(32); }},
        {QStringLiteral("icon-48.png"), [] { return icon(48); }},
        {QStringLiteral("icon-256.png"), [] { return icon(256); }},
    };
    for (const auto& [name, draw] : pictures) {
        // The .png ending selects the format. The first failure stops the run with 1, and pictures
        // written before it stay in the folder.
        if (!draw().save(out.filePath(name))) {
            std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(out.filePath(name)));
            return 1;
        }
    }
    return 0;
}
