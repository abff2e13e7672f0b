// Pictile placed on a form from a .ui file, as Qt Designer writes them.
#include "support.h"
#include "ui_pictileform.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

using testing_support::get;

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

// Qt Designer and .ui files see the automation surface's properties under
// the same names (the framework's Enabled and ReadyState excepted: the
// widget's own enabled stands for them), and a value written as a Qt
// property is the control's value.
TEST(Form, QtPropertiesAreTheControlsProperties) {
    CPictileCtrl c;
    const QMetaObject* meta = c.metaObject();
    std::set<std::string> qt, automation;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) qt.insert(meta->property(i).name());
    for (const host::MemberInfo& m : c.typeInfo().members)
        if (m.kind == host::MemberKind::Property && m.name != "Enabled" && m.name != "ReadyState")
            automation.insert(m.name);
    EXPECT_EQ(qt, automation);
    for (const char* edge : {"TextLeft", "TextTop", "TextWidth", "TextHeight"})
        EXPECT_FALSE(meta->property(meta->indexOfProperty(edge)).isStored()) << edge << " is never saved";
    EXPECT_FALSE(meta->property(meta->indexOfProperty("HitWholeButton")).isDesignable());

    struct Row {
        const char* name;
        QVariant qt;
        host::Variant control;
    };
    const Row rows[] = {
        {"State", 4, host::Variant(std::int16_t{4})},
        {"TextPosition", 3, host::Variant(std::int16_t{3})},
        {"TextWidth", 70, host::Variant(70)},
        {"ButtonTop", -1, host::Variant(-1)},
        {"DropShadow", false, host::Variant(false)},
        {"ShadowColor", QColor(0x10, 0x20, 0x30), host::Variant(host::Color{0x00302010})},
        {"Text", QStringLiteral("Go"), host::Variant(u"Go")},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(c.setProperty(r.name, r.qt)) << r.name;
        EXPECT_EQ(get(c, r.name), r.control) << r.name;
        EXPECT_EQ(c.property(r.name), r.qt) << r.name;
    }
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(c.setProperty("PictureDown", QPixmap::fromImage(red)));
    EXPECT_EQ(get(c, "PictureDown").toPicture()->type, host::PictureType::Bitmap);
    EXPECT_EQ(c.property("PictureDown").value<QPixmap>().toImage().pixel(3, 2), qRgb(255, 0, 0));
    ASSERT_TRUE(c.setProperty("Font", QFont(QStringLiteral("DejaVu Sans"), 12)));
    EXPECT_EQ(get(c, "Font").toFont()->name, u"DejaVu Sans");
    EXPECT_EQ(get(c, "Font").toFont()->pointSize, 12.0);
    EXPECT_EQ(c.font().pointSize(), 12) << "the widget's own font follows";
}

// The widget's size is the control's extent, also for a hidden widget
// resized in code, whose resize event Qt holds back until it is shown.
TEST(Form, AHiddenWidgetSavesTheSizeItHas) {
    CPictileCtrl a, b;
    a.resize(70, 40);
    ASSERT_TRUE(host::LoadFromStream(b, host::SaveToStream(a)));
    EXPECT_EQ(b.Extent(), (host::Size{70, 40}));
    EXPECT_EQ(b.size(), QSize(70, 40));
}

} // namespace
