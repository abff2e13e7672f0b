#include "configcore/hotplug.h"

#include <QDir>

#include <algorithm>

namespace vcfg::hotplug {

bool ChangesPorts(const Event& e) { return !e.devnode.isEmpty() && (e.action == u"add" || e.action == u"remove"); }

bool BringsBack(const Event& e, const QString& path) {
    if (e.action != u"add" || path.isEmpty() || e.devnode.isEmpty()) return false;
    // Paths as udev writes them: absolute and clean. A path given with
    // "//" or "/./" in it is the same path.
    const QString p = QDir::cleanPath(path);
    return e.devnode == p ||
           std::any_of(e.devlinks.cbegin(), e.devlinks.cend(), [&](const QString& link) { return link == p; });
}

} // namespace vcfg::hotplug
