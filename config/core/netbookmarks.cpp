/*
 * Keeps a newest-first list of network addresses in numbered slots of a profile section; Remember
 * only returns the changed list, so it lasts only once passed to Store.
 */
#include "configcore/netbookmarks.h"

#include "configcore/profile.h"

#include "linkctl/netaddress.h"

namespace vcfg::netbookmarks {

namespace {

const QString kSection = QStringLiteral("Network Ports");
QString Key(int i) { return QStringLiteral("Bookmark%1").arg(i); }

// One spelling per address, so that "TCP://h:1" and "tcp://h:1" are one.
QString Canonical(const QString& address) {
    const auto a = linkctl::net::ParseAddress(address.toStdString());
    // Text that does not parse becomes an empty string, which Remember and Load both skip.
    return a ? QString::fromStdString(linkctl::net::FormatAddress(*a)) : QString();
}

} // namespace

QStringList Remember(QStringList list, const QString& address) {
    const QString canonical = Canonical(address);
    if (canonical.isEmpty()) return list;
    // Removing equal entries first moves a repeated address to the front: b added to [a, b] gives
    // [b, a].
    list.removeIf([&](const QString& s) { return Canonical(s) == canonical; });
    list.prepend(canonical);
    while (list.size() > kMax) list.removeLast();
    return list;
}

QStringList Load() {
    QStringList out;
    for (int i = 1; i <= kMax; ++i) {
        const QString v = Canonical(profile::ReadString(profile::ControlProfileFile(), kSection, Key(i), {}, 300));
        if (!v.isEmpty() && !out.contains(v)) out << v;
    }
    return out;
}

bool Store(const QStringList& list) {
    bool ok = true;
    // All kMax slots are written, with empty text past the list's end; the call stands before &&
    // so a failure doesn't skip later slots.
    for (int i = 1; i <= kMax; ++i)
        ok = profile::WriteString(profile::ControlProfileFile(), kSection, Key(i), list.value(i - 1)) && ok;
    return ok;
}

} // namespace vcfg::netbookmarks
