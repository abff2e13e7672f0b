// The Pictile control module: the runtime's four entry points, the module's
// identity and the class table (the control and its property page).
#include "buttonctl/pictilemodel.h"

#include "host/proppage.h"
#include "host/registry.h"

#include <QGuiApplication>

namespace {

host::ObjectCounter g_objects;

// Controls made through the runtime keep the module loaded while they live.
// They are the model alone: the host gives them their surface (host::View).
class ModulePictile : public pictile::PictileModel {
public:
    ModulePictile() { g_objects.up(); }
    ~ModulePictile() override { g_objects.down(); }
};

// The model draws into QImages, which need no application object; its
// caption needs fonts, and Qt's font database needs a QGuiApplication. A
// host without any application object (the command-line container) gets a
// QGuiApplication here, never a QApplication: the module loads no widgets.
// With no display it renders off screen.
bool ensureApplication() {
    if (QCoreApplication::instance()) return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "Pictile";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives as long as the process
    return true;
}

std::unique_ptr<host::Control> createControl() {
    if (!ensureApplication()) return nullptr; // a QCoreApplication cannot draw a caption
    return std::make_unique<ModulePictile>();
}

const host::ModuleInfo& moduleInfo();

// The property page "General" (dialog 200, 250 x 110 dialog units). Its
// window is CPictilePropPage of the page library, built by Qt hosts.
class ModulePropPage : public host::PropertyPageObject {
public:
    ModulePropPage() : PropertyPageObject(reinterpret_cast<const void*>(&moduleInfo), {pageCaption(), 250, 110}) {
        g_objects.up();
    }
    ~ModulePropPage() override { g_objects.down(); }

private:
    static std::u16string pageCaption() {
        for (const auto& [id, text] : moduleInfo().strings)
            if (id == 200) return host::FromUtf8(text);
        return {};
    }
};

std::unique_ptr<host::Control> createPropPage() { return std::make_unique<ModulePropPage>(); }

const host::ModuleInfo& moduleInfo() {
    static const host::ModuleInfo info = [] {
        host::ModuleInfo m;
        m.typeLib = {
            "PICTILELib", "{5E0C1A40-7B2D-4C8E-9A61-3F4B2D7C1A01}", 1, 0, 1033, "Pictile ActiveX Control module",
            "Pictile.hlp"};
        m.version = {"1.0.0.2", "1.0.0.1", "Pictile ActiveX Control Module", "PICTILE", "Pictile.so"};
        m.strings = {{1, "Pictile 1.0 Control"}, {2, "Pictile 1.0 Property Page"}, {200, "General"}};

        host::ClassInfo control;
        control.clsid = "{5E0C1A40-7B2D-4C8E-9A61-3F4B2D7C1A03}";
        control.progId = "PICTILE.PictileCtrl.1";
        control.typeName = "Pictile 1.0 Control";
        control.insertable = true;
        control.threading = "Apartment";
        control.miscStatus = host::olemisc::ActivateWhenVisible | host::olemisc::SetClientSiteFirst |
                             host::olemisc::InsideOut | host::olemisc::CantLinkInside |
                             host::olemisc::RecomposeOnResize; // 0x20191
        control.toolboxBitmap = "1";
        control.typeInfo = &pictile::PictileModel::typeInfoOf();
        control.create = &createControl;

        host::ClassInfo page;
        page.clsid = "{5E0C1A40-7B2D-4C8E-9A61-3F4B2D7C1A04}";
        page.progId = "PICTILE.PictilePropPage.1";
        page.typeName = "Pictile 1.0 Property Page";
        page.isControl = false;
        page.create = &createPropPage;

        m.classes = {control, page};
        return m;
    }();
    return info;
}

} // namespace

HOST_IMPLEMENT_MODULE(moduleInfo, g_objects)
