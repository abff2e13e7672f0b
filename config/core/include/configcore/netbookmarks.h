#pragma once
// The network ports a user chose last, offered again as bookmarks by the
// port dialog: at most eight, the latest first, each once. Kept in section
// [Network Ports] of the control's module profile as Bookmark1…Bookmark8,
// beside the [Serial Ports] mapping they are chosen for.
#include <QString>
#include <QStringList>

namespace vcfg::netbookmarks {

inline constexpr int kMax = 8;

// The list with address in front, an earlier copy of it (compared without
// regard to the scheme's case) taken out, cut to kMax.
QStringList Remember(QStringList list, const QString& address);

// What the profile holds, in order, malformed entries left out.
QStringList Load();
// Writes list (at most kMax) and empties the slots after it; false when the
// profile could not be written.
bool Store(const QStringList& list);

} // namespace vcfg::netbookmarks
