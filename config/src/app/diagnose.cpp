/*
 * Checks a serial or network port on request and shows the verdict in a message box. ConnectingOn
 * reads from the device whether a port is in use by the program; RunDoctor takes that answer and,
 * if there is one, only explains why it will not check. Otherwise it gathers facts for a network
 * target or a local node, pinging through a callback, and shows the diagnosis.
 */
#include "diagnose.h"

#include "configcore/appinfo.h"
#include "configcore/configstate.h"
#include "configcore/device.h"
#include "configports/doctor.h"
#include "configports/probe.h"

#include "prompt/prompt.h"

#include <QApplication>

namespace vcfg {

namespace {
constexpr int kDiagnosePingMs = 3000;

void ShowVerdict(QWidget* parent, const ports::Verdict& v, const QString& caption) {
    prompt::prompter().message(parent, v.lines.join(QLatin1Char('\n')), caption,
                               v.ok() ? prompt::Icon::Information : prompt::Icon::Warning);
}
} // namespace

std::optional<int> ConnectingOn(const Device* device) {
    if (!device || !device->DeviceConnected) return std::nullopt;
    return device->ComPortNumber;
}

// An empty node means that the COM name itself is looked up; otherwise the given node is checked,
// whatever the name is mapped to elsewhere.
void RunDoctor(QWidget* parent, std::optional<int> connectingOn, int port, const QString& node, const QString& origin) {
    const QString name = QStringLiteral("COM%1").arg(port);
    const QString caption = QStringLiteral("Diagnose %1").arg(name);
    if (connectingOn) {
        prompt::prompter().message(parent,
                                   QStringLiteral("%1 is connecting on COM%2 now. Diagnose checks a port while "
                                                  "the program is not connected.")
                                       .arg(appinfo::Title())
                                       .arg(*connectingOn),
                                   caption, prompt::Icon::Information);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (ports::LeadsToNetwork(node.isEmpty() ? name : node)) {
        const auto netPing = [port](const ports::NetworkFacts& f) {
            return ports::PingPort(port, kDiagnosePingMs, f.target);
        };
        ports::NetworkFacts facts = ports::GatherNetworkFacts(node.isEmpty() ? name : node, netPing);
        // The facts were gathered for a bare target, so the COM name and the caller's origin are
        // put in for the verdict's first line.
        if (!node.isEmpty()) {
            facts.port = name;
            facts.origin = origin;
        }
        // Restored before the box opens, so the user does not read it under a wait cursor; both
        // paths need their own call.
        QApplication::restoreOverrideCursor();
        ShowVerdict(parent, ports::DiagnoseNetwork(facts), caption);
        return;
    }
    const auto ping = [port](const ports::DoctorFacts& f) { return ports::PingPort(port, kDiagnosePingMs, f.node); };
    ports::DoctorFacts facts = ports::GatherFacts(node.isEmpty() ? name : node, ping);
    if (!node.isEmpty()) {
        facts.port = name;
        facts.origin = origin;
    }
    QApplication::restoreOverrideCursor();
    // The box's reader picks ports in the port dialog, not with options.
    ShowVerdict(parent, ports::Diagnose(facts, ports::Audience::Window), caption);
}

} // namespace vcfg
