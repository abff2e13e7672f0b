// vantor-regsvr: registers or unregisters a control module in the registry
// and prints the code its entry point returned.
//   vantor-regsvr [-u] [--registry DIR | --system] MODULE
// --system writes the system registry of the installation this program
// belongs to, with module paths relative to it (installing does this for the
// suite's own modules).
#include "host/hresult.h"
#include "host/location.h"
#include "host/registry.h"
#include "host/version.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* nameOf(host::HResult hr) {
    switch (hr) {
    case host::S_OK_: return "S_OK";
    case host::SELFREG_E_TYPELIB: return "SELFREG_E_TYPELIB";
    case host::SELFREG_E_CLASS: return "SELFREG_E_CLASS";
    default: return nullptr;
    }
}

int usage() {
    std::fputs("usage: vantor-regsvr [-u] [--registry DIR | --system] MODULE\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (host::PrintVersionIfAsked(argc, argv, "vantor-regsvr")) return 0;
    bool unregister = false, system = false;
    std::string registry, module;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-u" || a == "/u") unregister = true;
        else if (a == "--registry" && i + 1 < argc) registry = argv[++i];
        else if (a == "--system") system = true;
        else if (a == "-h" || a == "--help") {
            std::puts("usage: vantor-regsvr [-u] [--registry DIR | --system] MODULE");
            return 0;
        } else if (!a.empty() && a[0] == '-') return usage();
        else if (module.empty()) module = a;
        else return usage();
    }
    if (module.empty() || (system && !registry.empty())) return usage();
    if (system) {
        registry = host::Layout().systemRegistry.string();
        if (registry.empty()) {
            std::fprintf(stderr, "vantor-regsvr: %s is not an installed program; there is no system registry\n",
                         host::Layout().programDir.c_str());
            return 1;
        }
        host::SetModulePathForm(host::ModulePathForm::RelativeToRegistry);
    }
    // The module's entry points find the registry the way every host does.
    if (!registry.empty()) ::setenv("VANTOR_REGISTRY", registry.c_str(), 1);

    std::string error;
    auto loaded = host::LoadedModule::Load(module, &error);
    if (!loaded) {
        std::fprintf(stderr, "vantor-regsvr: cannot load %s: %s\n", module.c_str(), error.c_str());
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const host::HResult hr = unregister ? loaded->unregisterServer() : loaded->registerServer();
    const char* name = nameOf(hr);
    std::printf("%s in %s %s: 0x%08X%s%s\n", entry, module.c_str(), host::Succeeded(hr) ? "succeeded" : "failed",
                static_cast<unsigned>(hr), name ? " " : "", name ? name : "");
    return host::Succeeded(hr) ? 0 : 1;
}
