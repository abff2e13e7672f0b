#pragma once
// The connection doctor as the configurator shows it: why a port will not
// open and what to do, in one box. The port dialog's Diagnose… and the main
// window's, offered after a failed Connect, both run this.
#include <QString>

#include <optional>

class QWidget;

namespace vcfg {

class Device;

// Runs the doctor on COM<port> and shows its verdict in a box captioned
// "Diagnose COM<port>". A node, when given, stands in for what the name
// resolves to (an adapter picked but not yet written), and origin says
// where it came from. While the program is connected or connecting
// (`connectingOn`: the port it connects on) it says so instead: the
// control's connection is one per process, and the doctor's ping would take
// it away.
void RunDoctor(QWidget* parent, std::optional<int> connectingOn, int port, const QString& node = {},
               const QString& origin = {});
// The port a device connects on while it is connected or connecting
// (DeviceConnected); nullopt without a device or while it is not.
std::optional<int> ConnectingOn(const Device* device);

} // namespace vcfg
