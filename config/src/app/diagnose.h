#pragma once
// The connection doctor as the configurator shows it: why a port will not
// open and what to do, in one box. The port dialog's Diagnose… and the main
// window's, offered after a failed Connect, both run this.
#include <QString>

class QWidget;

namespace vcfg {

// Runs the doctor on COM<port> and shows its verdict in a box captioned
// "Diagnose COM<port>". A node, when given, stands in for what the name
// resolves to (an adapter picked but not yet written), and origin says
// where it came from. While the program is connected or connecting
// (`connecting`: the device's DeviceConnected) it says so instead: the
// control's connection is one per process, and the doctor's ping would take
// it away.
void RunDoctor(QWidget* parent, bool connecting, int port, const QString& node = {}, const QString& origin = {});

} // namespace vcfg
