#include "linkctl/portnames.h"

#include "host/profile.h"

#include <charconv>
#include <cstdlib>

namespace linkctl {

std::filesystem::path ModuleProfilePath() {
    std::filesystem::path base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') base = x; // relative: ignored
    else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    return base / "vantor" / "QZ5Parser.ini";
}

ResolvedPort ResolvePortNameFrom(std::string_view name) {
    if (name.empty()) return {};
    const std::string env = "VANTOR_" + std::string(name);
    if (const char* v = std::getenv(env.c_str()); v && *v) return {v, PortOrigin::Environment, env};
    const std::filesystem::path profile = ModuleProfilePath();
    std::string unread;
    if (auto v = host::ReadProfileValue(profile, "Serial Ports", name, &unread); v && !v->empty())
        return {*v, PortOrigin::Profile, profile.string()};
    if (name.size() > 3 && name.substr(0, 3) == "COM") {
        int n = 0;
        const auto r = std::from_chars(name.data() + 3, name.data() + name.size(), n);
        // A profile that was there but could not be read is named where the
        // port's origin is shown.
        if (r.ec == std::errc() && r.ptr == name.data() + name.size() && n >= 1)
            return {"/dev/ttyS" + std::to_string(n - 1), PortOrigin::Default,
                    unread.empty() ? "default" : "default (" + profile.string() + " was not read: " + unread + ")"};
    }
    return {};
}

std::string ResolvePortName(std::string_view name) { return ResolvePortNameFrom(name).node; }

} // namespace linkctl
