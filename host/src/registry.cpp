/*
 * Keeps a registry of control classes as small text files and creates controls from it.
 * RegisterModule writes a type library entry, then for each class an entry under its CLSID and a
 * ProgID file that holds the CLSID; UnregisterModule deletes the same files. LookupClass follows
 * ProgID to CLSID to class entry, and CreateControl loads the module named there, asks it for a
 * factory and makes the object. GetClassObjectFrom answers such a request from a module's class
 * table. The form of recorded paths and the table of factories are shared by the whole process.
 */
#include "host/registry.h"
#include "host/wholefile.h"

#include "host/location.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace host {

// The first variable that is set and not empty decides; an empty one counts as unset. With just
// HOME=/home/me the result is /home/me/.local/share/vantor/registry.
fs::path RegistryDir() {
    if (const char* r = std::getenv("VANTOR_REGISTRY"); r && *r) return r;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "vantor" / "registry";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "vantor" / "registry";
}

fs::path SystemRegistryDir() { return Layout().systemRegistry; }

// The user's folder comes first, so its entries hide system entries of the same name in
// LookupClass. The system folder is left out when there is none or when it is the same path.
std::vector<fs::path> RegistrySearchPath(const fs::path& user) {
    std::vector<fs::path> folders{user};
    if (fs::path system = SystemRegistryDir(); !system.empty() && system != user) folders.push_back(system);
    return folders;
}

namespace {
std::atomic<ModulePathForm> modulePathForm{ModulePathForm::Absolute};
} // namespace

// Affects entries written afterwards, so it has to be called before RegisterModule; existing
// entries keep their form.
void SetModulePathForm(ModulePathForm form) { modulePathForm = form; }

namespace {

bool writeFile(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // WriteFileWhole renames a finished temporary over the entry, so a concurrent reader sees the
    // old text or the new, never half of one.
    return !ec && WriteFileWhole(path, text);
}

// An absent file counts as removed, so UnregisterModule can be repeated after it stopped halfway.
bool removeFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec); // false without error when absent
    return !ec;
}

fs::path typeLibPath(const fs::path& reg, const TypeLibInfo& t) { return reg / "typelib" / (t.guid + ".tlb"); }
// The CLSID goes into the file name with its braces; LookupClass relies on the leading '{' to tell
// a CLSID from a ProgID.
fs::path classPath(const fs::path& reg, const std::string& clsid) { return reg / "classes" / (clsid + ".class"); }
fs::path progIdPath(const fs::path& reg, const std::string& progId) { return reg / "progids" / progId; }

// The 0x prefix lets strtoul with base 0 in LookupClass read the number back: 131473 is written as
// 0x20191.
std::string hex32(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

std::string describeTypeLib(const ModuleInfo& info, const std::string& modulePath) {
    std::ostringstream o;
    const auto& t = info.typeLib;
    o << "typelib " << t.name << ' ' << t.guid << ' ' << t.majorVersion << '.' << t.minorVersion << ' ' << t.locale
      << '\n';
    o << "helpstring " << t.helpString << '\n';
    o << "helpfile " << t.helpFile << '\n';
    o << "module " << modulePath << '\n';
    o << "version " << info.version.fileVersion << ' ' << info.version.productVersion << '\n';
    for (const auto& c : info.classes) {
        // Property pages and controls without type information get no interface lines here, though
        // RegisterModule still writes their class entries.
        if (!c.isControl || !c.typeInfo) continue;
        const TypeInfo& ti = *c.typeInfo;
        o << "dispinterface " << ti.dispatchName << (ti.dispatchGuid.empty() ? "" : " " + ti.dispatchGuid)
          << (c.dispatchHidden ? " hidden" : "") << " helpstring " << ti.dispatchHelp << '\n';
        for (const auto& m : ti.members)
            if (m.described) o << "  " << DescribeMember(m) << '\n';
        o << "eventinterface " << ti.eventsName << (ti.eventsGuid.empty() ? "" : " " + ti.eventsGuid) << " helpstring "
          << ti.eventsHelp << '\n';
        for (const auto& e : ti.events) o << "  " << DescribeEvent(e) << '\n';
        o << "coclass " << c.clsid << ' ' << c.typeName << " control creatable default-source " << ti.eventsName
          << '\n';
    }
    return o.str();
}

// The keys must match those LookupClass asks for. Values have to stay on one line, since
// readKeyValues splits the text at newlines.
std::string describeClass(const ClassInfo& c, const TypeLibInfo& t, const std::string& modulePath) {
    std::ostringstream o;
    o << "clsid=" << c.clsid << '\n'
      << "progid=" << c.progId << '\n'
      << "typename=" << c.typeName << '\n'
      << "module=" << modulePath << '\n'
      << "kind=" << (c.isControl ? "control" : "propertypage") << '\n'
      << "threading=" << c.threading << '\n'
      << "insertable=" << (c.insertable ? 1 : 0) << '\n'
      << "miscstatus=" << hex32(c.miscStatus) << '\n'
      << "toolboxbitmap=" << c.toolboxBitmap << '\n'
      << "typelib=" << t.guid << ' ' << t.majorVersion << '.' << t.minorVersion << '\n';
    return o.str();
}

std::map<std::string, std::string> readKeyValues(const fs::path& path) {
    std::map<std::string, std::string> kv;
    std::string text;
    ReadFileWhole(path, text); // an entry that is no regular file within the bound is no entry
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Splits at the first '=', so a module path may contain that character itself. A repeated
        // key keeps its last value.
        if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return kv;
}

// The module path as an entry records it: absolute, so that the entry does
// not depend on the folder the module was registered from, or relative to
// the registry folder when asked for.
std::string recordedModulePath(const std::string& modulePath, const fs::path& reg) {
    std::error_code ec;
    const fs::path module = fs::absolute(modulePath, ec).lexically_normal();
    if (ec) return modulePath;
    if (modulePathForm == ModulePathForm::RelativeToRegistry) {
        const fs::path base = fs::absolute(reg, ec).lexically_normal();
        if (!ec) {
            // Module /opt/v/lib/a.so with registry /opt/v/lib/registry is recorded as ../a.so,
            // which LookupClass joins to the registry folder again. The result is empty when no
            // relative path can be formed, and the absolute one is recorded instead.
            const fs::path rel = module.lexically_relative(base);
            if (!rel.empty()) return rel.string();
        }
    }
    return module.string();
}

} // namespace

// Stops at the first failure and leaves the entries written so far; a repeated call overwrites
// them. An empty type library GUID, CLSID or ProgID is refused, as file names are built from them.
HResult RegisterModule(const ModuleInfo& info, const std::string& givenModulePath, const fs::path& reg) {
    const std::string modulePath = recordedModulePath(givenModulePath, reg);
    if (info.typeLib.guid.empty() || !writeFile(typeLibPath(reg, info.typeLib), describeTypeLib(info, modulePath)))
        return SELFREG_E_TYPELIB;
    for (const auto& c : info.classes) {
        if (c.clsid.empty() || c.progId.empty()) return SELFREG_E_CLASS;
        if (!writeFile(classPath(reg, c.clsid), describeClass(c, info.typeLib, modulePath))) return SELFREG_E_CLASS;
        // Written after the class entry, so on a first registration the ProgID never leads to a
        // class that is not there yet.
        if (!writeFile(progIdPath(reg, c.progId), c.clsid + '\n')) return SELFREG_E_CLASS;
    }
    return S_OK_;
}

HResult UnregisterModule(const ModuleInfo& info, const fs::path& reg) {
    if (info.typeLib.guid.empty() || !removeFile(typeLibPath(reg, info.typeLib))) return SELFREG_E_TYPELIB;
    for (const auto& c : info.classes) {
        if (c.clsid.empty() || c.progId.empty()) return SELFREG_E_CLASS;
        if (!removeFile(classPath(reg, c.clsid)) || !removeFile(progIdPath(reg, c.progId))) return SELFREG_E_CLASS;
    }
    return S_OK_;
}

// Takes a CLSID in braces or a ProgID. Both files must be in this one registry folder; an absent
// or empty entry gives nullopt, while a missing key just gives an empty field.
std::optional<RegisteredClass> LookupClass(const std::string& name, const fs::path& reg) {
    std::string clsid = name;
    if (name.empty()) return std::nullopt;
    if (name.front() != '{') {
        std::string text;
        if (!ReadFileWhole(progIdPath(reg, name), text)) return std::nullopt;
        std::istringstream in(text);
        // The first line is the CLSID, without the newline RegisterModule put after it.
        if (!std::getline(in, clsid)) return std::nullopt;
    }
    const auto kv = readKeyValues(classPath(reg, clsid));
    if (kv.empty()) return std::nullopt;
    auto get = [&](const char* k) {
        auto it = kv.find(k);
        return it == kv.end() ? std::string() : it->second;
    };
    RegisteredClass r;
    r.clsid = get("clsid");
    r.progId = get("progid");
    r.typeName = get("typename");
    r.modulePath = get("module");
    if (!r.modulePath.empty() && fs::path(r.modulePath).is_relative())
        r.modulePath = (reg / r.modulePath).lexically_normal().string();
    r.threading = get("threading");
    r.typeLib = get("typelib");
    // Anything but "propertypage" counts as a control, a missing kind included.
    r.isControl = get("kind") != "propertypage";
    r.insertable = get("insertable") == "1";
    // A missing miscstatus reads as 0.
    r.miscStatus = static_cast<std::uint32_t>(std::strtoul(get("miscstatus").c_str(), nullptr, 0));
    return r;
}

std::optional<RegisteredClass> LookupClass(const std::string& name, const std::vector<fs::path>& registries) {
    for (const fs::path& reg : registries)
        if (auto r = LookupClass(name, reg)) return r;
    return std::nullopt;
}

// A null clsid asks for the first control that can be created; otherwise the CLSID must match
// exactly, case included. The map keeps ownership of the factory, so callers must not delete it.
HResult GetClassObjectFrom(const ModuleInfo& info, const char* clsid, const ClassFactory** factory) {
    if (!factory) return E_INVALIDARG_;
    *factory = nullptr;
    // Factories live as long as the module; one per class.
    static std::mutex m;
    // The key is the address of the ClassInfo, so info.classes must not be moved or resized once a
    // factory has been handed out.
    static std::map<const ClassInfo*, std::unique_ptr<ClassFactory>> factories;
    for (const auto& c : info.classes) {
        if (!c.create) continue;
        if (clsid == nullptr ? c.isControl : c.clsid == clsid) {
            // Guards both the lookup and the creation, so two threads asking at once get the same
            // factory. The pointer stays good after the lock, since later insertions do not move
            // the factory.
            std::lock_guard lock(m);
            auto& f = factories[&c];
            if (!f) f = std::make_unique<ClassFactory>(c);
            *factory = f.get();
            return S_OK_;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

std::shared_ptr<LoadedModule> LoadedModule::Load(const std::string& path, std::string* error) {
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps a
    // module's symbols from resolving those of others, which matters as modules export the same
    // four entry names.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error) *error = dlerror();
        return nullptr;
    }
    auto m = std::shared_ptr<LoadedModule>(new LoadedModule());
    m->handle_ = h;
    m->path_ = path;
    m->registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(h, "DllRegisterServer"));
    m->unregisterServer = reinterpret_cast<DllUnregisterServerFn>(dlsym(h, "DllUnregisterServer"));
    m->getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(h, "DllGetClassObject"));
    m->canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(h, "DllCanUnloadNow"));
    // All four are required, so callers such as CreateControl may call them without a null check.
    if (!m->registerServer || !m->unregisterServer || !m->getClassObject || !m->canUnloadNow) {
        if (error) *error = path + " is not a control module (entry points missing)";
        return nullptr;
    }
    return m;
}

LoadedModule::~LoadedModule() {
    // Modules stay mapped: Qt and static objects inside them may still be
    // referenced at exit, and unloading buys nothing in these short-lived hosts.
}

// Searches the given registry alone; the system registry is not added.
std::unique_ptr<ControlHandle> CreateControl(const std::string& name, std::string* error, const fs::path& reg) {
    return CreateControl(name, error, std::vector<fs::path>{reg});
}

std::unique_ptr<ControlHandle> CreateControl(const std::string& name, std::string* error,
                                             const std::vector<fs::path>& registries) {
    std::string modulePath;
    std::string clsid;
    // A slash or a .so ending marks a module file, which bypasses the registry. The CLSID then
    // stays empty and the module is asked for its default class through a null pointer.
    const bool isPath = name.find('/') != std::string::npos || name.ends_with(".so");
    if (isPath) {
        modulePath = name;
    } else {
        auto cls = LookupClass(name, registries);
        if (!cls) {
            if (error) *error = "class not registered: " + name;
            return nullptr;
        }
        modulePath = cls->modulePath;
        clsid = cls->clsid;
    }
    auto module = LoadedModule::Load(modulePath, error);
    if (!module) return nullptr;
    const ClassFactory* factory = nullptr;
    const HResult hr = module->getClassObject(clsid.empty() ? nullptr : clsid.c_str(), &factory);
    // Both are checked, as the factory pointer is used right below.
    if (Failed(hr) || !factory) {
        if (error) *error = "the module offers no such class: " + (clsid.empty() ? modulePath : clsid);
        return nullptr;
    }
    auto handle = std::make_unique<ControlHandle>();
    // The handle holds the module beside the control, whose code lives in it.
    handle->module = std::move(module);
    handle->control = factory->CreateInstance();
    if (!handle->control) {
        if (error) *error = "the class factory made no object";
        return nullptr;
    }
    return handle;
}

} // namespace host
