#pragma once
// The connection doctor: why a port cannot be used and what to do, checked in
// a fixed order (the name's node, its existence, a terminal, permission, other
// holders, a device that answers). Gathering the facts touches the system;
// the verdict is a pure function of them.
#include "configports/portlist.h"

#include "linkctl/netlink.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vcfg::ports {

struct DoctorFacts {
    QString port;   // as asked: "COM1" or a device path
    QString node;   // what it resolves to; empty when it leads nowhere
    QString origin; // "VANTOR_COM1", "QZ5Parser.ini (path)", "default", "given"
    bool exists = false;
    bool charDevice = false;
    bool opened = false;             // the node could be opened for reading and writing
    bool terminal = false;           // ... and is a terminal (known only when opened)
    bool permissionDenied = false;   // open or access refused for this user
    bool busy = false;               // open refused: another opener holds it exclusively
    QString openError;               // why the open failed otherwise
    QString owner, group;            // of the node
    unsigned mode = 0;               // permission bits of the node
    bool inGroup = false;            // this user is a member of the node's group
    bool inDialout = false;          // ... and of group dialout
    QList<Holder> holders;           // other processes with the node open
    QList<PortInfo> adapters;        // what exists instead (for a missing node)
    bool pinged = false;             // the ping was tried
    std::optional<QString> firmware; // the device's answer to it
};

struct Verdict {
    int step = 0;      // 1..7: the check that decided; 7 is "all good"
    QStringList lines; // one line per check passed, then the finding and what to do
    bool ok() const { return step == 7; }
};

// Who reads the verdict: vantorctl's user, who names ports with --port, or
// the configurator's, who picks them in Device, Set Serial Port....
enum class Audience { CommandLine, Window };

Verdict Diagnose(const DoctorFacts& facts, Audience audience = Audience::CommandLine);

// "crw-rw----" for a character device with mode 0660.
QString ModeText(unsigned mode, bool charDevice);

// Tries the ping on the node: the device's firmware revision when it
// answered in time.
using Pinger = std::function<std::optional<QString>(const DoctorFacts& facts)>;

// Gathers the facts of steps 1 to 5 for port (COM1…COM4 or a device path)
// and, when those pass, pings through ping.
DoctorFacts GatherFacts(const QString& port, const Pinger& ping);

// The doctor for a network port (rfc2217://, tcp://), in the same numbered
// style: 1 the address, 2 name resolution, 3 the TCP connection, 4 the
// telnet COM-PORT option, 5 the line settings, 6 the ping, 7 all good. A
// server that refuses the option or a setting is tolerated (the line then
// runs as the server is set up) and said so.
struct NetworkFacts {
    QString port;   // as asked: "COM3" or the address
    QString target; // what it leads to
    QString origin; // as DoctorFacts::origin
    bool parsed = false;
    QString parseError;
    bool resolved = false;
    QString resolveError;
    QStringList addresses; // what the name resolved to
    linkctl::net::Stage connect = linkctl::net::Stage::Other;
    QString connectText; // the connection's outcome for people
    bool tls = false;
    QString caFile; // the trusted authorities used; empty for the system's store
    bool telnet = false;
    linkctl::rfc2217::OptionState comPort = linkctl::rfc2217::OptionState::Pending;
    linkctl::net::LineReport line;
    bool pinged = false;
    std::optional<QString> firmware;
};

// True when port (COMn or a given target) leads to a network port.
bool LeadsToNetwork(const QString& port);

Verdict DiagnoseNetwork(const NetworkFacts& facts);

// Gathers the facts for port (COMn or an address) and, when the connection
// and the opening pass, closes it and pings through ping.
using NetworkPinger = std::function<std::optional<QString>(const NetworkFacts& facts)>;
NetworkFacts GatherNetworkFacts(const QString& port, const NetworkPinger& ping);

} // namespace vcfg::ports
