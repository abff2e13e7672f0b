#include "startup.h"

#include "profile.h"

#include "host/profile.h"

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
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const double d = c.toDouble(t, &ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    const double r = std::nearbyint(d); // ties to even
    if (r < -32768 || r > 32767) return std::nullopt;
    return static_cast<int>(r);
}

std::optional<int> StoredPort() {
    return ParseStoredPort(profile::ReadString(profile::ConfigFile(), kSection, kKey, {}, 49));
}

QString StoredPortText(int port) { return QStringLiteral(" ") + QString::number(port); }

PortTarget ResolvePort(int n) {
    PortTarget t;
    const QString var = QStringLiteral("VANTOR_COM%1").arg(n);
    const QString env = qEnvironmentVariable(var.toLatin1().constData());
    if (!env.isEmpty()) {
        t.path = env;
        t.origin = var;
    } else {
        // The control's own reader, so the dialog shows the node the control opens.
        const auto value = host::ReadProfileValue(QFile::encodeName(profile::ControlProfileFile()).toStdString(),
                                                  "Serial Ports", "COM" + std::to_string(n));
        const QString fromIni = value ? QString::fromStdString(*value) : QString();
        if (!fromIni.isEmpty()) {
            t.path = fromIni;
            t.origin = QStringLiteral("QZ5Parser.ini");
        } else {
            t.path = QStringLiteral("/dev/ttyS%1").arg(n - 1);
            t.origin = QStringLiteral("default");
        }
    }
    t.exists = QFileInfo::exists(t.path);
    return t;
}

} // namespace vcfg::startup
