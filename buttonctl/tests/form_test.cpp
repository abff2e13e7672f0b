// Pictile placed on a form from a .ui file, as Qt Designer writes them.
#include "buttonctl/pictilectrl.h"
#include "ui_pictileform.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Form, UiFilesCreateAndSetUpTheControl) {
    QWidget form;
    Ui::PictileForm ui;
    ui.setupUi(&form);
    CPictileCtrl* button = ui.playButton;
    EXPECT_EQ(button->GetText(), u"From a form");
    EXPECT_EQ(button->GetButtonType(), pictile::ButtonType::PushButton);
    EXPECT_FALSE(button->GetDisplayPicture()) << "the preset ran";
    EXPECT_EQ(button->GetBackColor(), host::Color{0x00C8D0D4});
    EXPECT_TRUE(button->GetClickableText()) << "set after the preset, as the form lists it";
    EXPECT_EQ(button->geometry(), QRect(10, 10, 90, 40));

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QSignalSpy clicks(button, &CPictileCtrl::Click);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 5)); // above the centred caption
    EXPECT_EQ(clicks.count(), 1);
    const QImage shot = form.grab().toImage();
    // ButtonType 1 and BorderStyle 1: the framework's black line, then the raised frame.
    EXPECT_EQ(shot.pixel(10, 10) | 0xFF000000u, qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(11, 11) | 0xFF000000u, qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(50, 14) | 0xFF000000u, qRgb(212, 208, 200)); // BackColor
}

} // namespace
