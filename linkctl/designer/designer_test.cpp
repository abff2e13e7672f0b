// The designer plugin, loaded as Qt Designer loads it: the control it offers
// in the widget box, the form entry it adds, and the widget it places on a
// form, which shows the design-time look.
#include <QImage>
#include <QPluginLoader>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <gtest/gtest.h>

namespace {

TEST(DesignerPlugin, OffersTheControlWithItsDesignTimeLook) {
    QPluginLoader loader(QStringLiteral(QZ5PARSER_DESIGNER_PLUGIN));
    auto* plugin = qobject_cast<QDesignerCustomWidgetInterface*>(loader.instance());
    ASSERT_TRUE(plugin) << loader.errorString().toStdString();
    EXPECT_EQ(plugin->name(), QStringLiteral("linkctl::ui::QZ5ParserLook"));
    EXPECT_EQ(plugin->includeFile(), QStringLiteral("linkctl/ui/look.h"));
    EXPECT_EQ(plugin->toolTip(), QStringLiteral("QZ5Parser Control"));
    EXPECT_FALSE(plugin->isContainer());
    EXPECT_FALSE(plugin->icon().isNull());
    // The entry a form gets: the control under the name the configurator uses.
    EXPECT_TRUE(plugin->domXml().contains(QStringLiteral("class=\"linkctl::ui::QZ5ParserLook\" name=\"QZ5Parser1\"")));
    // In the widget box: the group both controls share, under the product name.
    EXPECT_EQ(plugin->group(), QStringLiteral("Vantor"));
    QXmlStreamReader xml(plugin->domXml());
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.attributes().value(QStringLiteral("displayname")), QStringLiteral("QZ5Parser"));

    EXPECT_FALSE(plugin->isInitialized());
    plugin->initialize(nullptr);
    EXPECT_TRUE(plugin->isInitialized());

    // The plugin carries its own copy of the widget's class: it is known by
    // name and property, as Qt Designer knows it.
    QWidget form;
    QWidget* look = plugin->createWidget(&form);
    ASSERT_TRUE(look);
    EXPECT_STREQ(look->metaObject()->className(), "linkctl::ui::QZ5ParserLook");
    EXPECT_EQ(look->parent(), &form);
    EXPECT_EQ(look->property("designMode"), QVariant(true)) << "on a form being designed the control shows";
    EXPECT_FALSE(look->isHidden());
    look->resize(100, 50);
    const QImage drawn = look->grab().toImage();
    // White inside the ellipse's rectangle, the black outline at the top middle.
    EXPECT_EQ(drawn.pixelColor(50, 25), QColor(Qt::white));
    EXPECT_EQ(drawn.pixelColor(50, 0), QColor(Qt::black));
}

} // namespace
