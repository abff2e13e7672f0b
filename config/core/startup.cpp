/*
 * Turns the stored port entry into a port number and a port number into the node it leads to.
 * StoredPort reads the entry and leaves its checks to ParseStoredPort, which gives nullopt for
 * anything that is not a number in the signed 16-bit range; ResolvePort adds where the node came
 * from and whether it exists.
 */
#include "configcore/startup.h"

#include "configcore/profile.h"

#include "linkctl/portnames.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace vcfg::startup {

bool DecimalSeparatorIsDot(const QLocale& locale) { return locale.decimalPoint() == QStringLiteral("."); }

std::optional<int> ParseStoredPort(const QString& stored) {
    const QString t = stored.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const int whole = t.toInt(&ok);
    if (ok) {
        if (whole < -32768 || whole > 32767) return std::nullopt;
        return whole;
    }
    // Text that is no plain whole number is read with a dot as decimal separator whatever the
    // user's locale; "1,000" is refused, not read as 1000.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const double d = c.toDouble(t, &ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    // 2.5 gives 2 and 3.5 gives 4. The range is checked after rounding, so 32767.4 still passes.
    const double r = std::nearbyint(d); // ties to even
    if (r < -32768 || r > 32767) return std::nullopt;
    return static_cast<int>(r);
}

std::optional<int> StoredPort() {
    return ParseStoredPort(profile::ReadString(profile::ConfigFile(), kSection, kKey, {}, 49));
}

QString StoredPortText(int port) { return QStringLiteral(" ") + QString::number(port); }

PortTarget ResolvePort(int n) {
    // The control's own resolver, so the dialog shows the node the control opens.
    const linkctl::ResolvedPort r = linkctl::ResolvePortNameFrom("COM" + std::to_string(n));
    PortTarget t;
    t.path = QString::fromStdString(r.node);
    switch (r.origin) {
    case linkctl::PortOrigin::Environment: t.origin = QString::fromStdString(r.source); break;
    case linkctl::PortOrigin::Profile: t.origin = QStringLiteral("QZ5Parser.ini"); break;
    case linkctl::PortOrigin::Default: t.origin = QString::fromStdString(r.source); break; // names an unread profile
    default: t.origin = QStringLiteral("default"); break;
    }
    t.exists = !t.path.isEmpty() && QFileInfo::exists(t.path);
    return t;
}

} // namespace vcfg::startup
