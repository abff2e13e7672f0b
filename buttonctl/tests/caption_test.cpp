// Caption shortening: the fast search gives exactly what dropping one
// character at a time until the rest fits with "..." gives.
#include "buttonctl/caption.h"

#include <QFont>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// The straightforward loop the draw used to run (quadratic in the caption's
// length): the reference.
QString shortenedOneByOne(QString text, const QFontMetrics& fm, int width) {
    // Text that fits comes back unchanged, with no dots. An empty text measures 0, so at width 0
    // it stays empty, but at width -5 it fails this test, skips the loop and returns "..." alone.
    if (fm.horizontalAdvance(text) <= width) return text;
    const int dots = fm.horizontalAdvance(QStringLiteral("..."));
    // The dots stay even where they don't fit by themselves: the loop ends at an empty text and
    // never drops them. A trailing low surrogate takes the unit before it along, whatever that is,
    // so "cd" plus U+DC02 loses the "d" as well in one step, and two lone low surrogates go
    // together.
    while (!text.isEmpty() && fm.horizontalAdvance(text) + dots > width)
        text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
    return text + QStringLiteral("...");
}

// Adds whole pieces until the length is reached and cuts the surplus, so the last piece may be
// partial. An empty piece would never get there.
QString repeated(const QString& piece, int length) {
    QString s;
    while (s.size() < length) s += piece;
    return s.left(length);
}

TEST(Caption, ShortensExactlyAsDroppingOneCharacterAtATime) {
    struct Caption {
        const char* name;
        QString text;
    };
    const Caption captions[] = {
        {"empty", QString()},
        {"one letter", QStringLiteral("W")},
        {"the alphabet", QStringLiteral("Abcdefghijklmnopqrstuvwxyz")},
        {"kerning pairs", QStringLiteral("AVAWAYToTaVaWaLTAVAWAYToTaVaWaLT")},
        {"spaces, an ampersand and punctuation", QStringLiteral("Go & stop, then wait ... and go again!")},
        {"combining accents", QString::fromUtf8("e\xCC\x81t\xC3\xA9 d\xCC\xA3o\xCC\x82 A\xCC\x8A u\xCC\x88"
                                                "ber")},
        {"surrogate pairs",
         QString::fromUtf8("Play \xF0\x9F\x98\x80\xF0\x9F\x98\x81 now \xF0\x9D\x84\x9E\xF0\x9D\x84\x9E"
                           " end")},
        {"lone low surrogates",
         QStringLiteral("ab") + QChar(0xDC00) + QChar(0xDC01) + QStringLiteral("cd") + QChar(0xDC02)},
        {"right-to-left text",
         QString::fromUtf8("\xD8\xA7\xD8\xB6\xD8\xBA\xD8\xB7 \xD9\x84\xD9\x84\xD8\xA8\xD8\xAF\xD8\xA1 "
                           "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85")},
        {"mixed scripts", QString::fromUtf8("Start \xD0\xBF\xD1\x83\xD1\x81\xD0\xBA \xCE\xB1\xCF\x81\xCF\x87\xCE\xAE "
                                            "\xD8\xA8\xD8\xAF\xD8\xA1 go")},
        {"a long caption (past the first probe)", repeated(QStringLiteral("Start the pump and wait. "), 700)},
    };
    const int widths[] = {-5, 0, 1, 8, 17, 30, 60, 101, 250, 1000, 5000};
    // The metrics are taken against an image, not a screen, so the advances follow this device's
    // resolution; both functions are handed the same metrics object.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    for (const auto& [family, points] :
         {std::pair{QStringLiteral("MS Sans Serif"), 8.0}, std::pair{QStringLiteral("DejaVu Serif"), 13.5}}) {
        QFont font(family);
        font.setPointSizeF(points);
        const QFontMetrics fm(font, &device);
        for (const auto& c : captions)
            for (int width : widths)
                EXPECT_EQ(pictile::shortenCaption(c.text, fm, width), shortenedOneByOne(c.text, fm, width))
                    << c.name << ", " << width << " pixels, " << family.toStdString();
    }
}

} // namespace
