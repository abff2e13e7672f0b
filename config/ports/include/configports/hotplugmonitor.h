#pragma once
// Hot-plug notices of terminal devices from udev: a monitor on udev's own
// netlink group (events after its rules ran, so the node and its by-id links
// exist), filtered to the "tty" subsystem, its socket watched by a
// QSocketNotifier on the thread that makes it. Where udev does not run
// (containers, and pseudo-terminals never raise events) no notice comes;
// callers keep their own fallbacks.
#include "configcore/hotplug.h"

#include <functional>
#include <memory>

namespace vcfg::ports {

class HotplugMonitor {
public:
    using Handler = std::function<void(const hotplug::Event&)>;
    // Starts listening; the handler is called once per notice, from the
    // event loop of this thread.
    explicit HotplugMonitor(Handler handler);
    ~HotplugMonitor();
    HotplugMonitor(const HotplugMonitor&) = delete;
    HotplugMonitor& operator=(const HotplugMonitor&) = delete;

    // The monitor's socket is open (libudev gave one). Whether notices come
    // depends on a udev daemon running as well.
    bool listening() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vcfg::ports
