/*
 * Describes the module to its host through a single table: type library, version, strings and the
 * two classes that can be created, the control and its property page. ModuleInfoOf builds the
 * table on first use, and LoadModuleString looks texts up in it, among them the page's caption.
 * Page objects count themselves in ModuleObjects for as long as they live.
 */
#include "linkctl/identity.h"

#include "linkctl/control.h"

#include "host/proppage.h"

namespace linkctl {

namespace {
std::unique_ptr<host::Control> createControl() { return std::make_unique<CQZ5ParserCtrl>(); }

// The property page "General"; Qt hosts build its window from
// ui::CQZ5ParserPropPage.
class PropPageObject : public host::PropertyPageObject {
public:
    PropPageObject()
        : PropertyPageObject(
              reinterpret_cast<const void*>(&ModuleInfoOf),
              {host::FromUtf8(LoadModuleString(IDS_QZ5PARSER_PPG_CAPTION)), kPropPageWidth, kPropPageHeight}) {
        // Runs only after the base is constructed. If that throws, neither this nor the destructor
        // runs, so the count stays balanced.
        ModuleObjects().up();
    }
    ~PropPageObject() override { ModuleObjects().down(); }
};

std::unique_ptr<host::Control> createPropPage() { return std::make_unique<PropPageObject>(); }
} // namespace

host::ObjectCounter& ModuleObjects() {
    static host::ObjectCounter counter;
    return counter;
}

const host::ModuleInfo& ModuleInfoOf() {
    // The lambda runs once, on the first call. It must not call LoadModuleString or create a page:
    // both come back here, and re-entering a static's initialisation is undefined. Storing the
    // address of createPropPage is no such call.
    static const host::ModuleInfo info = [] {
        host::ModuleInfo m;
        m.typeLib = {"QZ5PARSERLib", kTypeLibGuid, 1, 0, 1033, "QZ5Parser ActiveX Control module", "QZ5Parser.hlp"};
        m.version = {"1.0.0.1", "1.0.0.1", "QZ5Parser ActiveX Control Module", "QZ5PARSER", "QZ5PARSER.OCX"};
        m.strings = {{IDS_QZ5PARSER, "QZ5Parser Control"},
                     {IDS_QZ5PARSER_PPG, "QZ5Parser Property Page"},
                     {IDS_QZ5PARSER_PPG_CAPTION, "General"}};

        host::ClassInfo control;
        control.clsid = kControlClsid;
        control.progId = kControlProgId;
        control.typeName = "QZ5Parser Control";
        control.isControl = true;
        control.insertable = true;
        control.threading = "Apartment";
        control.miscStatus = kMiscStatus;
        control.toolboxBitmap = "IDB_QZ5PARSER 16x15";
        control.typeInfo = &CQZ5ParserCtrl::TypeInfoOf();
        control.dispatchHidden = true;
        control.create = &createControl;

        host::ClassInfo page;
        page.clsid = kPropPageClsid;
        page.progId = kPropPageProgId;
        page.typeName = "QZ5Parser Property Page";
        page.isControl = false;
        page.threading = "Apartment";
        page.create = &createPropPage;

        m.classes = {control, page};
        return m;
    }();
    return info;
}

// An id missing from the table gives an empty string, not an error.
std::string LoadModuleString(int id) {
    for (const auto& [key, text] : ModuleInfoOf().strings)
        if (key == id) return text;
    return {};
}

} // namespace linkctl
