// The application style answers the menu bar's extension icon itself (read
// as PNG by name, so no image-format plugin is asked first); the icon must
// be the one Fusion gives, pixel for pixel, in both directions, at the sizes
// and in the modes a tool button asks for.
#include "appstyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

namespace vcfg::test {
namespace {

struct IconCase {
    const char* name;
    Qt::LayoutDirection application;   // the application's direction
    const Qt::LayoutDirection* option; // an option's direction, or no option
};

constexpr Qt::LayoutDirection kLeftToRight = Qt::LeftToRight, kRightToLeft = Qt::RightToLeft;

void ExpectSameIcon(const QIcon& expected, const QIcon& actual) {
    EXPECT_EQ(actual.availableSizes(), expected.availableSizes());
    for (const QSize size :
         {QSize(8, 5), QSize(16, 10), QSize(32, 20), QSize(16, 16), QSize(24, 24), QSize(12, 12), QSize(64, 64)})
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " mode " << int(mode));
            EXPECT_EQ(actual.actualSize(size, mode), expected.actualSize(size, mode));
            EXPECT_EQ(actual.pixmap(size, mode).toImage(), expected.pixmap(size, mode).toImage());
        }
}

TEST(AppStyle, TheMenuBarsExtensionIconIsFusionsOwn) {
    // clang-format off
    const IconCase cases[] = {
        {"left to right, no option",    kLeftToRight, nullptr},
        {"right to left, no option",    kRightToLeft, nullptr},
        {"option right to left",        kLeftToRight, &kRightToLeft},
        {"option left to right",        kRightToLeft, &kLeftToRight},
    };
    // clang-format on
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    AppStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setLayoutDirection(c.application);
        QStyleOption option;
        if (c.option) option.direction = *c.option;
        const QStyleOption* given = c.option ? &option : nullptr;
        ExpectSameIcon(fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, given),
                       style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, given));
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
    // Every other icon is the base style's.
    ExpectSameIcon(fusion->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton),
                   style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton));
}

} // namespace
} // namespace vcfg::test
