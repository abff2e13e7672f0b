/*
 * Works out where modules, data and the system registry lie, starting from the folder of the
 * running program. Layout finds that folder once through /proc and passes it to LayoutFor, which
 * probes the disk; later callers share the one constant result.
 */
#include "host/location.h"

#include <system_error>

namespace fs = std::filesystem;

// Paths from the program folder to the module and data folders of an
// installation, as the build configured them.
#ifndef VANTOR_BIN_TO_MODULES
#error "VANTOR_BIN_TO_MODULES must name the module folder relative to the program folder"
#endif
#ifndef VANTOR_BIN_TO_DATA
#error "VANTOR_BIN_TO_DATA must name the data folder relative to the program folder"
#endif

namespace host {

InstallLayout LayoutFor(const fs::path& programDir) {
    InstallLayout l;
    l.programDir = programDir;
    std::error_code ec;
    const fs::path modules = (programDir / VANTOR_BIN_TO_MODULES).lexically_normal();
    // A failed probe counts as no folder, so the program folder then serves for modules and data,
    // and systemRegistry is not set.
    if (fs::is_directory(modules, ec)) {
        l.installed = true;
        l.moduleDir = modules;
        l.dataDir = (programDir / VANTOR_BIN_TO_DATA).lexically_normal();
        l.systemRegistry = l.moduleDir / "registry";
    } else {
        l.moduleDir = programDir;
        l.dataDir = programDir;
    }
    return l;
}

const InstallLayout& Layout() {
    static const InstallLayout layout = [] {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return LayoutFor(ec ? fs::path(".") : exe.parent_path());
    }();
    return layout;
}

} // namespace host
