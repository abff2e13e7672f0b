// control-container: creates one control and lets a person or a script call
// it line by line (see container.h for the language).
#include "container.h"
#include "plugins.h"
#include "pngfile.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string registry;
    std::string target;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--registry" && i + 1 < argc) registry = argv[++i];
        else if (a == "-h" || a == "--help") {
            std::cout << "usage: control-container [--registry DIR] PROGID-or-MODULE-PATH\n";
            return 0;
        } else target = a;
    }
    if (target.empty()) {
        std::cerr << "usage: control-container [--registry DIR] PROGID-or-MODULE-PATH\n";
        return 2;
    }
    std::string error;
    auto handle = registry.empty() ? host::CreateControl(target, &error)
                                   : host::CreateControl(target, &error, registry);
    if (!handle) {
        std::cerr << "control-container: " << error << '\n';
        return 1;
    }
    host::container::Session session(std::move(handle), std::cout);
    host::container::InstallPlugins(session, &host::container::WritePng);
    std::string line;
    while (std::getline(std::cin, line))
        if (!session.execute(line)) break;
    return 0;
}
