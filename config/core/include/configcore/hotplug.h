#pragma once
// Hot-plug notices of serial ports and what they mean to the configurator,
// as pure functions: where udev runs, its monitor (Vantor::Ports) reports
// each added or removed terminal device; where it does not, nothing comes
// and the port dialog's /dev watcher and the session's one-second look are
// all there is.
#include <QString>
#include <QStringList>

namespace vcfg::hotplug {

// One notice as udev sends it after its rules ran.
struct Event {
    QString action;       // "add", "remove", "change", "move", "bind", …
    QString devnode;      // "/dev/ttyUSB0"; empty for a device without a node
    QStringList devlinks; // its links: "/dev/serial/by-id/usb-…-port0", …
};

// Whether the machine's serial ports may have changed: a node came or went.
bool ChangesPorts(const Event& e);

// Whether e brings back the node at path (as a COM name resolves): an "add"
// whose node or one of whose links is that path.
bool BringsBack(const Event& e, const QString& path);

} // namespace vcfg::hotplug
