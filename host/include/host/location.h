#pragma once
// Where the running program is, and where it finds the suite's files. The
// same binaries run from the build tree, where programs, control modules and
// pictures share one folder, and from any installation prefix:
//   <prefix>/bin                       programs
//   <prefix>/lib/<multiarch>/vantor    control modules, private libraries
//   <prefix>/share/vantor              pictures, sample data
//   <prefix>/lib/<multiarch>/vantor/registry  the system class registry
// Qt-free, so the component runtime and every program use the same rule.
#include <filesystem>

namespace host {

struct InstallLayout {
    std::filesystem::path programDir;     // folder of the program
    std::filesystem::path moduleDir;      // control modules
    std::filesystem::path dataDir;        // pictures and sample data
    std::filesystem::path systemRegistry; // empty when not installed
    bool installed = false;
};

// The layout as seen from a program in programDir: installed when the module
// folder exists where an installation puts it relative to programDir;
// otherwise everything is in programDir (the build tree).
InstallLayout LayoutFor(const std::filesystem::path& programDir);

// The layout of the running program, found from its executable.
const InstallLayout& Layout();

} // namespace host
