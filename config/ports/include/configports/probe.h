#pragma once
// A ping through a device link control of its own: whether a device answers
// on a port, without the configurator's session. The port is closed again
// before it returns.
#include <QString>

#include <optional>

namespace vcfg::ports {

// Opens COM<number> (resolved as the control resolves it), pings every
// 100 ms for at most timeoutMs and returns the firmware revision the device
// reported, as the configurator shows it. nullopt when it did not answer;
// *why, when given, then holds the control's message if it showed one.
// Not for use while another instance in this process holds the port: the
// control's connection is one per module.
// A node, when given, stands in for what COM<number> resolves to, for this
// call only (through the control's first rule, VANTOR_COM<number>).
std::optional<QString> PingPort(int number, int timeoutMs, const QString& node = {}, QString* why = nullptr);

} // namespace vcfg::ports
