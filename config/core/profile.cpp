/*
 * Reads and changes single "key=value" entries of the configurator's INI files, and says where
 * those files are kept. Each call works on the file as it stands on disk: ReadString scans it for
 * one entry, and WriteString reads all lines, changes or adds one and writes the whole file back.
 * Both compare section and key names without regard to letter case. No contents are held between
 * calls; only the warnings already given are remembered.
 */
#include "configcore/profile.h"

#include "configcore/savefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace vcfg::profile {

namespace {

QString TrimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.mid(b, e - b);
}

// The section name of a "[name]" line, or a null string for other lines.
QString SectionOf(const QString& line) {
    const QString t = TrimBlanks(line);
    if (!t.startsWith('[')) return {};
    const qsizetype close = t.indexOf(']');
    if (close < 0) return {};
    // Text after the first closing bracket is ignored, so "[Main] x" still opens Main.
    return TrimBlanks(t.mid(1, close - 1));
}

// The line is cut at its first "=", so the value may hold more of them: "a=b=c" has the key a and
// the value "b=c". The value is handed over with its blanks.
bool KeyMatches(const QString& line, const QString& key, QString* value = nullptr) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) return false;
    if (TrimBlanks(line.left(eq)).compare(key, Qt::CaseInsensitive) != 0) return false;
    if (value) *value = line.mid(eq + 1);
    return true;
}

// Says once per file and reason why a profile that is there was not read:
// its settings then fall back to their defaults, which the user should know.
void WarnUnread(const QString& file, const QString& why) {
    static QSet<QString> said;
    const QString text = QStringLiteral("cannot read %1: %2; its settings are not used").arg(file, why);
    if (!said.contains(text)) {
        said.insert(text);
        qWarning("%s", qUtf8Printable(text));
    }
}

QStringList ReadLines(const QString& file, bool* ok) {
    QByteArray bytes;
    QString why;
    *ok = ReadFileWhole(file, &bytes, &why);
    if (!*ok) {
        // A missing file is normal and stays silent; the caller sees ok as false in both cases.
        if (QFileInfo::exists(file)) WarnUnread(file, why);
        return {};
    }
    QString text = QString::fromUtf8(bytes);
    text.replace("\r\n", "\n");
    QStringList lines = text.split('\n');
    // The final line end leaves an empty last piece: "a\nb\n" splits into a, b and "". Kept, it
    // would add a blank line to the file with each WriteString.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

QString ConfigDir() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated like an unset one.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
    return base + "/vantor";
}

QString ConfigFile() { return ConfigDir() + "/VantorConfig.ini"; }
QString ControlProfileFile() { return ConfigDir() + "/QZ5Parser.ini"; }

// The first matching entry wins, also when the section appears more than once. The default is
// returned as given, without the cut to maxChars.
QString ReadString(const QString& file, const QString& section, const QString& key, const QString& def, int maxChars) {
    bool ok = false;
    const QStringList lines = ReadLines(file, &ok);
    if (!ok) return def;
    bool inSection = false;
    for (const QString& line : lines) {
        const QString sec = SectionOf(line);
        if (!sec.isNull()) {
            inSection = sec.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inSection && KeyMatches(line, key, &value)) {
            value = TrimBlanks(value);
            // Blanks outside the quotes are gone by now, those inside are kept. The cut to
            // maxChars follows, so the quotes do not count towards it.
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value.left(maxChars);
        }
    }
    return def;
}

bool WriteString(const QString& file, const QString& section, const QString& key, const QString& value) {
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    bool existed = false;
    QStringList lines = ReadLines(file, &existed);
    // Going on would replace the user's file with one that holds nothing but this entry.
    if (!existed && QFileInfo::exists(file)) return false; // present but unreadable

    const QString entry = key + "=" + value;
    qsizetype sectionLine = -1, lastInSection = -1;
    bool inSection = false, done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        const QString sec = SectionOf(lines[i]);
        if (!sec.isNull()) {
            inSection = sec.compare(section, Qt::CaseInsensitive) == 0;
            // A new entry goes after the last line of the section that is not blank, or after its
            // header. With "[A]", "x=1", "", "[B]" and a new key y in A, lastInSection ends at 1
            // and y is inserted at 2, ahead of the blank line that parts the sections.
            if (inSection && sectionLine < 0) sectionLine = lastInSection = i;
            continue;
        }
        if (!inSection) continue;
        if (KeyMatches(lines[i], key)) {
            lines[i] = entry;
            done = true;
        } else if (!TrimBlanks(lines[i]).isEmpty()) {
            lastInSection = i;
        }
    }
    if (!done) {
        if (sectionLine >= 0) {
            lines.insert(lastInSection + 1, entry);
        } else {
            if (!lines.isEmpty() && !TrimBlanks(lines.last()).isEmpty()) lines << QString();
            lines << "[" + section + "]" << entry;
        }
    }

    // ReadLines has turned "\r\n" into "\n", so the file comes out with plain line ends
    // throughout.
    return WriteFileWhole(file, (lines.join("\n") + "\n").toUtf8());
}

} // namespace vcfg::profile
