#pragma once
#include "host/dispatch.h"
#include "host/hresult.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Miscellaneous status bits a control class registers.
namespace olemisc {
inline constexpr std::uint32_t RecomposeOnResize = 0x1;
inline constexpr std::uint32_t CantLinkInside = 0x10;
inline constexpr std::uint32_t InsideOut = 0x80;
inline constexpr std::uint32_t ActivateWhenVisible = 0x100;
inline constexpr std::uint32_t InvisibleAtRuntime = 0x400;
inline constexpr std::uint32_t SetClientSiteFirst = 0x20000;
} // namespace olemisc

struct VersionInfo {
    std::string fileVersion; // "1.0.0.1"
    std::string productVersion;
    std::string description;
    std::string internalName;
    std::string originalFileName;
};

struct TypeLibInfo {
    std::string name; // "QZ5PARSERLib"
    std::string guid; // "{…}"
    int majorVersion = 1;
    int minorVersion = 0;
    int locale = 1033;
    std::string helpString;
    std::string helpFile;
};

using ControlFactory = std::unique_ptr<Control> (*)();

// One creatable class of a module: a control or a property page.
struct ClassInfo {
    std::string clsid;     // "{…}"
    std::string progId;    // "QZ5PARSER.QZ5ParserCtrl.1"
    std::string typeName;  // registered type name
    bool isControl = true; // false: a property page
    bool insertable = false;
    std::string threading = "Apartment";
    std::uint32_t miscStatus = 0;
    std::string toolboxBitmap;          // resource name, informational
    const TypeInfo* typeInfo = nullptr; // controls only
    bool dispatchHidden = false;        // the dispatch interface carries the hidden flag
    ControlFactory create = nullptr;    // nullptr for classes not made through the runtime
};

// What a control module declares about itself; registration writes it.
struct ModuleInfo {
    TypeLibInfo typeLib;
    VersionInfo version;
    std::vector<std::pair<int, std::string>> strings; // string resources
    std::vector<ClassInfo> classes;
};

// The user's registry folder, where registration writes: $VANTOR_REGISTRY,
// else $XDG_DATA_HOME/vantor/registry, else ~/.local/share/vantor/registry.
std::filesystem::path RegistryDir();

// The system registry of an installed suite, filled at installation and read
// by every user after their own; empty when the program is not installed.
std::filesystem::path SystemRegistryDir();

// The folders a look-up reads, the first that knows a class wins: the given
// user folder (default RegistryDir()), then the system registry.
std::vector<std::filesystem::path> RegistrySearchPath(const std::filesystem::path& user = RegistryDir());

// How registration records a module's path. Absolute by default. A registry
// installed together with its modules (the system registry) records it
// relative to the registry folder, so the tree works from any prefix; a
// look-up resolves such a path against the folder it was read from.
enum class ModulePathForm { Absolute, RelativeToRegistry };
void SetModulePathForm(ModulePathForm form);

// Registration in two steps: the type description, then every class.
// Returns S_OK, SELFREG_E_TYPELIB or SELFREG_E_CLASS. Unregistration undoes
// the same two steps in the same order with the same codes.
HResult RegisterModule(const ModuleInfo& info, const std::string& modulePath,
                       const std::filesystem::path& registry = RegistryDir());
HResult UnregisterModule(const ModuleInfo& info, const std::filesystem::path& registry = RegistryDir());

// A registered class as read back from the registry.
struct RegisteredClass {
    std::string clsid, progId, typeName, modulePath, threading, typeLib;
    std::uint32_t miscStatus = 0;
    bool insertable = false;
    bool isControl = true;
};
// modulePath comes back absolute.
std::optional<RegisteredClass> LookupClass(const std::string& progIdOrClsid, const std::filesystem::path& registry);
std::optional<RegisteredClass> LookupClass(const std::string& progIdOrClsid,
                                           const std::vector<std::filesystem::path>& registries = RegistrySearchPath());

// The class factory a module hands out through DllGetClassObject.
class ClassFactory {
public:
    explicit ClassFactory(const ClassInfo& info) : info_(info) {}
    std::unique_ptr<Control> CreateInstance() const { return info_.create ? info_.create() : nullptr; }
    const ClassInfo& info() const { return info_; }

private:
    const ClassInfo& info_;
};

// Entry points every control module exports with C linkage.
using DllRegisterServerFn = HResult (*)();
using DllUnregisterServerFn = HResult (*)();
using DllGetClassObjectFn = HResult (*)(const char* clsid, const ClassFactory** factory);
using DllCanUnloadNowFn = HResult (*)();

// A loaded module; keeps the library loaded while controls made from it live.
class LoadedModule {
public:
    static std::shared_ptr<LoadedModule> Load(const std::string& path, std::string* error = nullptr);
    ~LoadedModule();
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    const std::string& path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
};

// A control created through the runtime, holding its module loaded.
struct ControlHandle {
    std::shared_ptr<LoadedModule> module;
    std::unique_ptr<Control> control;
    ~ControlHandle() { control.reset(); } // the control goes before its module
};

// Creates a control by program identifier or class id through the registry,
// or from a module path (its first control class). Returns nullptr with a
// reason in error on failure.
std::unique_ptr<ControlHandle> CreateControl(const std::string& progIdClsidOrPath, std::string* error,
                                             const std::filesystem::path& registry);
std::unique_ptr<ControlHandle>
CreateControl(const std::string& progIdClsidOrPath, std::string* error = nullptr,
              const std::vector<std::filesystem::path>& registries = RegistrySearchPath());

// Helpers for a module's exports.
HResult GetClassObjectFrom(const ModuleInfo& info, const char* clsid, const ClassFactory** factory);
// Process-wide count of live objects of a module, for DllCanUnloadNow.
class ObjectCounter {
public:
    void up() { ++count_; }
    void down() { --count_; }
    HResult canUnload() const { return count_ == 0 ? S_OK_ : S_FALSE_; }

private:
    int count_ = 0;
};

} // namespace host

// Defines the four exports of a control module from a function returning its
// ModuleInfo and an ObjectCounter. Use once per module, at namespace scope.
#define HOST_IMPLEMENT_MODULE(moduleInfoFn, counter)                                                                   \
    extern "C" __attribute__((visibility("default"))) host::HResult DllRegisterServer() {                              \
        return host::RegisterModule(moduleInfoFn(),                                                                    \
                                    host::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer)));              \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) host::HResult DllUnregisterServer() {                            \
        return host::UnregisterModule(moduleInfoFn());                                                                 \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) host::HResult DllGetClassObject(                                 \
        const char* clsid, const host::ClassFactory** factory) {                                                       \
        return host::GetClassObjectFrom(moduleInfoFn(), clsid, factory);                                               \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) host::HResult DllCanUnloadNow() { return (counter).canUnload(); }
