/*
 * Builds one list of ports out of several partial sources and renders it as a table or as JSON.
 * Scan drives the work: it resolves the COM names, hands them to Merge with the discovered ports
 * and the by-id links, then fills in access and holders for the local nodes. The node path is the
 * key that joins the sources, so link targets and COM targets are reduced to canonical paths where
 * they exist. Discovery can be swapped through one process-wide source.
 */
#include "configports/portlist.h"

#include "linkctl/netaddress.h"
#include "linkctl/portnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPortInfo>

#include <algorithm>
#include <unistd.h>

namespace vcfg::ports {

namespace {

// A function-local static is built on first use, so SetSource works even when called during static
// initialisation elsewhere.
Source& source() {
    static Source s;
    return s;
}

// Pads to four lower-case hex digits: 0x403 becomes "0403".
QString Hex(quint16 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')); }

QString OrDash(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }

QString HoldersText(const QList<Holder>& holders) {
    QStringList parts;
    for (const Holder& h : holders) parts << QStringLiteral("%1 (%2)").arg(h.name).arg(h.pid);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Keeps the smallest matching link name, so the result does not depend on the order of links.
QString ByIdFor(const QString& node, const QList<ByIdLink>& links) {
    QString best;
    for (const ByIdLink& l : links)
        if (l.target == node && (best.isEmpty() || l.link < best)) best = l.link;
    return best;
}

QList<PortInfo> Merge(const QList<Found>& found, const QList<ByIdLink>& links, const QList<ComTarget>& targets,
                      const std::function<bool(const QString&)>& exists) {
    QList<PortInfo> out;
    // Finds the entry for node or appends one. The reference points into out and a later append
    // may invalidate it, so each loop pass below calls this once and is done with the reference
    // before the next pass.
    auto entry = [&](const QString& node) -> PortInfo& {
        for (PortInfo& p : out)
            if (p.node == node) return p;
        PortInfo p;
        p.node = node;
        p.byId = ByIdFor(node, links);
        out.push_back(p);
        return out.back();
    };
    for (const Found& f : found) {
        PortInfo& p = entry(f.node);
        p.description = f.description;
        p.manufacturer = f.manufacturer;
        p.serialNumber = f.serialNumber;
        p.vendorId = f.vendorId;
        p.productId = f.productId;
        // A name the source supplied outranks the one entry() looked up in the links.
        if (!f.byId.isEmpty()) p.byId = f.byId;
    }
    for (const ComTarget& t : targets) {
        // COM names may share a node. With COM1 and COM3 both on an existing but undiscovered
        // /dev/ttyS0, the first pass adds the entry, the second finds it listed, and comNames ends
        // as COM1, COM3.
        const bool listed = std::any_of(out.cbegin(), out.cend(), [&](const PortInfo& p) { return p.node == t.node; });
        // A network target is listed as the COM names lead to it; nothing is
        // looked for on the network.
        const bool network = linkctl::net::IsNetworkTarget(t.node.toStdString());
        // A discovered port stays without asking exists. An undiscovered local target has to pass
        // that test, so a COM name mapped to an absent device adds no row.
        if (!listed && !network && !exists(t.node)) continue;
        PortInfo& p = entry(t.node);
        p.comNames << t.name;
        if (network) {
            p.access = Access::Network;
            const auto address = linkctl::net::ParseAddress(t.node.toStdString());
            p.description = !address ? QStringLiteral("network port (malformed)")
                            : address->scheme == linkctl::net::Scheme::Rfc2217
                                ? QStringLiteral("network port (RFC 2217)")
                                : QStringLiteral("network port (raw TCP)");
        }
    }
    // This is character order, not numeric order: /dev/ttyUSB10 sorts before /dev/ttyUSB2.
    std::sort(out.begin(), out.end(), [](const PortInfo& a, const PortInfo& b) { return a.node < b.node; });
    return out;
}

QString UsbId(const PortInfo& p) {
    if (!p.vendorId || !p.productId) return {};
    return Hex(*p.vendorId) + QLatin1Char(':') + Hex(*p.productId);
}

QString AccessText(Access a) {
    switch (a) {
    case Access::Allowed: return QStringLiteral("yes");
    case Access::Denied: return QStringLiteral("no: permission denied");
    case Access::Network: return QStringLiteral("network");
    case Access::Missing: break;
    }
    return QStringLiteral("no: missing");
}

QString FormatTable(const QList<PortInfo>& ports) {
    const QStringList header = {QStringLiteral("NODE"),   QStringLiteral("BY-ID"),   QStringLiteral("DESCRIPTION"),
                                QStringLiteral("MAKER"),  QStringLiteral("SERIAL"),  QStringLiteral("USB-ID"),
                                QStringLiteral("ACCESS"), QStringLiteral("HELD BY"), QStringLiteral("COM")};
    QList<QStringList> rows{header};
    for (const PortInfo& p : ports)
        rows << QStringList{p.node,
                            OrDash(p.byId),
                            OrDash(p.description),
                            OrDash(p.manufacturer),
                            OrDash(p.serialNumber),
                            OrDash(UsbId(p)),
                            AccessText(p.access),
                            OrDash(HoldersText(p.holders)),
                            OrDash(p.comNames.join(QLatin1Char(',')))};
    // The header row counts towards the widths as well. If /dev/ttyUSB0 is the longest node, at 12
    // characters, its column is padded to 14; the last column gets no padding, so lines do not end
    // in filler blanks.
    QList<qsizetype> width(header.size(), 0);
    for (const QStringList& r : rows)
        for (qsizetype i = 0; i < r.size(); ++i) width[i] = std::max(width[i], r[i].size());
    QString text;
    for (const QStringList& r : rows) {
        QString line;
        for (qsizetype i = 0; i < r.size(); ++i) line += i + 1 < r.size() ? r[i].leftJustified(width[i] + 2) : r[i];
        text += line + QLatin1Char('\n');
    }
    return text;
}

QByteArray ToJson(const QList<PortInfo>& ports) {
    // A default-constructed QJsonValue is null, which keeps the key present when the fact is
    // absent.
    auto textOrNull = [](const QString& s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); };
    QJsonArray array;
    for (const PortInfo& p : ports) {
        QJsonArray holders;
        for (const Holder& h : p.holders) holders.append(QJsonObject{{"pid", h.pid}, {"name", h.name}});
        array.append(QJsonObject{
            {"node", p.node},
            {"byId", textOrNull(p.byId)},
            {"description", textOrNull(p.description)},
            {"manufacturer", textOrNull(p.manufacturer)},
            {"serialNumber", textOrNull(p.serialNumber)},
            {"vendorId", p.vendorId ? QJsonValue(Hex(*p.vendorId)) : QJsonValue()},
            {"productId", p.productId ? QJsonValue(Hex(*p.productId)) : QJsonValue()},
            {"access", p.access == Access::Allowed   ? "allowed"
                       : p.access == Access::Denied  ? "denied"
                       : p.access == Access::Network ? "network"
                                                     : "missing"},
            {"holders", holders},
            {"comNames", QJsonArray::fromStringList(p.comNames)},
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

void SetSource(Source s) { source() = std::move(s); }

QList<Found> Discover() {
    if (source()) return source()();
    QList<Found> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        Found f;
        f.node = info.systemLocation();
        f.description = info.description();
        f.manufacturer = info.manufacturer();
        f.serialNumber = info.serialNumber();
        // The ids stay unset unless the library has them; its 0 for an absent id would otherwise
        // print as a real "0000".
        if (info.hasVendorIdentifier()) f.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) f.productId = info.productIdentifier();
        out << f;
    }
    return out;
}

QList<ByIdLink> ReadByIdLinks(const QString& dir) {
    QList<ByIdLink> out;
    // QDir::System is needed because the links lead to character devices, which are not regular
    // files. It also lets dangling links through; their canonical path is empty, so they match no
    // real node.
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries)
        if (e.isSymLink()) out << ByIdLink{e.absoluteFilePath(), e.canonicalFilePath()};
    return out;
}

// access() judges by the real user ID, not the effective one. Existence is tested first, because
// the read and write test also fails for an absent node and would report it as Denied.
Access AccessOf(const QString& node) {
    const QByteArray path = QFile::encodeName(node);
    if (::access(path.constData(), F_OK) != 0) return Access::Missing;
    return ::access(path.constData(), R_OK | W_OK) == 0 ? Access::Allowed : Access::Denied;
}

QList<Holder> HoldersOf(const QString& node) {
    std::vector<linkctl::PortHolder> found;
    QList<Holder> out;
    // A failed lookup yields an empty list, the same result as a node with no other holder.
    if (linkctl::FindNodeHolders(QFile::encodeName(node).toStdString(), found) != linkctl::syserr::Success) return out;
    for (const auto& h : found) out << Holder{h.pid, QString::fromStdString(h.name)};
    return out;
}

QList<PortInfo> Scan() {
    QList<ComTarget> targets;
    for (int n = 1; n <= 4; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        const QString node = QString::fromStdString(linkctl::ResolvePortName(name.toStdString()));
        // Following links lets a COM name mapped to a by-id link end at /dev/ttyUSB0 and join the
        // discovered entry. The canonical path is empty when nothing exists there, and the
        // resolved name is then kept for Merge to judge. A network address is no file path, so it
        // skips this step.
        const QString canonical =
            linkctl::net::IsNetworkTarget(node.toStdString()) ? QString() : QFileInfo(node).canonicalFilePath();
        targets << ComTarget{name, canonical.isEmpty() ? node : canonical};
    }
    QList<PortInfo> ports =
        Merge(Discover(), ReadByIdLinks(), targets, [](const QString& node) { return QFileInfo::exists(node); });
    for (PortInfo& p : ports) {
        // Merge has already set the access of network entries; a file check on an address would
        // turn it into Missing.
        if (p.access == Access::Network) continue;
        p.access = AccessOf(p.node);
        if (p.access != Access::Missing) p.holders = HoldersOf(p.node);
    }
    return ports;
}

} // namespace vcfg::ports
