// Fixed design colours made readable on the theme's window colour: enough
// contrast for body text, the same hue, moved away from the background, and
// left alone where they already read.
#include "readable.h"

#include <QColor>

#include <gtest/gtest.h>

namespace vcfg::test {
namespace {

TEST(Readable, ColoursKeepTheirHueAndReachBodyTextContrast) {
    struct Case {
        const char* why;
        QColor wanted, background;
        bool unchanged;
    };
    const Case cases[] = {
        {"black on white already reads", Qt::black, Qt::white, true},
        {"status green on a light window, just short", QColor(0x00, 0x80, 0x00), QColor(0xef, 0xef, 0xef), false},
        {"status green on a dark window", QColor(0x00, 0x80, 0x00), QColor(0x35, 0x35, 0x35), false},
        {"status red on a dark window", QColor(0xc0, 0x00, 0x00), QColor(0x35, 0x35, 0x35), false},
        {"status blue on a dark window", QColor(0x00, 0x00, 0xc0), QColor(0x35, 0x35, 0x35), false},
        {"status blue on a light window already reads", QColor(0x00, 0x00, 0xc0), QColor(0xef, 0xef, 0xef), true},
        {"grey on a mid-grey window", QColor(0x80, 0x80, 0x80), QColor(0x77, 0x77, 0x77), false},
        {"yellow on white", QColor(0xff, 0xd8, 0x40), Qt::white, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QColor got = readable::On(c.wanted, c.background);
        EXPECT_GE(readable::Contrast(got, c.background), readable::kBodyText);
        if (c.unchanged) {
            EXPECT_EQ(got, c.wanted);
            continue;
        }
        EXPECT_NE(got, c.wanted);
        if (c.wanted.hslSaturation() > 0) {
            EXPECT_EQ(got.hslHue(), c.wanted.hslHue());
        }
        // Away from the background: lighter where white stands out more from
        // it than black does, darker otherwise (a mid grey counts as light).
        const bool darkBackground =
            readable::Contrast(Qt::white, c.background) > readable::Contrast(Qt::black, c.background);
        if (darkBackground) {
            EXPECT_GT(got.lightness(), c.wanted.lightness());
        } else {
            EXPECT_LT(got.lightness(), c.wanted.lightness());
        }
    }
}

} // namespace
} // namespace vcfg::test
