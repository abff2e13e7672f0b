// The pictures drawn at build time for the start are icons::Draw's, pixel
// for pixel; a size that was not drawn then is drawn when asked.
#include "startpictures.h"

#include <gtest/gtest.h>

namespace vcfg::test {
namespace {

TEST(StartPictures, AreTheDrawnOnesPixelForPixel) {
    using icons::Kind;
    struct Asked {
        const char* name;
        Kind kind;
        int size;
    };
    // clang-format off
    const Asked cases[] = {
        {"window icon",                    Kind::Application, 64},
        {"default tile picture",           Kind::Default,     48},
        {"default tile picture at 200 %",  Kind::Default,     96},
        {"default tile picture at 150 %",  Kind::Default,     72}, // not drawn at build time
        {"a picture of a type",            Kind::Sinewave,    48}, // nor this
    };
    // clang-format on
    for (const Asked& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = icons::StartImage(c.kind, c.size);
        const QImage drawn = icons::Draw(c.kind, c.size);
        ASSERT_EQ(image.size(), QSize(c.size, c.size));
        EXPECT_EQ(image.format(), drawn.format());
        EXPECT_TRUE(image == drawn);
    }
    // The start's own pictures are among those drawn at build time.
    int held = 0;
    for (int i = 0; i < icons::startpictures::kDrawnCount; ++i) {
        const auto& d = icons::startpictures::kDrawn[i];
        held += (d.kind == Kind::Application && d.size == 64) || (d.kind == Kind::Default && d.size == 48);
    }
    EXPECT_EQ(held, 2);
}

} // namespace
} // namespace vcfg::test
