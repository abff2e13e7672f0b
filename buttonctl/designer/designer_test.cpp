// The designer plugin, loaded as Qt Designer loads it: the widget it offers
// and the property sheet behind "Properties..." in the task menu.
#include "buttonctl/pictilectrl.h"
#include "buttonctl/proppage.h"
#include "prompt/prompt.h"

#include <QAction>
#include <QLineEdit>
#include <QPluginLoader>
#include <QXmlStreamReader>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionManager>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <gtest/gtest.h>

namespace {

// A designer core with an extension manager, as Qt Designer sets one up.
struct Core : QDesignerFormEditorInterface {
    Core() { setExtensionManager(new QExtensionManager(this)); }
};

TEST(DesignerPlugin, OffersPictileAndOpensItsPropertySheet) {
    QPluginLoader loader(QStringLiteral(PICTILE_DESIGNER_PLUGIN));
    auto* plugin = qobject_cast<QDesignerCustomWidgetInterface*>(loader.instance());
    ASSERT_TRUE(plugin) << loader.errorString().toStdString();
    EXPECT_EQ(plugin->name(), QStringLiteral("CPictileCtrl"));
    EXPECT_EQ(plugin->includeFile(), QStringLiteral("buttonctl/pictilectrl.h"));
    EXPECT_TRUE(plugin->domXml().contains(QStringLiteral("class=\"CPictileCtrl\"")));
    // In the widget box: the group both controls share, under the product name.
    EXPECT_EQ(plugin->group(), QStringLiteral("Vantor"));
    QXmlStreamReader xml(plugin->domXml());
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.attributes().value(QStringLiteral("displayname")), QStringLiteral("Pictile"));
    // The toolbox icon shows the picture without its key colour (a magenta square).
    const QImage icon = plugin->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "a corner of the key colour";
    EXPECT_EQ(qAlpha(icon.pixel(16, 16)), 255) << "the picture";

    Core core;
    plugin->initialize(&core);
    QWidget form;
    auto* control = qobject_cast<CPictileCtrl*>(plugin->createWidget(&form));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->GetPicture(CPictileCtrl::Up)->type, host::PictureType::Bitmap) << "a sample picture";

    auto* menu = qt_extension<QDesignerTaskMenuExtension*>(core.extensionManager(), control);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->taskActions().size(), 1);
    prompt::ScriptedPrompter prompter;
    prompter.answerDialog([](QDialog& d) {
        auto& sheet = static_cast<pictile::PictilePropertySheet&>(d);
        auto* page = qobject_cast<pictile::CPictilePropPage*>(sheet.page(0));
        auto* text = qobject_cast<QLineEdit*>(page->item(pictile::CPictilePropPage::IDC_TEXT));
        text->setText(QStringLiteral("From the sheet"));
        emit text->textEdited(text->text()); // as typing does
        return sheet.applyAll() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    menu->preferredEditAction()->trigger();
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].objectName, QStringLiteral("PictilePropertySheet"));
    EXPECT_EQ(control->GetText(), u"From the sheet");
}

} // namespace
