#pragma once
// The serial ports of this machine as a person picks one: discovery through
// QSerialPortInfo, the stable /dev/serial/by-id name of each node, whether
// this user may open it, who holds it, and which COM names lead to it. The
// port dialog and `vantorctl ports` show the same list.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vcfg::ports {

// A node as discovery reports it.
struct Found {
    QString node; // /dev/ttyUSB0
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString byId; // set by a source that knows it; else looked up in the links
};

// A link under /dev/serial/by-id and the node it leads to.
struct ByIdLink {
    QString link;   // /dev/serial/by-id/usb-…-if00-port0
    QString target; // its canonical target, /dev/ttyUSB0
};

struct Holder {
    int pid = 0;
    QString name;
    friend bool operator==(const Holder&, const Holder&) = default;
};

// Network: a network port a COM name leads to (nothing to check locally).
enum class Access { Allowed, Denied, Missing, Network };

struct PortInfo {
    QString node;
    QString byId; // empty when the node has no stable name
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    Access access = Access::Missing;
    QList<Holder> holders;
    QStringList comNames; // "COM1"… that lead to this node

    // What a COM name should be mapped to: the stable name when there is one.
    QString stablePath() const { return byId.isEmpty() ? node : byId; }
};

// The by-id link that leads to node, or empty. Several links to one node
// (an adapter with two names) give the first in name order.
QString ByIdFor(const QString& node, const QList<ByIdLink>& links);

// A COM name and the node it resolves to (after following links).
struct ComTarget {
    QString name; // "COM1"
    QString node; // canonical when it exists, as resolved otherwise
};

// Merges discovery, the by-id links and the COM targets into one list sorted
// by node: every discovered port, and every COM target that exists but was
// not discovered (a pseudo-terminal, a UART the library does not list).
// Access and holders are left for the caller to fill in.
QList<PortInfo> Merge(const QList<Found>& found, const QList<ByIdLink>& links, const QList<ComTarget>& targets,
                      const std::function<bool(const QString&)>& exists);

// The list as a table with a header line, one port per line, columns
// separated by two blanks and padded; "-" for what is not known.
QString FormatTable(const QList<PortInfo>& ports);
// The list as a JSON array of objects (node, byId, description,
// manufacturer, serialNumber, vendorId, productId as "0403", access,
// holders [{pid, name}], comNames); absent facts are null.
QByteArray ToJson(const QList<PortInfo>& ports);

// "0403:6001", or empty when either id is not known.
QString UsbId(const PortInfo& p);
// "yes", "no: permission denied", "no: missing"
QString AccessText(Access a);

// Discovery as it runs: QSerialPortInfo unless a source was put in.
using Source = std::function<QList<Found>()>;
// Replaces discovery (tests and the screenshots stand in their own adapters);
// an empty source goes back to QSerialPortInfo.
void SetSource(Source source);
QList<Found> Discover();

// The links under dir (by default /dev/serial/by-id) with their targets.
QList<ByIdLink> ReadByIdLinks(const QString& dir = QStringLiteral("/dev/serial/by-id"));

// Whether this user may read and write node.
Access AccessOf(const QString& node);
// The processes other than this one that have node open (pseudo-terminal far
// ends excluded).
QList<Holder> HoldersOf(const QString& node);

// The whole list now: discovery, by-id links, COM1…COM4, access and holders.
QList<PortInfo> Scan();

} // namespace vcfg::ports
