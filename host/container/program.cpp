// control-container: creates one control and lets a person or a script call
// it line by line (see container.h for the language).
#include "program.h"

#include "container.h"
#include "plugins.h"
#include "pngfile.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace host::container {

int RunProgram(int argc, char** argv, const ProgramTrace& trace) {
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
    if (wireTrace && !(trace.start && trace.start(*handle->control, std::cerr)))
        std::cerr << "control-container: --trace: the control's module has no wire tap\n";
    Session session(std::move(handle), std::cout);
    InstallPlugins(session, &WritePng);
    std::string line;
    while (std::getline(std::cin, line))
        if (!session.execute(line)) break;
    if (wireTrace && trace.stop) trace.stop(session.control());
    return 0;
}

} // namespace host::container
