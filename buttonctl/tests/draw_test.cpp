// Pictile's draw, checked with pixel probes at chosen points: background and
// transparency, the state's picture and made-up looks, the plain push
// button, palette displays, the caption and the rectangles a draw leaves.
#include "support.h"

#include "buttonctl/imaging.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;
using host::Color;

namespace {

constexpr QRgb kMagenta = 0xFFFF00FFu;
const QRgb kPicture = qRgb(30, 90, 200);
const QRgb kPlainBackground = qRgb(200, 200, 200);

// The container's pattern: 4-pixel squares in two colours.
QRgb patternAt(int x, int y) { return ((x / 4 + y / 4) & 1) ? qRgb(0x44, 0x55, 0x66) : qRgb(0x11, 0x22, 0x33); }

// origin is the place of the image's top-left pixel within the container, so the pattern of a
// moved control lines up with the old one: with origin (3, 0), pixel (2, 2) holds patternAt(5, 2).
QImage patterned(int w, int h, QPoint origin = {}) {
    QImage im(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im.setPixel(x, y, patternAt(origin.x() + x, origin.y() + y));
    return im;
}

QImage plain(int w, int h, QRgb c = kPlainBackground) {
    QImage im(w, h, QImage::Format_ARGB32);
    im.fill(c);
    return im;
}

// w × h on the key colour with an opaque block (10, 10)–(30, 20).
QImage blockPicture(int w = 40, int h = 30, QRgb colour = kPicture) {
    // The format has no alpha, so the key colour alone tells the control what is transparent. The
    // block does not scale with w and h, so they must be at least 30 and 20.
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(kMagenta);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 30; ++x) im.setPixel(x, y, colour);
    return im;
}

// A control with a recording site, no caption and, unless the image is null, an up picture. site
// is declared after c and so is destroyed first; the destructor therefore takes it off the control
// while both still exist. The caption is emptied because a new instance starts with "Label", which
// would put ink among the probes.
struct Button {
    CPictileCtrl c;
    RecordingSite site;
    explicit Button(const QImage& up = blockPicture()) {
        c.SetSite(&site);
        c.SetText(u"");
        if (!up.isNull()) c.SetPicture(CPictileCtrl::Up, bitmap(up));
    }
    ~Button() { c.SetSite(nullptr); }
    // The device comes by value and is painted on as a copy, so the caller's image stays as it was
    // and can be compared with the result.
    QImage draw(QImage device) {
        c.DrawTo(device, device.rect());
        return device;
    }
};

// Sets the alpha byte to FF, so that probes compare red, green and blue alone with the opaque
// colours qRgb makes.
QRgb at(const QImage& im, int x, int y) { return im.pixel(x, y) | 0xFF000000u; }

TEST(Draw, MagentaShowsTheContainersPattern) {
    Button b;
    b.c.SetDropShadow(false);
    // BackColor is left at its default, which lets the container show; the next test sets another,
    // and the key colour then shows that instead.
    const QImage out = b.draw(patterned(40, 30));
    EXPECT_EQ(at(out, 2, 2), patternAt(2, 2));
    EXPECT_EQ(at(out, 35, 25), patternAt(35, 25));
    EXPECT_EQ(at(out, 15, 15), kPicture);
    EXPECT_EQ(b.c.HitRect(), (host::Rect{10, 10, 30, 20})) << "the picture's visible area";
}

TEST(Draw, BackColorAndTransparentDecideWhatMagentaShows) {
    struct Row {
        const char* name;
        bool transparent;
        std::uint32_t backColor;
        QRgb magentaShows, besideShows;
    };
    // Colours are held with red in the lowest byte, so BackColor 0x00E0D0C0 shows as red C0, green
    // D0, blue E0.
    const Row rows[] = {
        {"transparent over white BackColor", true, 0x00FFFFFF, qRgb(255, 255, 255), qRgb(255, 255, 255)},
        {"opaque: magenta stays, BackColor beside the picture", false, 0x00E0D0C0, kMagenta, qRgb(0xC0, 0xD0, 0xE0)},
    };
    for (const auto& r : rows) {
        Button b(blockPicture(34, 24)); // smaller than the control below
        b.c.SetDropShadow(false);
        b.c.SetTransparent(r.transparent);
        b.c.SetBackColor(Color{r.backColor});
        const QImage out = b.draw(patterned(40, 30));
        // (2, 2) lies on the picture's key-colour margin and (37, 27) past its 34 by 24 pixels, so
        // the two probes tell the picture's transparent part from the area it does not cover.
        EXPECT_EQ(at(out, 2, 2), r.magentaShows) << r.name;
        EXPECT_EQ(at(out, 37, 27), r.besideShows) << r.name;
        EXPECT_EQ(at(out, 15, 15), kPicture) << r.name;
    }
    Button opaque;
    opaque.c.SetTransparent(false);
    opaque.draw(plain(40, 30));
    EXPECT_EQ(opaque.c.HitRect(), (host::Rect{0, 0, 40, 30})) << "an opaque picture button is hit everywhere";
}

TEST(Draw, StretchToFitOrTopLeftCorner) {
    QImage small(20, 15, QImage::Format_RGB32);
    small.fill(kPicture);
    // The picture is half the control's size each way. Unstretched it ends at (19, 14), so (25,
    // 20) and (39, 29) show the pattern; stretched it covers both.
    for (int stretch : {0, 1}) {
        Button b(small);
        b.c.SetDropShadow(false);
        b.c.SetStretchType(stretch);
        const QImage out = b.draw(patterned(40, 30));
        EXPECT_EQ(at(out, 0, 0), kPicture) << stretch;
        EXPECT_EQ(at(out, 39, 29), stretch ? kPicture : patternAt(39, 29)) << stretch;
        EXPECT_EQ(at(out, 19, 14), kPicture) << stretch;
        EXPECT_EQ(at(out, 25, 20), stretch ? kPicture : patternAt(25, 20)) << stretch;
    }
}

TEST(Draw, ADownPictureIsDrawnAsItIs) {
    Button b;
    const QRgb down = qRgb(250, 120, 0);
    b.c.SetPicture(CPictileCtrl::Down, bitmap(blockPicture(40, 30, down)));
    b.c.SetState(ButtonState::Down);
    const QImage out = b.draw(plain(40, 30));
    EXPECT_EQ(at(out, 10, 10), down) << "no offset";
    EXPECT_EQ(at(out, 29, 19), down);
    EXPECT_EQ(at(out, 30, 15), kPlainBackground) << "no shadow";
    EXPECT_EQ(at(out, 9, 9), kPlainBackground) << "no frame";
}

TEST(Draw, TheDropShadowLiesTwoPixelsRightAndDown) {
    for (bool shadow : {true, false}) {
        Button b;
        b.c.SetDropShadow(shadow);
        b.c.SetShadowColor(Color{0x00404040});
        const QImage out = b.draw(plain(40, 30));
        const QRgb expected = shadow ? qRgb(0x40, 0x40, 0x40) : kPlainBackground;
        // The block moved by two covers columns 12 to 31 and rows 12 to 21, so (30, 15) and (15,
        // 20) are among the first shadow pixels the picture leaves free. At column 31 the blur
        // already thins it, and (34, 24) is past its reach.
        EXPECT_EQ(at(out, 30, 15), expected) << "right of the picture, shadow " << shadow;
        EXPECT_EQ(at(out, 15, 20), expected) << "below the picture, shadow " << shadow;
        EXPECT_EQ(at(out, 9, 9), kPlainBackground) << "never up or left";
        EXPECT_EQ(at(out, 34, 24), kPlainBackground) << "soft, but not far";
        const QRgb edge = at(out, 31, 15); // the soft edge lies between shadow and background
        if (shadow) {
            EXPECT_TRUE(qRed(edge) > 0x40 && qRed(edge) < 200) << std::hex << edge;
        }
    }
}

TEST(Draw, APressedButtonSinksTwoPixelsOntoItsShadow) {
    Button b;
    const QImage up = b.draw(plain(40, 30));
    b.c.SetState(ButtonState::Down);
    const QImage out = b.draw(plain(40, 30));
    EXPECT_EQ(at(out, 12, 12), kPicture);
    EXPECT_EQ(at(out, 31, 21), kPicture) << "the picture's last pixel, moved by (2, 2)";
    EXPECT_NE(at(out, 10, 10), kPicture) << "its first place is free";
    // Comparing with the released button shows that only the picture moves. Had the shadow moved
    // too, column 32 would look as column 30 does on the released button, in the full shadow
    // colour.
    EXPECT_EQ(at(out, 32, 15), at(up, 32, 15)) << "the shadow's edge stays where it was";
    EXPECT_NE(at(out, 32, 15), kPlainBackground);
}

TEST(Draw, ButtonTypeTwoPressedMovesOnePixelInsideASunkenFrame) {
    Button b;
    b.c.SetButtonType(ButtonType::FramedPicture);
    b.c.SetState(ButtonState::Down);
    const QImage out = b.draw(plain(40, 30));
    // The block runs from (10, 10) to (29, 19), so a move by one puts its corners at (11, 11) and
    // (30, 20). The frame is one pixel inside the control's edge, which is why (0, 0) still shows
    // background and the frame is probed at (1, 1) and (38, 28).
    EXPECT_EQ(at(out, 11, 11), kPicture);
    EXPECT_EQ(at(out, 30, 20), kPicture);
    EXPECT_EQ(at(out, 1, 1), qRgb(0x80, 0x80, 0x80)) << "sunken: grey top-left";
    EXPECT_EQ(at(out, 38, 28), qRgb(255, 255, 255)) << "white bottom-right";
    EXPECT_EQ(at(out, 0, 0), kPlainBackground);
    EXPECT_EQ(b.c.HitRect(), (host::Rect{0, 0, 40, 30}));
}

TEST(Draw, ButtonTypeThreeFramesLieThreePixelsOutsideTheVisibleArea) {
    Button b;
    b.c.SetButtonType(ButtonType::PictureOnly);
    b.c.SetState(ButtonState::Highlighted);
    QImage out = b.draw(plain(40, 30));
    // The visible area {10, 10, 30, 20} grown by three is {7, 7, 33, 23}, and with exclusive ends
    // the frame's right column is 32 and its bottom row 22.
    EXPECT_EQ(at(out, 7, 7), qRgb(255, 255, 255)) << "raised: white top-left";
    EXPECT_EQ(at(out, 7, 15), qRgb(255, 255, 255));
    EXPECT_EQ(at(out, 32, 15), qRgb(0x80, 0x80, 0x80)) << "grey right";
    EXPECT_EQ(at(out, 15, 22), qRgb(0x80, 0x80, 0x80)) << "grey bottom";
    EXPECT_EQ(at(out, 8, 8), kPlainBackground) << "no glow";
    EXPECT_EQ(at(out, 10, 10), kPicture);

    b.c.SetState(ButtonState::Checked); // checked: brightened area, sunken frame, picture moved by one, no shadow
    out = b.draw(plain(40, 30));
    EXPECT_EQ(at(out, 7, 7), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(at(out, 32, 15), qRgb(255, 255, 255));
    // 200 + (255 - 200) / 4 = 213.75, rounded to 214. (31, 16), where a drop shadow would fall,
    // has that same value, so nothing dark lies over the brightened area.
    EXPECT_EQ(at(out, 8, 8), qRgb(214, 214, 214)) << "200 brightened a quarter of the way to white";
    EXPECT_EQ(at(out, 3, 3), kPlainBackground) << "outside the grown area";
    EXPECT_EQ(at(out, 30, 20), kPicture);
    EXPECT_EQ(at(out, 31, 16), qRgb(214, 214, 214)) << "no shadow";
}

TEST(Draw, HighlightAndCheckedGlowsInTheirColours) {
    Button b;
    b.c.SetDropShadow(false);
    b.c.SetHighlightColor(Color{0x000000FF}); // red
    b.c.SetState(ButtonState::Highlighted);
    QImage out = b.draw(plain(40, 30));
    const QRgb above = at(out, 15, 9); // one pixel above the picture: the glow
    EXPECT_GT(qRed(above), qGreen(above) + 20) << std::hex << above;
    EXPECT_EQ(at(out, 15, 20), kPlainBackground) << "the glow sits up and left only";
    EXPECT_EQ(at(out, 15, 15), kPicture);

    b.c.SetCheckedColor(Color{0x0000FF00}); // green
    b.c.SetState(ButtonState::Checked);
    out = b.draw(plain(40, 30));
    const QRgb below = at(out, 15, 20);
    EXPECT_GT(qGreen(below), qRed(below) + 20) << "the enlarged glow shows around the picture";
    EXPECT_EQ(at(out, 15, 15), kPicture);
}

TEST(Draw, TheDisabledLookInksDarkPartsGreyOverAWhiteCopy) {
    QImage picture = blockPicture(40, 30, qRgb(0, 0, 0));
    // The light part spans (20, 12) to (27, 17). The probe (24, 15) is inside it, and so is (23,
    // 14), the pixel whose white copy would land there; so neither ink nor white reaches the
    // probe.
    for (int y = 12; y < 18; ++y)
        for (int x = 20; x < 28; ++x) picture.setPixel(x, y, qRgb(250, 250, 250)); // a light part
    struct Row {
        const char* name;
        const char* ini;
        QRgb ink;
    };
    const Row rows[] = {
        {"no profile", "", qRgb(0x80, 0x80, 0x80)},
        {"Dark Disabled State 0", "[Initialization]\nDark Disabled State=0\n", qRgb(0x80, 0x80, 0x80)},
        {"Dark Disabled State 1", "[Initialization]\nDark Disabled State=1\n", qRgb(0x40, 0x40, 0x40)},
    };
    for (const auto& r : rows) {
        // The profile has to exist while draw runs, since the look is read from it at that time.
        // Without an entry the ink is grey 0x80, as for 0; the value 1 gives the darker 0x40.
        Profile profile(r.ini);
        Button b(picture);
        b.c.SetHitWholeButton(true);
        b.c.SetState(ButtonState::Disabled);
        const QImage out = b.draw(plain(40, 30));
        EXPECT_EQ(at(out, 12, 12), r.ink) << r.name;
        EXPECT_EQ(at(out, 30, 20), qRgb(255, 255, 255)) << r.name << ": the white copy, one right and down";
        EXPECT_EQ(at(out, 24, 15), kPlainBackground) << r.name << ": light parts are paper";
        EXPECT_EQ(at(out, 5, 5), kPlainBackground) << r.name;
        EXPECT_EQ(b.c.HitRect(), (host::Rect{10, 10, 30, 20}))
            << r.name << ": the visible area, whatever HitWholeButton";
    }
    // The made-up disabled look depends on Transparent. With it off, even a pixel in the middle of
    // the block shows BackColor, and the up picture is not used in its place.
    Button opaque;
    opaque.c.SetTransparent(false);
    opaque.c.SetBackColor(Color{0x00FFFFFF});
    opaque.c.SetState(ButtonState::Disabled);
    const QImage out = opaque.draw(plain(40, 30));
    EXPECT_EQ(at(out, 15, 15), qRgb(255, 255, 255)) << "no disabled picture, not transparent: BackColor only";
}

TEST(Draw, HiddenDrawsTheBackgroundAlone) {
    Button b;
    b.c.SetText(u"Caption");
    b.c.SetState(ButtonState::Hidden);
    const QImage pattern = patterned(40, 30);
    EXPECT_EQ(b.draw(pattern), pattern) << "the captured container background, no caption";
    b.c.SetBackColor(Color{0x00FFFFFF});
    EXPECT_EQ(b.draw(pattern), plain(40, 30, qRgb(255, 255, 255))) << "the BackColor fill";
}

TEST(Draw, ThePlainPushButtonFrames) {
    struct Row {
        ButtonState state;
        QRgb outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight, fill;
    };
    // face is BackColor 0x00D4D0C8 with its bytes in red, green, blue order. Down and Checked swap
    // white with black and light with dark against Up, which turns the raised edge into a sunken
    // one; Checked alone also changes the fill.
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255), dark = qRgb(0x80, 0x80, 0x80),
               light = qRgb(0xE9, 0xE9, 0xE9), face = qRgb(0xC8, 0xD0, 0xD4);
    const Row rows[] = {
        {ButtonState::Up, white, black, light, dark, face},
        {ButtonState::Down, black, white, dark, light, face},
        {ButtonState::Checked, black, white, dark, light, qRgb(0xE0, 0xE0, 0xE0)},
        {ButtonState::Highlighted, white, black, light, dark, face},
    };
    for (const auto& r : rows) {
        // The null image leaves the button without a picture, so frames and fill are what there is
        // to probe: the outer ring at (0, 0) and (39, 29), the inner one a pixel further in.
        Button b(QImage{});
        b.c.SetButtonType(ButtonType::PushButton);
        b.c.SetBackColor(Color{0x00D4D0C8});
        b.c.SetState(r.state);
        const QImage out = b.draw(patterned(40, 30));
        EXPECT_EQ(at(out, 0, 0), r.outerTopLeft) << int(r.state);
        EXPECT_EQ(at(out, 39, 29), r.outerBottomRight) << int(r.state);
        EXPECT_EQ(at(out, 1, 1), r.innerTopLeft) << int(r.state);
        EXPECT_EQ(at(out, 38, 28), r.innerBottomRight) << int(r.state);
        EXPECT_EQ(at(out, 20, 5), r.fill) << int(r.state);
        EXPECT_EQ(b.c.HitRect(), (host::Rect{0, 0, 40, 30}));
    }
}

// Rows of the image that hold pixels other than the background.
std::pair<int, int> inkRows(const QImage& im, const QImage& background) {
    int first = -1, last = -1;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (im.pixel(x, y) != background.pixel(x, y)) {
                if (first < 0) first = y;
                last = y;
            }
    return {first, last};
}

TEST(Draw, ANewInstanceDrawsOnlyItsCaptionCentredAtTheBottom) {
    CPictileCtrl c;
    const QImage pattern = patterned(100, 50);
    QImage out = pattern;
    c.DrawTo(out, out.rect());
    EXPECT_EQ(c.TextRect(), (host::Rect{0, 35, 100, 50})) << "8 points: a line of 8 × 19 / 10 = 15 pixels";
    const auto [first, last] = inkRows(out, pattern);
    EXPECT_GE(first, 35) << "nothing above the caption: no background painted";
    EXPECT_LT(last, 50);
    int left = 100, right = -1;
    for (int y = 35; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            if (out.pixel(x, y) != pattern.pixel(x, y)) left = std::min(left, x), right = std::max(right, x);
    // A run of ink centred in columns 0 to 99 has ends that add up to 99. The tolerance of 6
    // allows the middle to be about 3 pixels off, since the gaps at the sides of the letters can
    // be uneven.
    EXPECT_NEAR(left + right, 100, 6) << "centred";
    EXPECT_EQ(c.HitRect(), (host::Rect{0, 0, 100, 50}));
}

TEST(Draw, CaptionLayoutByTextPosition) {
    struct Row {
        TextPosition position;
        host::Rect rect;
    };
    // The line is 15 pixels high. Half of 15 is 7 in whole numbers, so the centred rectangle runs
    // from 13 to 27 and is only 14 high, one less than the other two.
    const Row rows[] = {
        {TextPosition::Top, {0, 0, 80, 15}},
        {TextPosition::Centre, {0, 13, 80, 27}}, // middle 20, half a line 7 each way
        {TextPosition::Bottom, {0, 25, 80, 40}},
    };
    for (const auto& r : rows) {
        CPictileCtrl c;
        c.SetTextPosition(r.position);
        QImage out = plain(80, 40);
        c.DrawTo(out, out.rect());
        EXPECT_EQ(c.TextRect(), r.rect) << int(r.position);
    }
    // Custom: each edge held inside the bounds; TextWidth then reads what was used.
    CPictileCtrl c;
    c.SetTextLeft(10);
    c.SetTextTop(5);
    // 10 + 1000 is cut at the right edge 80, leaving a width of 70, which the draw writes back to
    // TextWidth. 5 + 20 = 25 fits and stays.
    c.SetTextWidth(1000);
    c.SetTextHeight(20);
    c.SetTextPosition(TextPosition::Custom);
    QImage out = plain(80, 40);
    c.DrawTo(out, out.rect());
    EXPECT_EQ(c.TextRect(), (host::Rect{10, 5, 80, 25}));
    EXPECT_EQ(c.GetTextWidth(), 70);
    // Any other value leaves the rectangle alone.
    c.SetTextPosition(TextPosition(7));
    QImage small = plain(50, 20);
    c.DrawTo(small, small.rect());
    EXPECT_EQ(c.TextRect(), (host::Rect{10, 5, 80, 25}));
}

TEST(Draw, ALongCaptionEndsInDotsOrWraps) {
    const std::u16string caption = u"Abcdefghijklmnopqrstuvwxyz";
    auto render = [](const std::u16string& text, bool wrap, TextPosition position) {
        CPictileCtrl c;
        c.SetText(text);
        c.SetWrapText(wrap);
        if (position == TextPosition::Custom) {
            c.SetTextWidth(60);
            c.SetTextHeight(40);
        }
        c.SetTextPosition(position);
        QImage out = plain(60, 40);
        c.DrawTo(out, out.rect());
        return out;
    };
    const QImage shortened = render(caption, false, TextPosition::Bottom);
    // The result is the longest beginning of the caption that fits with "...".
    QImage im(1, 1, QImage::Format_ARGB32);
    // Has to match the font a new control uses, since the number of letters that fit is worked out
    // here and compared with what the control draws.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8);
    const QFontMetrics fm(font, &im);
    std::u16string fitting;
    for (std::size_t n = caption.size(); n > 0; --n) {
        const QString prefix = QString::fromStdU16String(caption.substr(0, n));
        if (fm.horizontalAdvance(prefix) + fm.horizontalAdvance(QStringLiteral("...")) <= 60) {
            fitting = caption.substr(0, n);
            break;
        }
    }
    ASSERT_FALSE(fitting.empty());
    ASSERT_LT(fitting.size(), caption.size());
    // The expected caption fits as it stands and is drawn without further shortening. The second
    // comparison shows that the images do tell one letter more or less.
    EXPECT_EQ(shortened, render(fitting + u"...", false, TextPosition::Bottom));
    EXPECT_NE(shortened, render(fitting.substr(0, fitting.size() - 1) + u"...", false, TextPosition::Bottom));

    // With WrapText set the caption wraps onto further lines instead.
    const QImage background = plain(60, 40);
    const QImage wrapped = render(u"Abcdefghij klmnopqrst uvwxyz", true, TextPosition::Custom);
    const auto [first, last] = inkRows(wrapped, background);
    // One line is 15 pixels high, so its ink spans at most 14 from first to last row; more than 15
    // needs a second line.
    EXPECT_GT(last - first, 15) << "more than one line";
    // At the top, a wrapping caption is clipped one line below the top.
    const QImage clipped = render(u"Abcdefghij klmnopqrst uvwxyz", true, TextPosition::Top);
    EXPECT_LT(inkRows(clipped, background).second, 15);
}

TEST(Draw, AnOpaqueButtonPaintsTheCaptionCellsInBackColor) {
    QImage full(40, 40, QImage::Format_RGB32);
    // Nothing but BackColor can give white in the caption's rows 25 to 39: picture, background and
    // black letters are all darker. The space in the text leaves a cell free of ink.
    full.fill(kPicture);
    for (bool transparent : {false, true}) {
        Button b(full);
        b.c.SetText(u"W W");
        b.c.SetTransparent(transparent);
        b.c.SetBackColor(Color{transparent ? 0x00FF00FFu : 0x00FFFFFFu});
        b.c.SetForeColor(Color{0});
        b.c.SetDropShadow(false);
        const QImage out = b.draw(plain(40, 40));
        int white = 0;
        for (int y = 25; y < 40; ++y)
            for (int x = 0; x < 40; ++x) white += at(out, x, y) == qRgb(255, 255, 255);
        if (transparent) {
            EXPECT_EQ(white, 0);
        } else {
            EXPECT_GT(white, 20) << "the text cells, over the picture";
        }
    }
}

TEST(Draw, CaptionColours) {
    struct Row {
        const char* name;
        bool clickable, highlightText;
        ButtonState state;
        bool captionHover;
        QRgb colour;
    };
    const QRgb fore = qRgb(0, 0, 255), high = qRgb(255, 0, 0), grey = qRgb(0x80, 0x80, 0x80);
    const Row rows[] = {
        {"plain", false, false, ButtonState::Up, false, fore},
        {"disabled look", false, false, ButtonState::Disabled, false, grey},
        {"highlight text, highlighted", false, true, ButtonState::Highlighted, false, high},
        {"highlight text, disabled", false, true, ButtonState::Disabled, false, grey},
        {"clickable, hovered", true, false, ButtonState::Up, true, high},
        {"clickable, disabled look stays ForeColor", true, false, ButtonState::Disabled, false, fore},
    };
    for (const auto& r : rows) {
        CPictileCtrl c;
        RecordingSite site;
        c.SetSite(&site);
        c.SetText(u"MMMM");
        c.SetForeColor(Color{0x00FF0000});
        c.SetHighlightColor(Color{0x000000FF});
        c.SetClickableText(r.clickable);
        c.SetHighlightText(r.highlightText);
        QImage out = plain(60, 30, qRgb(255, 255, 255));
        // This first draw sets the caption rectangle, here rows 15 to 29, which the pointer at
        // (30, 25) has to lie in for the hover to start.
        c.DrawTo(out, out.rect());
        if (r.captionHover) {
            site.pointer = host::Point{30, 25};
            c.MouseMove({30, 25}, 0); // over the clickable caption
            ASSERT_TRUE(c.IsCaptionHover()) << r.name;
        }
        c.SetState(r.state);
        out = plain(60, 30, qRgb(255, 255, 255));
        c.DrawTo(out, out.rect());
        // The most saturated ink pixel carries the colour (edges blend with white).
        QRgb darkest = qRgb(255, 255, 255);
        // Blending with white raises qGray, so the lowest value belongs to a pixel that a letter
        // covers fully: pure blue gives 39, against 255 for white.
        for (int y = 15; y < 30; ++y)
            for (int x = 0; x < 60; ++x)
                if (qGray(at(out, x, y)) < qGray(darkest)) darkest = at(out, x, y);
        EXPECT_EQ(darkest, r.colour) << r.name;
        c.SetSite(nullptr);
    }
}

TEST(Draw, ButtonTypeThreeHasNoCaption) {
    Button b;
    b.c.SetText(u"Caption");
    b.c.SetButtonType(ButtonType::PictureOnly);
    b.c.SetDropShadow(false);
    const QImage out = b.draw(plain(40, 30));
    // A caption at the bottom of a 30 pixel high control would take rows 15 to 29, so ink past row
    // 19 would give it away.
    EXPECT_EQ(inkRows(out, plain(40, 30)), (std::pair<int, int>{10, 19})) << "the picture's rows alone";
}

TEST(Draw, HitRectAsEachPathSetsIt) {
    struct Row {
        const char* name;
        std::function<void(CPictileCtrl&)> setup;
        host::Rect hit;
    };
    const host::Rect whole{0, 0, 40, 30}, visible{10, 10, 30, 20};
    const Row rows[] = {
        {"transparent picture button", [](CPictileCtrl&) {}, visible},
        {"HitWholeButton", [](CPictileCtrl& c) { c.SetHitWholeButton(true); }, whole},
        {"ButtonType 2", [](CPictileCtrl& c) { c.SetButtonType(ButtonType::FramedPicture); }, whole},
        {"ButtonType 3", [](CPictileCtrl& c) { c.SetButtonType(ButtonType::PictureOnly); }, whole},
        {"not transparent", [](CPictileCtrl& c) { c.SetTransparent(false); }, whole},
        {"no picture shown", [](CPictileCtrl& c) { c.SetDisplayPicture(false); }, whole},
        {"disabled look, whole button asked",
         [](CPictileCtrl& c) {
             c.SetHitWholeButton(true);
             c.SetState(ButtonState::Disabled);
         },
         visible},
    };
    for (const auto& r : rows) {
        Button b;
        // The rectangle is a result of drawing, not of the setters: each row sets its properties,
        // draws once and then reads it.
        r.setup(b.c);
        b.draw(plain(40, 30));
        EXPECT_EQ(b.c.HitRect(), r.hit) << r.name;
    }
    // A plain picture keeps the previous draw's rectangle.
    Button b;
    b.draw(plain(40, 30));
    b.c.SetPicture(CPictileCtrl::Highlight, bitmap(40, 30));
    // Drawing this look does not set the rectangle, so the visible area from the first draw
    // remains although HitWholeButton now asks for the whole control.
    b.c.SetHitWholeButton(true);
    b.c.SetState(ButtonState::Highlighted);
    b.draw(plain(40, 30));
    EXPECT_EQ(b.c.HitRect(), visible);
}

TEST(Draw, TheBackgroundIsCapturedAgainWhenThePlaceOrTheContainerChanges) {
    Button b;
    b.c.SetDropShadow(false);
    // The place the site reports and BackgroundChanged decide whether a capture is kept. The
    // second draw below gets a different device: if it captured again, (2, 2) would show that
    // device's colour (1, 2, 3).
    b.site.rect = host::Rect{0, 0, 40, 30};
    b.draw(patterned(40, 30));
    // Same place, same container: the kept capture serves.
    QImage out = b.draw(plain(40, 30, qRgb(1, 2, 3)));
    EXPECT_EQ(at(out, 2, 2), patternAt(2, 2));
    // The control moved: the new place's background shows, not the old one.
    b.site.rect = host::Rect{3, 0, 43, 30};
    // Three pixels of shift carry (2, 2) into the neighbouring square, patternAt(5, 2), which has
    // the other colour; a kept capture would show the old one.
    out = b.draw(patterned(40, 30, {3, 0}));
    EXPECT_EQ(at(out, 2, 2), patternAt(5, 2));
    // The container's background changed.
    b.c.BackgroundChanged();
    out = b.draw(plain(40, 30, qRgb(9, 8, 7)));
    EXPECT_EQ(at(out, 2, 2), qRgb(9, 8, 7));
}

TEST(Draw, AReusedLookFollowsEveryChangeOfItsInputs) {
    // Draws repeat a recent look; each change below must still show at once.
    Button b;
    QImage out = b.draw(plain(40, 30));
    EXPECT_EQ(at(out, 30, 15), qRgb(0x40, 0x40, 0x40));
    b.c.SetShadowColor(Color{0x00000080});
    out = b.draw(plain(40, 30));
    EXPECT_EQ(at(out, 30, 15), qRgb(0x80, 0, 0)) << "shadow colour";
    b.c.SetPicture(CPictileCtrl::Up, bitmap(blockPicture(40, 30, qRgb(0, 200, 0))));
    out = b.draw(plain(40, 30));
    EXPECT_EQ(at(out, 15, 15), qRgb(0, 200, 0)) << "a new up picture";
    // Drawing another state in between and coming back to Up gives the earlier Up look a chance to
    // return. It was made with HitWholeButton off, so its rectangle must not be reused with it on.
    b.c.SetState(ButtonState::Highlighted);
    b.draw(plain(40, 30));
    b.c.SetState(ButtonState::Up);
    b.c.SetHitWholeButton(true);
    b.draw(plain(40, 30));
    EXPECT_EQ(b.c.HitRect(), (host::Rect{0, 0, 40, 30})) << "HitWholeButton";
    b.c.SetHitWholeButton(false);
    b.draw(plain(40, 30));
    EXPECT_EQ(b.c.HitRect(), (host::Rect{10, 10, 30, 20})) << "the rectangle comes back with the look";
    b.c.SetState(ButtonState::Disabled);
    {
        // Each profile lives in its own block, so the first is gone before the second is made. The
        // control is not told of the change; no setter runs between the two draws.
        Profile light("");
        EXPECT_EQ(at(b.draw(plain(40, 30)), 12, 12), qRgb(0x80, 0x80, 0x80));
    }
    {
        Profile dark("[Initialization]\nDark Disabled State=1\n");
        EXPECT_EQ(at(b.draw(plain(40, 30)), 12, 12), qRgb(0x40, 0x40, 0x40)) << "the profile, read at every draw";
    }
}

TEST(Draw, APinnedButtonMovesBackAndPaintsNothingThatTime) {
    Button b;
    b.site.rect = host::Rect{50, 60, 90, 90};
    b.site.inPlace = true;
    b.c.SetButtonLeft(5);
    b.c.SetButtonTop(7);
    // The setters move the left and top edges at once and leave right and bottom at 90, so the
    // control is for now 85 by 83.
    ASSERT_EQ(b.site.rect, (host::Rect{5, 7, 90, 90}));
    // The container now has it at (20, 20), 40 by 30. The draw sees that this is not the pinned
    // (5, 7), moves it to {5, 7, 45, 37} and leaves painting to the redraw it asks for.
    b.site.rect = host::Rect{20, 20, 60, 50}; // the container moved it
    const int invalidated = b.site.invalidated;
    const QImage pattern = patterned(40, 30);
    EXPECT_EQ(b.draw(pattern), pattern) << "nothing painted";
    EXPECT_EQ(b.site.rect, (host::Rect{5, 7, 45, 37})) << "moved back, size kept";
    EXPECT_GT(b.site.invalidated, invalidated) << "and redrawn";
    EXPECT_NE(b.draw(pattern), pattern) << "in place, it paints";
}

TEST(Draw, PaletteDisplaysUseThePicturesPaletteOrTheFixedOne) {
    const QList<QRgb>& fixed = pictile::img::fixedPalette();
    // A picture without a palette: the fixed palette.
    {
        Button b;
        b.c.SetBackColor(Color{0x00FFFFFF});
        QImage device(40, 30, QImage::Format_Indexed8);
        device.setColorTable(fixed);
        device.fill(7);
        b.c.DrawTo(device, device.rect());
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_TRUE(fixed.contains(device.pixel(x, y))) << x << ',' << y;
        EXPECT_EQ(at(device, 5, 5), qRgb(255, 255, 255));
        // kPicture is not in the fixed palette, so the probe asks for a bluish entry rather than
        // an exact colour.
        const QRgb block = at(device, 15, 15);
        EXPECT_LT(qBlue(block) - qRed(block), 255);
        EXPECT_GT(qBlue(block), qRed(block)) << "the blue block maps to a blue entry";
    }
    // A picture with its own palette realises that palette.
    {
        QImage indexed = blockPicture().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        const QList<QRgb> own = indexed.colorTable();
        ASSERT_TRUE(own.contains(kMagenta));
        Button b(indexed);
        b.c.SetDropShadow(false);
        b.c.SetBackColor(Color{0x00FFFFFF});
        QImage device(40, 30, QImage::Format_Indexed8);
        device.setColorTable(fixed);
        device.fill(0);
        b.c.DrawTo(device, device.rect());
        // The draw replaces the device's first entries with the picture's own palette, which is
        // why the block comes out as exactly kPicture and not as the nearest fixed colour.
        for (int i = 0; i < own.size(); ++i) EXPECT_EQ(device.colorTable()[i], own[i] | 0xFF000000u) << i;
        EXPECT_EQ(at(device, 15, 15), kPicture);
    }
}

// A container that offers an ambient palette.
struct PaletteSite : RecordingSite {
    // palette starts empty, which stands for a container that offers none; asked counts the calls,
    // so a test can tell asking from falling back unasked.
    std::vector<Color> palette;
    int asked = 0;
    std::vector<Color> AmbientPalette() override {
        ++asked;
        return palette;
    }
};

TEST(Draw, PaletteTwoAndAboveAskTheContainersAmbientPaletteFirst) {
    const QList<QRgb>& fixed = pictile::img::fixedPalette();
    // None of these but black and white is in the fixed palette.
    const QList<QRgb> ambient = {qRgb(255, 255, 255),    kPicture,
                                 qRgb(0, 0, 0),          qRgb(0x13, 0x57, 0x9B),
                                 qRgb(0xFE, 0xDC, 0x12), qRgb(0x31, 0x41, 0x59)};
    ASSERT_FALSE(fixed.contains(kPicture));
    auto drawn = [](PaletteSite& site, int paintPalette) {
        CPictileCtrl c;
        c.SetSite(&site);
        c.SetText(u"");
        c.SetPicture(CPictileCtrl::Up, bitmap(blockPicture()));
        c.SetBackColor(Color{0x00FFFFFF});
        c.SetPaintPalette(paintPalette);
        QImage device(40, 30, QImage::Format_Indexed8);
        device.setColorTable(pictile::img::fixedPalette());
        device.fill(0);
        c.DrawTo(device, device.rect());
        c.SetSite(nullptr);
        return device;
    };
    auto onlyFrom = [](const QImage& device, const QList<QRgb>& palette) {
        for (int y = 0; y < device.height(); ++y)
            for (int x = 0; x < device.width(); ++x)
                if (!palette.contains(device.pixel(x, y))) return false;
        return true;
    };
    PaletteSite offering;
    // Packs red into the low byte: kPicture (30, 90, 200) becomes 0x00C85A1E.
    for (QRgb c : ambient) offering.palette.push_back(Color{std::uint32_t(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16)});
    // -1 behaves like 2 and above, so the choice is not a plain signed comparison with 2.
    for (int paintPalette : {2, 7, -1}) {
        offering.asked = 0;
        const QImage device = drawn(offering, paintPalette);
        EXPECT_GT(offering.asked, 0) << paintPalette;
        // Only the first six entries are compared; the rest of the table is left open. The block
        // being exactly kPicture shows that the reduction used the new table, as the fixed palette
        // lacks that colour.
        EXPECT_EQ(device.colorTable().mid(0, ambient.size()), ambient) << paintPalette << ": realised";
        EXPECT_TRUE(onlyFrom(device, ambient)) << paintPalette << ": reduced to it";
        EXPECT_EQ(at(device, 15, 15), kPicture) << paintPalette;
    }
    // PaintPalette 1 keeps the fixed palette, whatever the container offers.
    const QImage one = drawn(offering, 1);
    EXPECT_EQ(one.colorTable(), fixed);
    EXPECT_TRUE(onlyFrom(one, fixed));
    // A container that supplies none: the fixed palette.
    PaletteSite none;
    const QImage two = drawn(none, 2);
    EXPECT_GT(none.asked, 0);
    EXPECT_EQ(two.colorTable(), fixed);
    EXPECT_TRUE(onlyFrom(two, fixed));
}

// A container widget that paints its own pattern.
class PatternedForm : public QWidget {
public:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (int y = 0; y < height(); y += 4)
            for (int x = 0; x < width(); x += 4) p.fillRect(x, y, 4, 4, QColor::fromRgb(patternAt(x, y)));
    }
};

TEST(Draw, OnAFormTheContainersPatternShowsThroughAndFollowsAMove) {
    PatternedForm form;
    form.resize(120, 80);
    auto* c = new CPictileCtrl(&form);
    c->move(20, 20);
    c->SetText(u"");
    c->SetDropShadow(false);
    c->setPictureUp(QPixmap::fromImage(blockPicture()));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QImage shot = form.grab().toImage();
    // Probes are in form coordinates: with the control at (20, 20), (22, 22) is its pixel (2, 2)
    // in the key colour and (35, 35) its (15, 15) in the block.
    EXPECT_EQ(at(shot, 22, 22), patternAt(22, 22));
    EXPECT_EQ(at(shot, 35, 35), kPicture);
    c->move(22, 21); // the old capture would now be stale
    shot = form.grab().toImage();
    // patternAt(22, 22) and patternAt(24, 23) are different colours, so a capture kept from the
    // old place would fail here.
    EXPECT_EQ(at(shot, 24, 23), patternAt(24, 23));
    EXPECT_EQ(at(shot, 37, 36), kPicture);
}

TEST(Draw, OnAFormANewContainerColourShowsAtOnce) {
    QWidget form;
    form.resize(100, 60);
    form.setAutoFillBackground(true);
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    form.setPalette(palette);
    auto* c = new CPictileCtrl(&form);
    c->move(10, 10);
    c->SetText(u"");
    c->SetDropShadow(false);
    c->setPictureUp(QPixmap::fromImage(blockPicture()));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(at(form.grab().toImage(), 12, 12), qRgb(10, 20, 30));
    palette.setColor(QPalette::Window, QColor(200, 100, 50));
    form.setPalette(palette); // the container's background changes
    // No call to the control is made: it has to notice its parent's change itself and capture
    // again before this grab.
    EXPECT_EQ(at(form.grab().toImage(), 12, 12), qRgb(200, 100, 50));
}

} // namespace
