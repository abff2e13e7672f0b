/*
 * Turns udev device notices into plain hotplug events. The constructor builds context, monitor and
 * notifier in that order and stops at the first one udev refuses, leaving an object that exists
 * but stays silent. When the socket turns readable, the notifier calls Drain, which converts each
 * waiting device and passes it to the handler.
 */
#include "configports/hotplugmonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

namespace vcfg::ports {

namespace {

QString Text(const char* s) { return s ? QString::fromLocal8Bit(s) : QString(); }

hotplug::Event EventOf(udev_device* dev) {
    hotplug::Event e;
    e.action = Text(udev_device_get_action(dev));
    e.devnode = Text(udev_device_get_devnode(dev));
    for (udev_list_entry* l = udev_device_get_devlinks_list_entry(dev); l; l = udev_list_entry_get_next(l))
        e.devlinks << Text(udev_list_entry_get_name(l));
    return e;
}

} // namespace

struct HotplugMonitor::Private {
    Handler handler;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;

    // Every notice waiting on the socket (it does not block).
    void Drain() {
        while (udev_device* dev = udev_monitor_receive_device(monitor)) {
            const hotplug::Event e = EventOf(dev);
            // The event holds its own copies of the strings, so the device can be released before
            // the handler runs.
            udev_device_unref(dev);
            if (handler) handler(e);
        }
    }
};

HotplugMonitor::HotplugMonitor(Handler handler) : d(std::make_unique<Private>()) {
    d->handler = std::move(handler);
    d->context = udev_new();
    if (!d->context) return;
    d->monitor = udev_monitor_new_from_netlink(d->context, "udev");
    // The filter goes in before receiving starts, so notices of other subsystems are not queued.
    if (!d->monitor || udev_monitor_filter_add_match_subsystem_devtype(d->monitor, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(d->monitor) < 0) {
        if (d->monitor) udev_monitor_unref(d->monitor);
        d->monitor = nullptr;
        return;
    }
    d->notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(d->monitor), QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, [p = d.get()] { p->Drain(); });
}

HotplugMonitor::~HotplugMonitor() {
    // The notifier goes first, because releasing the monitor closes the descriptor it watches.
    d->notifier.reset();
    if (d->monitor) udev_monitor_unref(d->monitor);
    if (d->context) udev_unref(d->context);
}

bool HotplugMonitor::listening() const { return d->monitor != nullptr; }

} // namespace vcfg::ports
