/*
 * Keeps copies of a device's settings as text files in a folder beside the journal and finds them
 * again by session. Save builds the name from the header's time and port and writes the settings
 * text with the header's values as extra comment lines. FindSession reads just the top of each
 * file to match the session, and LoadSession parses the file it finds. The time in the name
 * carries the age of a snapshot: Prune goes by names alone and opens no file. ByIdOf stands apart
 * and finds the link that leads to a device node.
 */
#include "configcore/snapshots.h"

#include "configcore/profile.h"
#include "configcore/savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vcfg::snapshots {

namespace {
// The Z is quoted, so Qt takes it as plain text and reads no time zone from it; TimeOfName has to
// set UTC itself.
constexpr char kNameTime[] = "yyyy-MM-ddTHH-mm-ss'Z'";
constexpr int kNameTimeLength = 20; // "2027-01-02T17-03-51Z"

// The header's comment lines, "# Key: value", in this order.
struct Line {
    const char* key;
    QString Header::*member;
};
constexpr Line kLines[] = {{"Port", &Header::port},
                           {"Node", &Header::node},
                           {"By-id", &Header::byId},
                           {"Firmware", &Header::firmware},
                           {"Session", &Header::session}};
} // namespace

QString FolderBeside(const QString& journalPath) {
    return QFileInfo(journalPath).absolutePath() + QStringLiteral("/snapshots");
}

QString FileName(const QDateTime& time, const QString& port) {
    QString p = port;
    // A slash would split the name into folders.
    p.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(':'), QLatin1Char('_'));
    return time.toUTC().toString(QLatin1String(kNameTime)) + QLatin1Char(' ') + p + QStringLiteral(".txt");
}

QDateTime TimeOfName(const QString& fileName) {
    QDateTime t = QDateTime::fromString(fileName.left(kNameTimeLength), QLatin1String(kNameTime));
    // Relabels the parsed clock time as UTC without shifting it. A name that does not begin with a
    // time stays invalid, which Prune relies on.
    t.setTimeSpec(Qt::UTC);
    return t;
}

QByteArray Format(const settings::DeviceSettings& s, const Header& h) {
    const QString program =
        QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    QByteArray text = settings::WriteText(s, {program.trimmed(), h.time, h.port});
    QByteArray lines;
    for (const Line& l : kLines) {
        // An empty value goes as "-" so that its line still has a value; ReadHeader turns it back
        // into an empty text.
        const QString v = h.*l.member;
        lines += QStringLiteral("# %1: %2\n").arg(QLatin1String(l.key), v.isEmpty() ? QStringLiteral("-") : v).toUtf8();
    }
    // The lines go right after the first one, because ReadHeader stops at the first line that does
    // not begin with '#'.
    const qsizetype firstEnd = text.indexOf('\n');
    text.insert(firstEnd < 0 ? text.size() : firstEnd + 1, lines);
    return text;
}

std::optional<Header> ReadHeader(const QByteArray& bytes) {
    Header h;
    for (const QByteArray& raw : bytes.left(4096).split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (!line.startsWith(u'#')) break;
        for (const Line& l : kLines) {
            const QString prefix = QStringLiteral("# %1: ").arg(QLatin1String(l.key));
            if (!line.startsWith(prefix)) continue;
            const QString v = line.mid(prefix.size());
            h.*l.member = v == u"-" ? QString() : v;
        }
    }
    // The session is what marks a snapshot; without it the header counts as absent. The time is
    // not read back, so h.time stays unset.
    if (h.session.isEmpty()) return std::nullopt;
    return h;
}

std::optional<QString> Save(const QString& folder, const settings::DeviceSettings& settings, const Header& header,
                            QString* why) {
    if (!QDir().mkpath(folder)) {
        if (why) *why = QStringLiteral("%1: cannot create the folder").arg(folder);
        return std::nullopt;
    }
    // The name ends in ".txt", the four characters the loop below cuts off to put its number
    // before them.
    const QString name = FileName(header.time, header.port);
    QString path = QDir(folder).filePath(name);
    // Two sessions in one second on one port: the second gets " 2", " 3", ….
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(name.chopped(4) + QStringLiteral(" %1.txt").arg(n));
    QString error;
    if (!WriteFileWhole(path, Format(settings, header), &error)) {
        if (why) *why = QStringLiteral("%1: %2").arg(path, error);
        return std::nullopt;
    }
    return path;
}

QString FindSession(const QString& folder, const QString& session) {
    if (session.isEmpty()) return {};
    const QDir dir(folder);
    // Newest first: an undo looks for a recent session.
    const QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const auto h = ReadHeader(f.read(4096));
        if (h && h->session == session) return dir.filePath(name);
    }
    return {};
}

// No snapshot and one that does not parse both give nullopt, so a caller cannot tell them apart.
std::optional<settings::DeviceSettings> LoadSession(const QString& folder, const QString& session) {
    const QString file = FindSession(folder, session);
    if (file.isEmpty()) return std::nullopt;
    settings::ParseResult r = settings::LoadFile(file);
    if (!r.ok()) return std::nullopt;
    return std::move(r.settings);
}

int KeepDays() {
    bool ok = false;
    const int days =
        profile::ReadString(profile::ConfigFile(), QStringLiteral("Journal"), QStringLiteral("KeepDays")).toInt(&ok);
    // A missing, unreadable or negative entry falls back to the default; 0 is a valid setting.
    return ok && days >= 0 ? days : kDefaultKeepDays;
}

QStringList Prune(const QString& folder, const QDateTime& now, int keepDays, int keepNewest) {
    const QDir dir(folder);
    QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files);
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString& n) { return !TimeOfName(n).isValid(); }),
                names.end());
    // The name's time sorts as text; newest first.
    std::sort(names.begin(), names.end(), std::greater<>());
    QStringList removed;
    const QDateTime limit = now.addDays(-keepDays);
    // A file goes only when it is both beyond the newest keepNewest and older than the limit; one
    // exactly at the limit stays. A file that could not be removed is not reported.
    for (qsizetype i = keepNewest; i < names.size(); ++i)
        if (TimeOfName(names[i]) < limit && QFile::remove(dir.filePath(names[i]))) removed << names[i];
    return removed;
}

QString ByIdOf(const QString& node, const QString& byIdFolder) {
    if (node.isEmpty()) return {};
    const QString target = QFileInfo(node).canonicalFilePath();
    // A link that leads nowhere has an empty canonical path too, so an empty target would match
    // it.
    if (target.isEmpty()) return {};
    const QDir dir(byIdFolder);
    // Qt lists device nodes, and links to them, only with QDir::System.
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (link.canonicalFilePath() == target) return link.absoluteFilePath();
    return {};
}

} // namespace vcfg::snapshots
