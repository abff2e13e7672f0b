// Contract of the component runtime, checked through a tiny control module
// loaded the way every host loads controls.
#include "host/dispatch.h"
#include "host/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace host;

namespace {

// Plays both roles a host has towards a control, event sink and site, and only records what
// arrives, so tests can check count, order and content after a call.
struct Recorder : EventSink, Site {
    std::vector<std::pair<DispId, std::vector<Variant>>> events;
    std::vector<std::pair<std::u16string, std::u16string>> messages; // caption, text
    int modified = 0;
    // The span only borrows the arguments, so they are copied into a vector that stays valid after
    // the event returns.
    void OnEvent(DispId id, std::span<const Variant> p) override { events.push_back({id, {p.begin(), p.end()}}); }
    void ShowMessage(const std::u16string& text, const std::u16string& caption) override {
        messages.push_back({caption, text});
    }
    void SetModified() override { ++modified; }
};

// Gives a test its own registry folder, named after process and test so that parallel runs do not
// share entries, and holds the tiny module loaded. SetUp only clears the folder and does not
// create it; a test or the registration it calls has to do that.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        reg = fs::temp_directory_path() / ("vantor-reg-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(reg);
        std::string error;
        module = LoadedModule::Load(TINY_MODULE, &error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests may use module
        // without checking it.
        ASSERT_TRUE(module) << error;
    }
    void TearDown() override {
        // The error-code overloads keep TearDown from throwing, as when a test never created the
        // folder. Owner rights are restored first because a folder without them could not be
        // emptied.
        std::error_code ec;
        fs::permissions(reg, fs::perms::owner_all, ec);
        fs::remove_all(reg, ec);
    }
    // Creates the control straight from the module's path, so no registration is needed. EXPECT is
    // used because the ASSERT macros return without a value and cannot stand in a function that
    // returns one.
    std::unique_ptr<ControlHandle> create() {
        std::string error;
        auto h = CreateControl(TINY_MODULE, &error, reg);
        EXPECT_TRUE(h) << error;
        return h;
    }
    fs::path reg;
    std::shared_ptr<LoadedModule> module;
};

TEST_F(Runtime, InvokeByNumberAndByNameReachTheSameMember) {
    auto h = create();
    Control& c = *h->control;
    std::vector<Variant> args{Variant(true)};
    ASSERT_TRUE(c.Invoke(1, InvokeKind::Put, args).ok());
    // The value went in by number and comes back by name, in another letter case, which shows that
    // both routes end at the same stored property.
    EXPECT_EQ(c.Invoke("flag", InvokeKind::Get, {}).value, Variant(true)); // names are case-blind
    EXPECT_EQ(c.IdOfName("Secret"), 4); // hidden from the description, not from names
    EXPECT_EQ(c.Invoke("Secret", InvokeKind::Get, {}).value, Variant(std::int32_t{42}));
}

TEST_F(Runtime, ArgumentsAreCheckedAndConvertedToDeclaredTypes) {
    auto h = create();
    Control& c = *h->control;
    // A 32-bit index converts to the declared 16-bit one…
    std::vector<Variant> put{Variant(std::int32_t{2}), Variant(std::int32_t{-7})};
    // In a put the index comes first and the new value last, so this stores -7 at index 2, and the
    // get below passes the index alone.
    ASSERT_TRUE(c.Invoke(2, InvokeKind::Put, put).ok());
    std::vector<Variant> idx{Variant(std::int32_t{2})};
    EXPECT_EQ(c.Invoke(2, InvokeKind::Get, idx).value, Variant(std::int32_t{-7}));
    // …but not when it overflows it.
    std::vector<Variant> big{Variant(std::int32_t{70000})};
    // 70000 is above 32767. Cutting it to 16 bits would give 4464 and quietly address another
    // element, so the call must fail instead.
    EXPECT_EQ(c.Invoke(2, InvokeKind::Get, big).hr, DISP_E_TYPEMISMATCH);

    struct Case {
        const char* why;
        DispId id;
        InvokeKind kind;
        std::vector<Variant> args;
        HResult hr;
    };
    // The invoke kind is part of finding the member: a known number used with the wrong kind
    // reports member not found, not a wrong argument count. Count and type errors appear only once
    // number and kind match.
    const std::vector<Case> cases = {
        {"unknown number", 99, InvokeKind::Method, {}, DISP_E_MEMBERNOTFOUND},
        {"method read as a property", 3, InvokeKind::Get, {}, DISP_E_MEMBERNOTFOUND},
        {"property called as a method", 1, InvokeKind::Method, {}, DISP_E_MEMBERNOTFOUND},
        {"read-only put", 4, InvokeKind::Put, {Variant(std::int32_t{1})}, DISP_E_MEMBERNOTFOUND},
        {"too few arguments", 3, InvokeKind::Method, {Variant(u"x")}, DISP_E_BADPARAMCOUNT},
        {"index missing", 2, InvokeKind::Get, {}, DISP_E_BADPARAMCOUNT},
        {"number for a text",
         3,
         InvokeKind::Method,
         {Variant(std::int32_t{1}), Variant(std::int32_t{1})},
         DISP_E_TYPEMISMATCH},
        {"text for a number", 1, InvokeKind::Put, {Variant(u"yes")}, DISP_E_TYPEMISMATCH},
    };
    for (const auto& k : cases) EXPECT_EQ(c.Invoke(k.id, k.kind, k.args).hr, k.hr) << k.why;
    // An unknown name has its own code, different from the one for an unknown number in the table
    // above.
    EXPECT_EQ(c.Invoke("Nope", InvokeKind::Method, {}).hr, DISP_E_UNKNOWNNAME);
}

TEST_F(Runtime, EventsArriveSynchronouslyInOrderBeforeTheCallReturns) {
    auto h = create();
    Recorder r;
    h->control->Advise(&r);
    std::vector<Variant> args{Variant(u"hi"), Variant(std::int32_t{3})};
    ASSERT_TRUE(h->control->Invoke("Say", InvokeKind::Method, args).ok());
    // No event loop runs between the call and this check, so the three events can only have been
    // delivered inside Invoke. The size is asserted because the loop below indexes up to 2.
    ASSERT_EQ(r.events.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.events[k].first, 1);
        EXPECT_EQ(r.events[k].second, (std::vector<Variant>{Variant(u"hi"), Variant(std::int32_t{k})}));
    }
    h->control->Advise(nullptr);
    // The same call would add three more events if the sink were still attached, so an unchanged
    // count proves that advising null detaches it.
    h->control->Invoke("Say", InvokeKind::Method, args);
    EXPECT_EQ(r.events.size(), 3u); // unadvised sinks hear nothing
}

TEST_F(Runtime, SiteShowsMessagesCaptionedWithTheModuleNameAndTracksModified) {
    auto h = create();
    Recorder r;
    h->control->SetSite(&r);
    h->control->Invoke("Warn", InvokeKind::Method, {});
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].first, u"TinyCtrl"); // module file name without extension
    EXPECT_EQ(r.messages[0].second, u"Careful");
    std::vector<Variant> args{Variant(false)};
    // One property put must do two things: set the control's own modified flag and notify the site
    // exactly once.
    h->control->Invoke(1, InvokeKind::Put, args);
    EXPECT_TRUE(h->control->IsModified());
    EXPECT_EQ(r.modified, 1);
}

TEST(Picture, SizesConvertToHimetricWithoutOverflow) {
    // Picture headers may claim any 32-bit size; width * 2540 overflowed 32 bits.
    struct Row {
        const char* name;
        int pixels;
        std::int64_t himetric;
    };
    // The expected values are pixels * 2540 / 96, cut toward zero: 10 pixels give 25400 / 96 =
    // 264.58, so 264. For the smallest int the result is -56818838186.67 before the cut, and its
    // last digits differ from the largest int because its magnitude is one greater.
    const Row rows[] = {
        {"one inch at 96 pixels per inch", 96, 2540},
        {"a fraction truncates toward zero", 10, 264},
        {"a header claiming 1,000,000", 1000000, 26458333},
        {"the largest int", std::numeric_limits<int>::max(), 56818838160},
        {"the smallest int, which has no positive counterpart", std::numeric_limits<int>::min(), -56818838186},
    };
    for (const auto& r : rows) {
        Picture p;
        // Both sides get the same size, so a single expected number checks width and height.
        p.widthPixels = p.heightPixels = r.pixels;
        EXPECT_EQ(p.widthHimetric(), r.himetric) << r.name;
        EXPECT_EQ(p.heightHimetric(), r.himetric) << r.name;
    }
}

TEST_F(Runtime, RegistrationMakesTheClassCreatableByProgramIdentifier) {
    ::setenv("VANTOR_REGISTRY", reg.c_str(), 1);
    // Registration takes its target folder from the environment variable set above, while the
    // look-ups below are handed the folder as an argument. Both must name reg for the entry to be
    // found.
    ASSERT_EQ(module->registerServer(), S_OK_);
    auto cls = LookupClass("TINY.TinyCtrl.1", reg);
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->miscStatus, 0x20191u);
    EXPECT_TRUE(cls->insertable);
    EXPECT_EQ(cls->threading, "Apartment");
    // Both paths are resolved to their canonical form, since the recorded path may be spelled
    // differently from TINY_MODULE and still name the same file.
    EXPECT_EQ(fs::canonical(cls->modulePath), fs::canonical(TINY_MODULE));

    std::string error;
    auto h = CreateControl("TINY.TinyCtrl.1", &error, reg);
    ASSERT_TRUE(h) << error;
    EXPECT_EQ(h->control->typeInfo().dispatchName, "_DTiny");
    EXPECT_EQ(module->canUnloadNow(), S_FALSE_); // a live object keeps the module
    // The control has to go before the next check, because the module reports that it can unload
    // only when no object of its own is alive.
    h.reset();
    EXPECT_EQ(module->canUnloadNow(), S_OK_);

    ASSERT_EQ(module->unregisterServer(), S_OK_);
    EXPECT_FALSE(LookupClass("TINY.TinyCtrl.1", reg));
    EXPECT_FALSE(CreateControl("TINY.TinyCtrl.1", &error, reg));
    // The message is checked too, so a creation that failed for another reason, such as a module
    // that would not load, does not pass.
    EXPECT_NE(error.find("not registered"), std::string::npos);
    ::unsetenv("VANTOR_REGISTRY");
}

// Entries name their module absolutely, whatever folder registration ran in,
// or relative to the registry folder when asked (the system registry), and a
// look-up gives the module back as an absolute path either way.
TEST_F(Runtime, RegistrationRecordsModulePathsThatOutliveTheWorkingFolder) {
    // The class description is built by hand, so no module has to be loaded. The Path.so files
    // named below are never created, which shows that registering and looking up work on paths
    // alone.
    static const TypeInfo kNoMembers{};
    ModuleInfo info;
    info.typeLib = {"PathLib", "{0A000000-0000-4000-8000-0000000000A1}", 1, 0, 1033, "", ""};
    ClassInfo c;
    c.clsid = "{0A000000-0000-4000-8000-0000000000A2}";
    c.progId = "PATH.PathCtrl.1";
    c.typeInfo = &kNoMembers;
    info.classes.push_back(c);

    const fs::path cwd = fs::current_path();
    struct Case {
        const char* why;
        std::string module;
        ModulePathForm form;
        std::string recorded; // the module= line as written
        fs::path found;       // what a look-up returns
    };
    // The store lies two levels below reg, so the way from it to reg/lib/Path.so is
    // "../../lib/Path.so", the text expected in the relative case.
    const fs::path store = reg / "share" / "registry";
    const std::vector<Case> cases = {
        {"relative module path, absolute form", "mods/Path.so", ModulePathForm::Absolute,
         (cwd / "mods/Path.so").string(), cwd / "mods/Path.so"},
        {"absolute path, absolute form", "/opt/x/../y/Path.so", ModulePathForm::Absolute, "/opt/y/Path.so",
         "/opt/y/Path.so"},
        {"path relative to the registry", (reg / "lib" / "Path.so").string(), ModulePathForm::RelativeToRegistry,
         "../../lib/Path.so", reg / "lib" / "Path.so"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // The path form is a setting shared by the whole process. It is switched back before the
        // look-up, which must work out from the recorded text alone whether a path is relative,
        // and later tests then start from the absolute form again.
        SetModulePathForm(k.form);
        // The same class is registered in all three rounds, so a later round must replace the
        // earlier entry for the look-up to find the new path.
        ASSERT_EQ(RegisterModule(info, k.module, store), S_OK_);
        SetModulePathForm(ModulePathForm::Absolute);
        // The entry is read as plain text because a look-up returns an absolute path and would
        // hide which form was written. The prefix "module=" is seven characters long, hence the
        // substr below.
        std::ifstream in(store / "classes" / (c.clsid + ".class"));
        std::string line, recorded;
        while (std::getline(in, line))
            if (line.rfind("module=", 0) == 0) recorded = line.substr(7);
        EXPECT_EQ(recorded, k.recorded);
        const auto cls = LookupClass("PATH.PathCtrl.1", store);
        ASSERT_TRUE(cls);
        EXPECT_EQ(fs::path(cls->modulePath), k.found);
    }
}

// The user's registry is read before the system's; a tree whose registry
// records relative paths keeps working when it is moved as a whole.
TEST_F(Runtime, TheUsersRegistryComesFirstAndAMovedSystemTreeStillWorks) {
    // The module goes into tree/lib and the registry into tree/share/registry, so the relative
    // path between them survives moving the tree as a whole.
    const fs::path tree = reg / "tree", moved = reg / "moved", user = reg / "user";
    fs::create_directories(tree / "lib");
    fs::copy_file(TINY_MODULE, tree / "lib" / "TinyCtrl.so");
    std::string error;
    // A copy loaded from the tree registers itself into the tree's registry.
    auto copy = LoadedModule::Load((tree / "lib" / "TinyCtrl.so").string(), &error);
    ASSERT_TRUE(copy) << error;
    ::setenv("VANTOR_REGISTRY", (tree / "share" / "registry").c_str(), 1);
    SetModulePathForm(ModulePathForm::RelativeToRegistry);
    // The result is kept and asserted only after the path form and the environment variable are
    // restored, so a failure here does not leak either setting into later tests.
    const HResult hr = copy->registerServer();
    SetModulePathForm(ModulePathForm::Absolute);
    ::unsetenv("VANTOR_REGISTRY");
    ASSERT_EQ(hr, S_OK_);
    // The old place is gone after the rename, so an entry that had recorded an absolute path could
    // no longer lead to the file.
    fs::rename(tree, moved);

    // Order decides which entry wins. The user folder does not exist yet at this point, so the
    // first look-up also shows that a missing registry is passed over and the search goes on.
    const std::vector<fs::path> search{user, moved / "share" / "registry"};
    auto cls = LookupClass("TINY.TinyCtrl.1", search);
    ASSERT_TRUE(cls) << "the system registry alone knows the class";
    EXPECT_EQ(fs::path(cls->modulePath), moved / "lib" / "TinyCtrl.so");
    auto h = CreateControl("TINY.TinyCtrl.1", &error, search);
    ASSERT_TRUE(h) << error;
    EXPECT_EQ(fs::path(h->module->path()), moved / "lib" / "TinyCtrl.so");

    // Registered in the user's folder too, the user's entry wins.
    ::setenv("VANTOR_REGISTRY", user.c_str(), 1);
    ASSERT_EQ(module->registerServer(), S_OK_);
    ::unsetenv("VANTOR_REGISTRY");
    cls = LookupClass("TINY.TinyCtrl.1", search);
    ASSERT_TRUE(cls);
    // Both registries now know the class. Finding TINY_MODULE and not the moved copy shows that
    // the first folder in the list was used.
    EXPECT_EQ(fs::canonical(cls->modulePath), fs::canonical(TINY_MODULE));
}

TEST_F(Runtime, RegistrationFailuresReportTheStepThatFailed) {
    ::setenv("VANTOR_REGISTRY", reg.c_str(), 1);
    // A registry path that is a plain file cannot take a type description.
    fs::create_directories(reg.parent_path());
    { std::ofstream(reg.string()) << "not a folder"; }
    // With a file where the registry folder should be, nothing can be stored beneath it, so the
    // first step, the type description, already fails.
    EXPECT_EQ(module->registerServer(), SELFREG_E_TYPELIB);
    // The file must be removed before a real folder of the same name can be created for the second
    // half.
    fs::remove(reg);
    // A class folder blocked by a file fails the second step only.
    fs::create_directories(reg);
    { std::ofstream((reg / "classes").string()) << "blocked"; }
    // The registry folder itself is usable now, so the type description succeeds and only the
    // class entry, which needs a folder named classes, fails. The different code tells a caller
    // how far registration got.
    EXPECT_EQ(module->registerServer(), SELFREG_E_CLASS);
    ::unsetenv("VANTOR_REGISTRY");
}

} // namespace
