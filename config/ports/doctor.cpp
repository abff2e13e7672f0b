/*
 * Finds out why a device does not answer on a serial or network port and words the answer as
 * numbered steps. The work is split in two: GatherFacts and GatherNetworkFacts question the system
 * and fill a plain struct, while Diagnose and DiagnoseNetwork turn such a struct into a Verdict
 * without opening or connecting anything. A gatherer stops where going on is pointless and leaves
 * the later facts unset, so the diagnosing side has to test the facts in the same order.
 * LeadsToNetwork tells which pair suits a port. Both diagnoses end in Finish, which adds steps 6
 * and 7.
 */
#include "configports/doctor.h"

#include "linkctl/portnames.h"

#include <QFile>
#include <QFileInfo>

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vcfg::ports {

namespace {

QString Line(int step, const QString& text) { return QStringLiteral("%1. %2").arg(step).arg(text); }
// Three blanks put the text under that of a numbered line, after "1. ".
QString More(const QString& text) { return QStringLiteral("   ") + text; }

QString HolderList(const QList<Holder>& holders) {
    QStringList parts;
    for (const Holder& h : holders) parts << QStringLiteral("%1 (process %2)").arg(h.name).arg(h.pid);
    return parts.join(QStringLiteral(", "));
}

// Completes the "(from ...)" part of step 1, so each result has to read well after "from".
QString OriginText(const linkctl::ResolvedPort& r) {
    switch (r.origin) {
    case linkctl::PortOrigin::Environment: return QString::fromStdString(r.source);
    case linkctl::PortOrigin::Profile: return QStringLiteral("QZ5Parser.ini, %1").arg(QString::fromStdString(r.source));
    case linkctl::PortOrigin::Default: return QString::fromStdString(r.source); // names an unread profile
    default: return QStringLiteral("default");
    }
}

// Steps 6 and 7 of both doctors: the ping, then all good.
Verdict Finish(Verdict v, const std::optional<QString>& firmware, const QString& noAnswer) {
    // Only a missing value means that no device answered; an empty revision text still counts as
    // an answer. The verdict's step is the one that stopped the diagnosis, or 7 when nothing did.
    if (!firmware) {
        v.step = 6;
        v.lines << Line(6, noAnswer);
        return v;
    }
    v.lines << Line(6, QStringLiteral("the device answered the ping"));
    v.step = 7;
    v.lines << Line(7, QStringLiteral("all good: firmware revision %1").arg(*firmware));
    return v;
}

bool IsModemManager(const Holder& h) { return h.name.compare(QLatin1String("ModemManager"), Qt::CaseInsensitive) == 0; }

// The udev match of the node's adapter by vendor and product, with a comma
// after it; empty when the adapter is not known.
QString AdapterMatch(const DoctorFacts& f) {
    // The ids are written as four lower-case hex digits with leading zeros, because udev compares
    // them as text: 0x403 becomes "0403". An adapter lacking either id is passed over.
    for (const PortInfo& p : f.adapters)
        if (p.node == f.node && p.vendorId && p.productId)
            return QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\", ")
                .arg(*p.vendorId, 4, 16, QLatin1Char('0'))
                .arg(*p.productId, 4, 16, QLatin1Char('0'));
    return {};
}

// Step 4's finding and what to do. A group is named only when it may read
// and write the node, and never root: joining it would open far more than
// a port. Otherwise a udev rule gives the adapter to group dialout.
void PermissionAdvice(const DoctorFacts& f, Verdict& v) {
    // 060 is the group's read bit (040) plus its write bit (020), and both are needed: mode 0660
    // passes, 0620 does not.
    const bool groupMay = (f.mode & 060u) == 060u;
    // The number is tested too, since GatherFacts puts the group id here when the group has no
    // name.
    const bool rootGroup = f.group == u"root" || f.group == u"0";
    const QString where = QStringLiteral("permission denied: %1 belongs to %2:%3 with mode %4")
                              .arg(f.node, f.owner, f.group, ModeText(f.mode, f.charDevice));
    v.step = 4;
    v.lines << Line(4, groupMay ? QStringLiteral("%1, and you are %2in group %3")
                                      .arg(where, f.inGroup ? QString() : QStringLiteral("not "), f.group)
                                : QStringLiteral("%1, which gives its group no read and write access").arg(where));
    // The mode bits would have let this user in, so the refusal must come from something they do
    // not show.
    if (groupMay && f.inGroup) {
        v.lines << More(QStringLiteral("Your group may read and write %1, yet the system refused the open: look at "
                                       "the node's access control list (getfacl %1) and the system's security "
                                       "policy.")
                            .arg(f.node));
        return;
    }
    // Membership is all that is lacking here, so no udev rule is needed.
    if (groupMay && !rootGroup) {
        v.lines << More(QStringLiteral("Fix: sudo usermod -aG %1 $USER, then log out and in again; or let the "
                                       "desktop's device access rule give the adapter to your session.")
                            .arg(f.group));
        return;
    }
    // Two cases are left: the group has access but is root, or the group has no full access at
    // all. Both lead to the udev rule below.
    v.lines << More(groupMay
                        ? QStringLiteral("Joining group root would open far more than this port.")
                        : QStringLiteral("No group may read and write %1, so joining one does not help.").arg(f.node));
    QString match = AdapterMatch(f);
    if (match.isEmpty()) {
        // Without known ids the rule matches the kernel's device name instead: "/dev/ttyS0" loses
        // its first five characters and gives "ttyS0".
        const QString name = f.node.startsWith(u"/dev/") ? f.node.mid(5) : QFileInfo(f.node).fileName();
        match = QStringLiteral("KERNEL==\"%1\", ").arg(name);
    }
    v.lines << More(QStringLiteral("Fix: give the adapter to group dialout with a udev rule, for instance in "
                                   "/etc/udev/rules.d/99-vantor.rules:"));
    // match already ends in a comma and a blank, so GROUP follows it directly. Mode 0660 sets the
    // two group bits tested above.
    v.lines << More(QStringLiteral("  SUBSYSTEM==\"tty\", %1GROUP=\"dialout\", MODE=\"0660\"").arg(match));
    v.lines << More(f.inDialout ? QStringLiteral("then: sudo udevadm control --reload; and re-plug the adapter.")
                                : QStringLiteral("then: sudo udevadm control --reload; re-plug the adapter; and sudo "
                                                 "usermod -aG dialout $USER, then log out and in again."));
}

// What a port the user named leads to, and by which rule: a node or a
// network target named outright is "given"; a COM name resolves.
std::pair<QString, QString> Resolve(const QString& port, bool given) {
    // The diagnoses compare the origin with this very word to choose the wording of step 1, so it
    // must stay the same in all three places.
    if (given) return {port, QStringLiteral("given")};
    const linkctl::ResolvedPort r = linkctl::ResolvePortNameFrom(port.toStdString());
    return {QString::fromStdString(r.node), OriginText(r)};
}

} // namespace

// Mode 0660 of a character device gives "crw-rw----". The mask starts at the owner's read bit,
// 0400, and moves right one bit per letter. Anything but a character device gets a plain '-' in
// front.
QString ModeText(unsigned mode, bool charDevice) {
    QString t = charDevice ? QStringLiteral("c") : QStringLiteral("-");
    const char* letters = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) t += (mode & (0400u >> i)) ? QLatin1Char(letters[i]) : QLatin1Char('-');
    return t;
}

// Lines for the steps passed come first, then the finding that ends the diagnosis. The audience
// changes only the advice in steps 1 and 2, since a window user maps names in a dialog and a
// command line user can give a path.
Verdict Diagnose(const DoctorFacts& f, Audience audience) {
    Verdict v;
    // Works on v itself and returns a copy. Where more lines have to follow, it is called as a
    // plain statement and v is returned later.
    auto fail = [&](int step, const QString& text) {
        v.step = step;
        v.lines << Line(step, text);
        return v;
    };
    if (f.node.isEmpty())
        return fail(1, (audience == Audience::Window
                            ? QStringLiteral("%1 leads to no device node: map the name to an adapter in Device, Set "
                                             "Serial Port..., or in [Serial Ports] of QZ5Parser.ini")
                            : QStringLiteral("%1 leads to no device node: give COM1 to COM4 or a device path, or map "
                                             "the name in [Serial Ports] of QZ5Parser.ini"))
                           .arg(f.port));
    v.lines << Line(1, f.origin == u"given"
                           ? QStringLiteral("%1 is a device path").arg(f.node)
                           : QStringLiteral("%1 resolves to %2 (from %3)").arg(f.port, f.node, f.origin));
    if (!f.exists) {
        fail(2, QStringLiteral("%1 does not exist").arg(f.node));
        if (f.adapters.isEmpty()) {
            v.lines << More(QStringLiteral("No serial port is present: plug the adapter in, then check its cable "
                                           "and that the system has a driver for it."));
        } else {
            v.lines << More(
                audience == Audience::Window
                    ? QStringLiteral("Serial ports present (map the name to one of them in Device, Set "
                                     "Serial Port...):")
                    : QStringLiteral("Serial ports present (map the name to one of them in the port dialog, "
                                     "or give it with --port):"));
            // Each port is listed by its stable path, with the node in brackets only if there is a
            // by-id name, so the same path is not shown twice.
            for (const PortInfo& p : f.adapters)
                v.lines << More(QStringLiteral("  %1%2%3")
                                    .arg(p.stablePath(),
                                         p.byId.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(p.node),
                                         p.description.isEmpty() ? QString() : QStringLiteral("  ") + p.description));
        }
        return v;
    }
    v.lines << Line(2, QStringLiteral("%1 exists").arg(f.node));
    // terminal means something only after a successful open; for a node that could not be opened
    // it is not held against the port.
    if (!f.charDevice || (f.opened && !f.terminal))
        return fail(
            3,
            QStringLiteral("%1 is not a terminal device: point %2 at the adapter's node instead").arg(f.node, f.port));
    // Refused permission and a busy port have steps of their own below, so only other open errors
    // end here, with the system's text.
    if (!f.opened && !f.permissionDenied && !f.busy)
        return fail(3, QStringLiteral("%1 cannot be opened as a terminal: %2").arg(f.node, f.openError));
    // Without an open, only the node's type is known, so the line claims no more than that.
    v.lines << Line(3, f.opened ? QStringLiteral("%1 is a terminal device").arg(f.node)
                                : QStringLiteral("%1 is a character device").arg(f.node));
    if (f.permissionDenied) {
        PermissionAdvice(f, v);
        return v;
    }
    // Also right for a busy port: the kernel checks permission before the driver can answer EBUSY.
    v.lines << Line(4, QStringLiteral("you may read and write %1").arg(f.node));
    // Holders count even when the open succeeded, because Linux lets several programs open the
    // same terminal. Busy without holders means that the holder could not be seen from this
    // account.
    if (!f.holders.isEmpty() || f.busy) {
        if (f.holders.isEmpty())
            return fail(5, QStringLiteral("%1 is held by another program that you may not see; as root, "
                                          "\"fuser -v %1\" names it")
                               .arg(f.node));
        fail(5, QStringLiteral("%1 is in use by %2: close that program first").arg(f.node, HolderList(f.holders)));
        for (const Holder& h : f.holders)
            if (IsModemManager(h)) {
                const QString match = AdapterMatch(f);
                v.lines << More(QStringLiteral("ModemManager probes serial adapters as modems. Make it leave this "
                                               "one alone with a udev rule, for instance in "
                                               "/etc/udev/rules.d/99-vantor.rules:"));
                v.lines << More(QStringLiteral("  %1ENV{ID_MM_DEVICE_IGNORE}=\"1\"").arg(match));
                v.lines << More(QStringLiteral("then: sudo udevadm control --reload; and re-plug the adapter."));
                // The rule is the same for each ModemManager process, so it is given once.
                break;
            }
        return v;
    }
    v.lines << Line(5, QStringLiteral("no other program has %1 open").arg(f.node));
    return Finish(v, f.firmware,
                  QStringLiteral("%1 opens, but no device answered the ping: check the device's power and "
                                 "cable, and that this adapter is the one the device hangs on")
                      .arg(f.node));
}

// Fills the facts in the order in which Diagnose reads them and returns early when there is no
// node, no file or no character device. The adapters are gathered before that, because step 2
// lists them when the node does not exist.
DoctorFacts GatherFacts(const QString& port, const Pinger& ping) {
    DoctorFacts f;
    f.port = port;
    std::tie(f.node, f.origin) = Resolve(port, port.startsWith(QLatin1Char('/')));
    f.adapters = Scan();
    if (f.node.isEmpty()) return f;
    const QByteArray path = QFile::encodeName(f.node);
    struct stat st {};
    // stat follows links, so a by-id link reports the type, owner and mode of the node it points
    // to.
    if (::stat(path.constData(), &st) != 0) return f;
    f.exists = true;
    f.charDevice = S_ISCHR(st.st_mode);
    // Only the nine permission bits are kept; the file type lives on in charDevice.
    f.mode = st.st_mode & 0777u;
    // The C library may reuse the entry it returns, so the name is copied at once. An id without a
    // name is shown as its number.
    if (const passwd* pw = ::getpwuid(st.st_uid)) f.owner = QString::fromLocal8Bit(pw->pw_name);
    else f.owner = QString::number(st.st_uid);
    if (const group* gr = ::getgrgid(st.st_gid)) f.group = QString::fromLocal8Bit(gr->gr_name);
    else f.group = QString::number(st.st_gid);
    // The first call only asks for the count. If the second does not return that same count, the
    // list is dropped and only the effective group is left to compare.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count <= 0 || ::getgroups(count, groups.data()) != count) groups.clear();
    // The effective group is tested apart because getgroups need not include it. These are the
    // running process's groups, so a fresh usermod shows only after a new login, as the advice
    // says.
    const auto member = [&](gid_t gid) {
        return ::getegid() == gid || std::find(groups.begin(), groups.end(), gid) != groups.end();
    };
    f.inGroup = member(st.st_gid);
    if (const group* dialout = ::getgrnam("dialout")) f.inDialout = member(dialout->gr_gid);
    // Asked before the open below, so that descriptor cannot turn up as a holder.
    f.holders = HoldersOf(f.node);
    // A regular file or a pipe is not opened at all; Diagnose stops at step 3 for it.
    if (!f.charDevice) return f;
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming this process's controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        f.opened = true;
        f.terminal = ::isatty(fd) == 1;
        ::close(fd);
    } else {
        // Saved first, since later calls may change errno.
        const int e = errno;
        f.permissionDenied = e == EACCES || e == EPERM;
        f.busy = e == EBUSY;
        f.openError = QString::fromLocal8Bit(std::strerror(e));
    }
    // The probing descriptor is closed by now, so the pinger can open the port itself. A port with
    // holders is not pinged, as the bytes would mix with another program's traffic.
    if (f.opened && f.terminal && f.holders.isEmpty() && ping) {
        f.pinged = true;
        f.firmware = ping(f);
    }
    return f;
}

} // namespace vcfg::ports

namespace vcfg::ports {

namespace {

QString StateText(linkctl::rfc2217::OptionState s) {
    switch (s) {
    case linkctl::rfc2217::OptionState::Accepted: return QStringLiteral("accepted");
    case linkctl::rfc2217::OptionState::Refused: return QStringLiteral("refused");
    case linkctl::rfc2217::OptionState::Pending: break;
    }
    // Reached for Pending, when no reply to the option came in.
    return QStringLiteral("not answered");
}

} // namespace

// A target written out is recognised first, and a path can only be a local device, so just the
// remaining names are looked up. A name such as COM1 counts as a network port when it resolves to
// a network target.
bool LeadsToNetwork(const QString& port) {
    if (linkctl::net::IsNetworkTarget(port.toStdString())) return true;
    if (port.startsWith(QLatin1Char('/'))) return false;
    return linkctl::net::IsNetworkTarget(linkctl::ResolvePortName(port.toStdString()));
}

// Steps 1, 2, 3 and 6 can end the diagnosis. Steps 4 and 5 only add notes, because a device may
// still answer when the server declines the option but its line is already set up correctly.
Verdict DiagnoseNetwork(const NetworkFacts& f) {
    Verdict v;
    auto fail = [&](int step, const QString& text) {
        v.step = step;
        v.lines << Line(step, text);
        return v;
    };
    using linkctl::net::Stage;
    using linkctl::rfc2217::OptionState;
    if (!f.parsed)
        return fail(1, QStringLiteral("%1 is not a network port: %2; write it as rfc2217://HOST:PORT or "
                                      "tcp://HOST:PORT (IPv6 in brackets)")
                           .arg(f.target, f.parseError));
    v.lines << Line(1, f.origin == u"given"
                           ? QStringLiteral("%1 is a network port").arg(f.target)
                           : QStringLiteral("%1 leads to %2 (from %3)").arg(f.port, f.target, f.origin));
    if (!f.resolved)
        return fail(2, QStringLiteral("the host name does not resolve: %1; check the name or give the address")
                           .arg(f.resolveError));
    v.lines << Line(2, QStringLiteral("the host resolves to %1").arg(f.addresses.join(QStringLiteral(", "))));
    if (f.connect != Stage::Ok) {
        fail(3, QStringLiteral("the connection failed: %1").arg(f.connectText));
        switch (f.connect) {
        case Stage::Refused:
            v.lines << More(QStringLiteral("Check the port number and that the device server (ser2net) runs and "
                                           "listens on it."));
            break;
        case Stage::NoRoute:
        case Stage::TimedOut:
            v.lines << More(QStringLiteral("Check that the host is on and reachable from here (cable, network, "
                                           "firewall)."));
            break;
        case Stage::InUse:
            v.lines << More(QStringLiteral("Another client has the device server's port: close it there first."));
            break;
        case Stage::TlsUnknownIssuer:
            // An empty caFile means that the system's store was used, so the advice is to name a
            // certificate file; otherwise the named file is the one to look at.
            v.lines << More(f.caFile.isEmpty()
                                ? QStringLiteral("No authority in the system's store signed it: give the server's CA "
                                                 "certificate (PEM) as CAFile= in [Serial Ports] of QZ5Parser.ini.")
                                : QStringLiteral("%1 does not hold the authority that signed it.").arg(f.caFile));
            break;
        case Stage::TlsNameMismatch:
            v.lines << More(QStringLiteral("Use the host name the certificate was made for, or a certificate that "
                                           "names this host."));
            break;
        // The remaining failures have only the text already given in step 3.
        default: break;
        }
        return v;
    }
    // The address is parsed again just for its host. The dereference relies on f.parsed, tested
    // above, having been set from this same target.
    v.lines << Line(3, f.tls
                           ? QStringLiteral("connected (TCP, TLS with the certificate verified for %1)")
                                 .arg(QString::fromStdString(linkctl::net::ParseAddress(f.target.toStdString())->host))
                           : QStringLiteral("connected (TCP)"));
    if (!f.telnet) {
        v.lines << Line(4, QStringLiteral("raw TCP: no telnet option to agree on"));
        v.lines << Line(5, QStringLiteral("raw TCP: the line runs as the device server is set up (115200 8N1 needed)"));
    } else {
        if (f.comPort == OptionState::Accepted)
            v.lines << Line(4, QStringLiteral("the server accepted the telnet COM-PORT option"));
        else
            v.lines << Line(4, QStringLiteral("note: the server %1 the telnet COM-PORT option: the line runs as the "
                                              "device server is set up (115200 8N1 needed)")
                                   .arg(f.comPort == OptionState::Refused ? QStringLiteral("refused")
                                                                          : QStringLiteral("did not answer")));
        // Line settings travel inside the COM-PORT option, so without it there is nothing to
        // report. If just one setting was not accepted, all five are listed with their states.
        if (f.comPort != OptionState::Accepted) v.lines << Line(5, QStringLiteral("no line settings sent"));
        else if (f.line.allAccepted())
            v.lines << Line(5, QStringLiteral("the server accepted 115200 baud, 8 data bits, no parity, 1 stop bit, "
                                              "no flow control"));
        else
            v.lines << Line(5, QStringLiteral("note: line settings: baud rate %1, data bits %2, parity %3, stop bits "
                                              "%4, flow control %5")
                                   .arg(StateText(f.line.baud), StateText(f.line.dataSize), StateText(f.line.parity),
                                        StateText(f.line.stopSize), StateText(f.line.control)));
    }
    return Finish(v, f.firmware,
                  QStringLiteral("connected, but no device answered the ping: check the device's power and "
                                 "its cable to the device server"));
}

// Parses, looks up, connects and pings in the order of the steps, and returns at the first failure
// with the reason in the field that DiagnoseNetwork reads for that step.
NetworkFacts GatherNetworkFacts(const QString& port, const NetworkPinger& ping) {
    NetworkFacts f;
    f.port = port;
    std::tie(f.target, f.origin) = Resolve(port, linkctl::net::IsNetworkTarget(port.toStdString()));
    std::string why;
    const auto address = linkctl::net::ParseAddress(f.target.toStdString(), &why);
    f.parsed = address.has_value();
    f.parseError = QString::fromStdString(why);
    if (!address) return f;
    f.telnet = address->scheme == linkctl::net::Scheme::Rfc2217;
    addrinfo hints{};
    // The zeroed family asks for both IPv4 and IPv6. Naming the stream type keeps the lookup from
    // listing each address once per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (const int r = ::getaddrinfo(address->host.c_str(), nullptr, &hints, &list); r != 0) {
        f.resolveError = QString::fromLocal8Bit(::gai_strerror(r));
        return f;
    }
    f.resolved = true;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        char text[NI_MAXHOST];
        // Kept as numbers, not names, and a repeated address is listed once.
        if (::getnameinfo(ai->ai_addr, ai->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 &&
            !f.addresses.contains(QString::fromLatin1(text)))
            f.addresses << QString::fromLatin1(text);
    }
    ::freeaddrinfo(list);
    {
        // The block ends this link's life before the ping, so the pinger does not meet a port
        // still taken by the check itself.
        linkctl::net::Link link;
        const std::string caFile = linkctl::net::ConfiguredCaFile();
        linkctl::net::Outcome o = link.connect(*address, linkctl::net::kConnectTimeoutMs, caFile);
        f.tls = address->tls;
        f.caFile = QString::fromStdString(caFile);
        // settle() runs only on a connection that succeeded, and its outcome replaces the first
        // one, so trouble that shows up just after connecting is also reported as step 3.
        if (o.ok()) o = link.settle();
        f.connect = o.stage;
        f.connectText = QString::fromStdString(linkctl::net::DescribeOutcome(o));
        if (!o.ok()) return f;
        f.comPort = link.comPort();
        // Raw TCP has no way to carry these settings, so f.line stays unset there and step 5 does
        // not read it.
        if (f.telnet) f.line = link.setLine(115200, 8);
    }
    // Reached only with a working connection. Without a pinger the firmware stays unset and pinged
    // tells that nobody asked.
    if (ping) {
        f.pinged = true;
        f.firmware = ping(f);
    }
    return f;
}

} // namespace vcfg::ports
