// The control module as a component: identity, self-registration in a
// temporary registry (and its failures), creation by program identifier,
// the regsvr command, and the listing a newcomer sees in the container.
#include "process.h"

#include "host/registry.h"
#include "linkctl/control.h"
#include "linkctl/identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace linkctl;
using linkctl::testing::RunProcess;
namespace fs = std::filesystem;

namespace {

// Reads the whole file into a string. A file that cannot be opened gives an empty string and no
// error, so a missing type description shows up in the caller as a failed search.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Identity, GuidsAreFixedWellFormedAndDistinct) {
    // The set drops duplicates, so a size below five means that two of the identifiers are equal.
    const std::set<std::string> guids{kTypeLibGuid, kDispatchGuid, kEventsGuid, kControlClsid, kPropPageClsid};
    EXPECT_EQ(guids.size(), 5u);
    // regex_match must cover the whole string, so the braces are required, and lower-case digits
    // or a trailing space are refused.
    const std::regex form(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    for (const auto& g : guids) EXPECT_TRUE(std::regex_match(g, form)) << g;
}

TEST(Identity, ModuleDeclaresItsTypeLibraryClassesStringsAndVersion) {
    const host::ModuleInfo& m = ModuleInfoOf();
    EXPECT_EQ(m.typeLib.name, "QZ5PARSERLib");
    EXPECT_EQ(m.typeLib.guid, kTypeLibGuid);
    EXPECT_EQ(m.typeLib.majorVersion, 1);
    EXPECT_EQ(m.typeLib.minorVersion, 0);
    EXPECT_EQ(m.typeLib.locale, 1033);
    EXPECT_EQ(m.typeLib.helpString, "QZ5Parser ActiveX Control module");
    EXPECT_EQ(m.typeLib.helpFile, "QZ5Parser.hlp");

    EXPECT_EQ(m.version.fileVersion, "1.0.0.1");
    EXPECT_EQ(m.version.productVersion, "1.0.0.1");
    EXPECT_EQ(m.version.description, "QZ5Parser ActiveX Control Module");
    EXPECT_EQ(m.version.internalName, "QZ5PARSER");

    EXPECT_EQ(LoadModuleString(1), "QZ5Parser Control");
    EXPECT_EQ(LoadModuleString(2), "QZ5Parser Property Page");
    EXPECT_EQ(LoadModuleString(200), "General");

    // The lines below index both entries, so a wrong size has to end the test here. The order is
    // checked too: the control comes first and the property page second.
    ASSERT_EQ(m.classes.size(), 2u);
    const host::ClassInfo& ctrl = m.classes[0];
    EXPECT_EQ(ctrl.clsid, kControlClsid);
    EXPECT_EQ(ctrl.progId, "QZ5PARSER.QZ5ParserCtrl.1");
    EXPECT_EQ(ctrl.typeName, "QZ5Parser Control");
    EXPECT_TRUE(ctrl.isControl);
    EXPECT_TRUE(ctrl.insertable);
    EXPECT_EQ(ctrl.threading, "Apartment");
    // The value is checked twice. The plain number catches a changed flag constant, and the flags
    // below spell out its six set bits: 0x20000, 0x400, 0x100, 0x80, 0x10 and 0x1.
    EXPECT_EQ(ctrl.miscStatus, 0x20591u);
    EXPECT_EQ(ctrl.miscStatus, host::olemisc::SetClientSiteFirst | host::olemisc::InvisibleAtRuntime |
                                   host::olemisc::ActivateWhenVisible | host::olemisc::InsideOut |
                                   host::olemisc::CantLinkInside | host::olemisc::RecomposeOnResize);
    EXPECT_TRUE(ctrl.dispatchHidden);
    // Stops before the pointer is used, because a null typeInfo would crash the next four checks.
    ASSERT_NE(ctrl.typeInfo, nullptr);
    EXPECT_EQ(ctrl.typeInfo->dispatchName, "_DQZ5Parser");
    EXPECT_EQ(ctrl.typeInfo->dispatchHelp, "Dispatch interface for QZ5Parser Control");
    EXPECT_EQ(ctrl.typeInfo->eventsName, "_DQZ5ParserEvents");
    EXPECT_EQ(ctrl.typeInfo->eventsHelp, "Event interface for QZ5Parser Control");

    const host::ClassInfo& page = m.classes[1];
    EXPECT_EQ(page.clsid, kPropPageClsid);
    EXPECT_EQ(page.progId, "QZ5PARSER.QZ5ParserPropPage.1");
    EXPECT_EQ(page.typeName, "QZ5Parser Property Page");
    EXPECT_FALSE(page.isControl);
}

// Gives each test its own registry path and a loaded module. The path may hold a folder, a plain
// file or nothing, depending on what the test does with it.
class Registration : public ::testing::Test {
protected:
    // registerServer takes no path, so the environment variable tells the module where to write.
    // Lookups in the tests pass the same path explicitly, which shows that both sides agree on the
    // place.
    void SetUp() override {
        // The process id keeps parallel runs apart and the test name keeps tests of one run apart,
        // as in linkctl-reg-4711-CreatesTheControlByProgramIdentifier.
        reg = fs::temp_directory_path() / ("linkctl-reg-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left. The folder is not
        // created again, so registration has to make it.
        fs::remove_all(reg);
        ::setenv("VANTOR_REGISTRY", reg.c_str(), 1);
        std::string error;
        module = host::LoadedModule::Load(QZ5PARSER_MODULE, &error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can use module
        // without checking it. TearDown still runs.
        ASSERT_TRUE(module) << error;
    }
    void TearDown() override {
        ::unsetenv("VANTOR_REGISTRY");
        // With an error code remove_all does not throw, so a failed clean-up cannot fail a test
        // that has passed.
        std::error_code ec;
        fs::remove_all(reg, ec);
    }
    fs::path reg;
    std::shared_ptr<host::LoadedModule> module;
};

TEST_F(Registration, WritesTheTypeDescriptionAndBothClasses) {
    ASSERT_EQ(module->registerServer(), host::S_OK_);

    // The file is named after the type library's identifier, braces included.
    const std::string tlb = readFile(reg / "typelib" / (std::string(kTypeLibGuid) + ".tlb"));
    // Each line is searched for on its own, so neither their order nor further lines in the file
    // matter. The newline at the end makes sure nothing follows the expected text. Every entry
    // must be a std::string, since a bare literal among them would break the deduction of the
    // list's type.
    for (const std::string& line : {
             std::string("typelib QZ5PARSERLib ") + kTypeLibGuid + " 1.0 1033\n",
             std::string("helpstring QZ5Parser ActiveX Control module\n"),
             std::string("helpfile QZ5Parser.hlp\n"),
             std::string("version 1.0.0.1 1.0.0.1\n"),
             std::string("dispinterface _DQZ5Parser ") + kDispatchGuid +
                 " hidden helpstring Dispatch interface for QZ5Parser Control\n",
             std::string("  1 property Connected() bool\n"),
             std::string("  31 indexed UpdateRate(short) float\n"),
             std::string("  -552 method AboutBox()\n"),
             std::string("eventinterface _DQZ5ParserEvents ") + kEventsGuid +
                 " helpstring Event interface for QZ5Parser Control\n",
             std::string("  24 event UpdateRate(float, long)\n"),
             std::string("coclass ") + kControlClsid +
                 " QZ5Parser Control control creatable default-source _DQZ5ParserEvents\n",
         })
        EXPECT_NE(tlb.find(line), std::string::npos) << line << "in\n" << tlb;

    const auto ctrl = host::LookupClass("QZ5PARSER.QZ5ParserCtrl.1", reg);
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(ctrl->clsid, kControlClsid);
    EXPECT_EQ(ctrl->typeName, "QZ5Parser Control");
    EXPECT_EQ(fs::path(ctrl->modulePath), fs::path(QZ5PARSER_MODULE));
    EXPECT_EQ(ctrl->threading, "Apartment");
    EXPECT_EQ(ctrl->miscStatus, 0x20591u);
    EXPECT_TRUE(ctrl->insertable);
    EXPECT_TRUE(ctrl->isControl);
    // The class entry refers to its type library by identifier and version, joined by one space.
    EXPECT_EQ(ctrl->typeLib, std::string(kTypeLibGuid) + " 1.0");
    // LookupClass takes a class identifier as well as a program identifier. This goes the other
    // way and must lead back to the same entry.
    EXPECT_EQ(host::LookupClass(kControlClsid, reg)->progId, "QZ5PARSER.QZ5ParserCtrl.1");

    const auto page = host::LookupClass("QZ5PARSER.QZ5ParserPropPage.1", reg);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->clsid, kPropPageClsid);
    EXPECT_EQ(page->typeName, "QZ5Parser Property Page");
    EXPECT_FALSE(page->isControl);
}

TEST_F(Registration, CreatesTheControlByProgramIdentifier) {
    ASSERT_EQ(module->registerServer(), host::S_OK_);
    std::string error;
    auto h = host::CreateControl("QZ5PARSER.QZ5ParserCtrl.1", &error, reg);
    ASSERT_TRUE(h) << error;
    EXPECT_EQ(h->control->typeInfo().dispatchName, "_DQZ5Parser");
    EXPECT_EQ(h->module->canUnloadNow(), host::S_FALSE_); // an object is alive
    // The value is put by member name and read back by number, so both ways of addressing Hush
    // must reach the same property.
    const std::vector<host::Variant> on{host::Variant(true)};
    ASSERT_TRUE(h->control->Invoke("Hush", host::InvokeKind::Put, on).ok());
    EXPECT_EQ(h->control->Invoke(dispid::Hush, host::InvokeKind::Get, {}).value, host::Variant(true));
    // The module pointer is copied out first because h cannot be followed after the reset.
    // Dropping the handle releases the control, and the answer then changes from S_FALSE_ to
    // S_OK_.
    auto m = h->module;
    h.reset();
    EXPECT_EQ(m->canUnloadNow(), host::S_OK_);
}

TEST_F(Registration, CreatesThePropertyPageByProgramIdentifier) {
    ASSERT_EQ(module->registerServer(), host::S_OK_);
    std::string error;
    auto h = host::CreateControl("QZ5PARSER.QZ5ParserPropPage.1", &error, reg);
    ASSERT_TRUE(h) << error;
    EXPECT_EQ(h->module->canUnloadNow(), host::S_FALSE_); // the page keeps its module loaded
    auto m = h->module;
    h.reset();
    EXPECT_EQ(m->canUnloadNow(), host::S_OK_);

    // Through the container: its members, caption and size in dialog units.
    const auto r = RunProcess({CONTAINER_EXE, "--registry", reg.string(), "QZ5PARSER.QZ5ParserPropPage.1"}, {},
                              "members\nget Caption\nget Width\nget Height\n");
    EXPECT_EQ(r.exitCode, 0);
    // The member listing ends with a lone "=" line, and each get answers with "= " and the value.
    // Text is printed in quotes and numbers are not, so the three gets give "General", 250 and 62.
    EXPECT_EQ(r.out, "1 property Caption() text readonly\n2 property Width() long readonly\n"
                     "3 property Height() long readonly\n=\n= \"General\"\n= 250\n= 62\n");
}

TEST_F(Registration, UnregistrationRemovesWhatRegistrationWrote) {
    ASSERT_EQ(module->registerServer(), host::S_OK_);
    ASSERT_EQ(module->unregisterServer(), host::S_OK_);
    EXPECT_FALSE(host::LookupClass("QZ5PARSER.QZ5ParserCtrl.1", reg));
    EXPECT_FALSE(host::LookupClass("QZ5PARSER.QZ5ParserPropPage.1", reg));
    // The type description has to go as well as the two class entries.
    EXPECT_FALSE(fs::exists(reg / "typelib" / (std::string(kTypeLibGuid) + ".tlb")));
}

TEST_F(Registration, EachFailingStepReturnsItsCode) {
    // One row holds a way to spoil the registry and the codes both calls must then return. The
    // name appears in the trace of a failed check.
    struct Case {
        const char* name;
        std::function<void()> breakRegistry;
        host::HResult registerCode;
        host::HResult unregisterCode;
    };
    // Files where folders belong make any step fail, whoever runs the test.
    const Case cases[] = {
        {"registry cannot be written", [&] { std::ofstream(reg) << "not a folder"; }, host::SELFREG_E_TYPELIB,
         host::SELFREG_E_TYPELIB},
        {"class step fails",
         [&] {
             // The root is a proper folder here, so the type library step gets through and the
             // failure comes from the class step. In the row above the root itself is a file, and
             // the first step already fails.
             fs::create_directories(reg);
             // The temporary stream is closed at the end of the statement, so the file is in place
             // before registerServer runs.
             std::ofstream(reg / "classes") << "not a folder";
         },
         host::SELFREG_E_CLASS, host::SELFREG_E_CLASS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from nothing. Without this the file left by the first row would stand
        // where the second row needs a folder.
        fs::remove_all(reg);
        c.breakRegistry();
        EXPECT_EQ(module->registerServer(), c.registerCode);
        EXPECT_EQ(module->unregisterServer(), c.unregisterCode);
        // A lookup in a spoiled registry finds nothing, and the failed registration has left no
        // usable class behind.
        EXPECT_FALSE(host::LookupClass("QZ5PARSER.QZ5ParserCtrl.1", reg));
    }
}

TEST_F(Registration, RegsvrCommandRegistersUnregistersAndPrintsTheCode) {
    const std::string mod = QZ5PARSER_MODULE;
    auto r = RunProcess({REGSVR_EXE, "--registry", reg.string(), mod}, {}, "");
    EXPECT_EQ(r.exitCode, 0);
    // The whole output is compared: exported function, module path as given, result code as eight
    // hex digits, and its name.
    EXPECT_EQ(r.out, "DllRegisterServer in " + mod + " succeeded: 0x00000000 S_OK\n");
    EXPECT_TRUE(host::LookupClass("QZ5PARSER.QZ5ParserCtrl.1", reg));

    // What a newcomer sees: the control by program identifier, its members in order.
    const auto viaProgId =
        RunProcess({CONTAINER_EXE, "--registry", reg.string(), "QZ5PARSER.QZ5ParserCtrl.1"}, {}, "members\n");
    // Here the container gets the module file itself instead of a program identifier. Equal output
    // shows that both ways lead to the same control.
    const auto viaPath = RunProcess({CONTAINER_EXE, mod}, {}, "members\n");
    EXPECT_EQ(viaProgId.exitCode, 0);
    EXPECT_EQ(viaProgId.out, viaPath.out);
    EXPECT_TRUE(viaProgId.out.starts_with("1 property Connected() bool\n2 property Hush() bool\n3 method Connect()\n"));
    // The listing is not sorted by number: -552 comes after 31, and the lone "=" closes it.
    EXPECT_TRUE(viaProgId.out.ends_with("31 indexed UpdateRate(short) float\n-552 method AboutBox()\n=\n"));

    r = RunProcess({REGSVR_EXE, "-u", "--registry", reg.string(), mod}, {}, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "DllUnregisterServer in " + mod + " succeeded: 0x00000000 S_OK\n");
    // With the class entry gone the container cannot resolve the program identifier and exits with
    // 1.
    EXPECT_EQ(RunProcess({CONTAINER_EXE, "--registry", reg.string(), "QZ5PARSER.QZ5ParserCtrl.1"}, {}, "").exitCode, 1);

    // Puts a file in place of the registry folder, as the first row of the failing steps does, to
    // see how the command reports the code.
    fs::remove_all(reg);
    std::ofstream(reg) << "not a folder";
    r = RunProcess({REGSVR_EXE, "--registry", reg.string(), mod}, {}, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "DllRegisterServer in " + mod + " failed: 0x80040200 SELFREG_E_TYPELIB\n");

    // A module path that does not exist must also end in exit code 1. The message is not checked.
    EXPECT_EQ(RunProcess({REGSVR_EXE, "--registry", reg.string(), "/no/such/QZ5Parser.so"}, {}, "").exitCode, 1);
}

} // namespace
