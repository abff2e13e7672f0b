// control-container: creates one control and lets a person or a script call
// it line by line (see container.h for the language).
#include "container.h"
#include "host/version.h"
#include "plugins.h"
#include "pngfile.h"
#include "trace.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (host::PrintVersionIfAsked(argc, argv, "control-container")) return 0;
    std::string registry;
    std::string target;
    bool wireTrace = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--registry" && i + 1 < argc) registry = argv[++i];
        else if (a == "--trace") wireTrace = true;
        else if (a == "-h" || a == "--help") {
            std::cout << "usage: control-container [--registry DIR] [--trace] PROGID-or-MODULE-PATH\n";
            return 0;
        } else target = a;
    }
    if (target.empty()) {
        std::cerr << "usage: control-container [--registry DIR] [--trace] PROGID-or-MODULE-PATH\n";
        return 2;
    }
    std::string error;
    // --registry stands in for the user's registry; the system's is read after it.
    auto handle = registry.empty() ? host::CreateControl(target, &error)
                                   : host::CreateControl(target, &error, host::RegistrySearchPath(registry));
    if (!handle) {
        std::cerr << "control-container: " << error << '\n';
        return 1;
    }
    // The wire trace goes to standard error, apart from the results.
    if (wireTrace && !host::container::StartWireTrace(*handle->control, std::cerr))
        std::cerr << "control-container: --trace: the control's module has no wire tap\n";
    host::container::Session session(std::move(handle), std::cout);
    host::container::InstallPlugins(session, &host::container::WritePng);
    std::string line;
    while (std::getline(std::cin, line))
        if (!session.execute(line)) break;
    if (wireTrace) host::container::StopWireTrace(session.control());
    return 0;
}
