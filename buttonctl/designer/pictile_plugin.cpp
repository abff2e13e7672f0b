/*
 * Lets Qt Designer offer CPictileCtrl and edit one through its property sheet. Designer reads the
 * descriptive strings and the icon from the plugin, calls initialize to register a factory with
 * the core's extension manager, and asks createWidget for a control to put on a form. When a task
 * menu is wanted for such a control, the factory makes one holding a single action. Triggering
 * that action runs the sheet on the control and passes the changed properties on to the form's
 * cursor.
 */
#include "pictile_plugin.h"

#include "buttonctl/pictilectrl.h"
#include "buttonctl/proppage.h"
#include "buttonctl/samples.h"
#include "prompt/prompt.h"

#include <QAction>
#include <QMetaProperty>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowCursorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QExtensionManager>

QString PictileDesignerPlugin::name() const { return QStringLiteral("CPictileCtrl"); }
QString PictileDesignerPlugin::group() const { return QStringLiteral("Vantor"); }
QString PictileDesignerPlugin::toolTip() const { return QStringLiteral("Pictile image button"); }
QString PictileDesignerPlugin::whatsThis() const {
    return QStringLiteral("A button drawn from up to five pictures and a caption.");
}
QString PictileDesignerPlugin::includeFile() const { return QStringLiteral("buttonctl/pictilectrl.h"); }
QIcon PictileDesignerPlugin::icon() const { return QIcon(QPixmap::fromImage(pictile::controlIcon())); }

QWidget* PictileDesignerPlugin::createWidget(QWidget* parent) {
    auto* control = new CPictileCtrl(parent);
    // A sample picture, so that the button shows its looks on the form; a
    // picture of the form's own goes into PictureUp.
    control->setPictureUp(QPixmap::fromImage(pictile::samplePicture(48)));
    control->setText(QStringLiteral("Pictile"));
    // The same 64 × 66 as the geometry in domXml; change the two together.
    control->resize(64, 66);
    return control;
}

// The flag turns a second call into a no-op, so the factory is not registered twice. The manager
// is the factory's parent and deletes it.
void PictileDesignerPlugin::initialize(QDesignerFormEditorInterface* core) {
    if (initialized_) return;
    if (QExtensionManager* manager = core->extensionManager())
        manager->registerExtensions(new PictileTaskMenuFactory(manager), Q_TYPEID(QDesignerTaskMenuExtension));
    initialized_ = true;
}

// The widget box shows the product name (displayname), not the class.
QString PictileDesignerPlugin::domXml() const {
    return QStringLiteral(
        "<ui language=\"c++\" displayname=\"Pictile\">\n"
        " <widget class=\"CPictileCtrl\" name=\"pictile\">\n"
        "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>64</width><height>66</height></rect></property>\n"
        " </widget>\n"
        "</ui>\n");
}

PictileTaskMenu::PictileTaskMenu(CPictileCtrl* control, QObject* parent)
    : QObject(parent), control_(control), properties_(new QAction(tr("Properties..."), this)) {
    connect(properties_, &QAction::triggered, this, &PictileTaskMenu::editProperties);
}

QAction* PictileTaskMenu::preferredEditAction() const { return properties_; }
QList<QAction*> PictileTaskMenu::taskActions() const { return {properties_}; }

void PictileTaskMenu::editProperties() {
    // Remember the Qt properties, so that what the sheet changed reaches the
    // form through the designer (and so the .ui file).
    const QMetaObject* meta = control_->metaObject();
    // Keyed by property name. Starting at propertyOffset leaves out what QWidget and QObject
    // declare.
    QVariantMap before;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        before[meta->property(i).name()] = meta->property(i).read(control_);
    pictile::PictilePropertySheet sheet({control_}, control_->window());
    if (prompt::prompter().exec(sheet) != QDialog::Accepted) return;
    QDesignerFormWindowInterface* form = QDesignerFormWindowInterface::findFormWindow(control_);
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        const QVariant now = p.read(control_);
        if (now == before[p.name()]) continue;
        // The control already holds the new value; setting it again through the cursor is what
        // makes Designer record it. A control outside a form window has no cursor and just keeps
        // its values.
        if (form) form->cursor()->setWidgetProperty(control_, QString::fromLatin1(p.name()), now);
    }
}

// Answers only for the task menu interface on a CPictileCtrl; anything else gets null, which means
// no extension. The new menu belongs to the parent passed in.
QObject* PictileTaskMenuFactory::createExtension(QObject* object, const QString& iid, QObject* parent) const {
    if (iid != Q_TYPEID(QDesignerTaskMenuExtension)) return nullptr;
    if (auto* control = qobject_cast<CPictileCtrl*>(object)) return new PictileTaskMenu(control, parent);
    return nullptr;
}
