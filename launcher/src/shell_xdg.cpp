// The shell layer on an XDG desktop: MIME type from the shared MIME database,
// default application from the mimeapps.list files and desktop entries,
// programs started detached with an argument list (never a shell string).
#include "shell.h"
#include "shell_p.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher {

namespace detail {

// Opens a file by one of two routes. DesktopShell::execute starts a native executable directly;
// for other files it takes the MIME type, asks Associations for a usable desktop entry and lets
// commandFor turn that entry's Exec line into an argument list. Both routes end in startDetached,
// and error numbers become shell codes on the way out. Associations reads the list files and
// collects the desktop file IDs when it is built, but parses an entry only when it is first asked
// for.
int shellCodeForErrno(int error) {
    switch (error) {
    case ENOENT: return FileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return PathNotFound;
    case EACCES:
    case EPERM:
    case ETXTBSY: return AccessDenied; // a file busy being written is a sharing error
    case ENOMEM:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
    case E2BIG: return OutOfMemory;
    case ENOEXEC:
    case EISDIR: return BadExecutable;
    case ELIBBAD: return BadLibrary; // the program's loader is corrupt
    // Zero, which errnoOfStartFailure gives for a text it cannot match, lands here too and so
    // still counts as a failure.
    default: return OutOfResources;
    }
}

int errnoOfStartFailure(const QString& errorString) {
    // QProcess reports a failed detached start only as "<call>: <strerror>".
    static constexpr int known[] = {ENOENT, ENOTDIR, ELOOP,  ENAMETOOLONG, EACCES,  EPERM,  ETXTBSY, ENOMEM,
                                    EAGAIN, EMFILE,  ENFILE, E2BIG,        ENOEXEC, EISDIR, ELIBBAD};
    for (int e : known) {
        // Only the end of the text is compared, so it does not matter which call is named before
        // the colon.
        if (errorString.endsWith(QLatin1String(": ") + qt_error_string(e))) return e;
    }
    return 0;
}

// A file that cannot be opened counts as not native, so in execute an execute-only program goes on
// to the read check and ends as AccessDenied.
bool isNativeExecutable(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(4);
    // The literal is split because "E" is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    return head == QByteArrayLiteral("\x7f"
                                     "ELF") ||
           head.startsWith("#!");
}

QString resolveProgram(const QString& program) {
    if (program.isEmpty()) return {};
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo fi(program);
        // A relative path with a separator, such as "bin/viewer", gives an empty result; it is not
        // tried against the launcher's working directory.
        return fi.isAbsolute() && fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

QHash<QString, KeyFileGroup> readKeyFile(const QString& path) {
    QHash<QString, KeyFileGroup> groups;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
    // Null until the first group header, so keys above it are dropped. It points into `groups`,
    // where adding a group can move the others; that is harmless only because each header line
    // also replaces the pointer.
    KeyFileGroup* current = nullptr;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A repeated header returns to the existing group, so its keys are merged and the
            // earlier values stay.
            current = &groups[line.mid(1, line.size() - 2)];
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" (-1) and lines with an empty key (0).
        if (!current || eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        // Only the first "=" separates: "Exec=env A=1 app" gives the value "env A=1 app".
        if (!current->contains(key)) current->insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

QString unescapeValue(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        // Each escape is consumed as a pair, so two backslashes followed by "s" give a backslash
        // and an "s", not a space.
        switch (raw[++i].unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default:
            out += c;
            out += raw[i];
            break; // not an escape here; keep both
        }
    }
    return out;
}

QStringList splitListValue(const QString& raw) {
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // Semicolons are settled before the other escapes are resolved: "a\;b;c" gives "a;b" and
        // "c".
        if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size() && raw[i + 1] == QLatin1Char(';')) {
            item += QLatin1Char(';');
            ++i;
        } else if (raw[i] == QLatin1Char(';')) {
            // Trimming comes before unescaping, so a blank written as \s at the edge of an item
            // survives. Blank items are dropped.
            if (!item.trimmed().isEmpty()) items << unescapeValue(item.trimmed());
            item.clear();
        } else {
            item += raw[i];
        }
    }
    // The last item needs no closing semicolon.
    if (!item.trimmed().isEmpty()) items << unescapeValue(item.trimmed());
    return items;
}

std::optional<DesktopEntry> DesktopEntry::load(const QString& path, const QString& id) {
    const auto groups = readKeyFile(path);
    const auto it = groups.constFind(QStringLiteral("Desktop Entry"));
    // An unreadable file ends here as well, since it has no groups. Absent keys do not fail the
    // load; they become empty strings for isRunnable to judge.
    if (it == groups.cend()) return std::nullopt;
    const KeyFileGroup& g = *it;
    DesktopEntry e;
    e.id = id;
    e.path = path;
    e.type = unescapeValue(g.value(QStringLiteral("Type")));
    e.name = unescapeValue(g.value(QStringLiteral("Name")));
    e.icon = unescapeValue(g.value(QStringLiteral("Icon")));
    // First of two layers: string escapes go here, quoting goes in splitExec. Inside quotes, four
    // backslashes in the file become two here and one in the final argument.
    e.exec = unescapeValue(g.value(QStringLiteral("Exec")));
    e.tryExec = unescapeValue(g.value(QStringLiteral("TryExec")));
    e.workingDirectory = unescapeValue(g.value(QStringLiteral("Path")));
    e.mimeTypes = splitListValue(g.value(QStringLiteral("MimeType")));
    e.hidden = g.value(QStringLiteral("Hidden")) == QLatin1String("true");
    return e;
}

bool DesktopEntry::isRunnable() const {
    if (hidden || type != QLatin1String("Application")) return false;
    if (!tryExec.isEmpty() && resolveProgram(tryExec).isEmpty()) return false;
    // Builds a trial command with "/" as the file and discards it. This applies the same tests as
    // the real call: closed quotes, at least one argument and a program that resolves.
    return !commandFor(*this, QStringLiteral("/")).isEmpty();
}

std::optional<QList<ExecToken>> splitExec(const QString& exec) {
    QList<ExecToken> tokens;
    ExecToken cur;
    // inToken is kept apart from the text so that "" still yields an empty argument, while a run
    // of blanks yields none.
    bool inToken = false, inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                // Inside quotes a backslash is dropped only before a double quote, backtick,
                // dollar sign or backslash; before other characters both are kept.
                cur.text += exec[++i];
            } else {
                cur.text += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inToken) tokens << cur;
            cur = {};
            inToken = false;
        } else if (c == QLatin1Char('"')) {
            inQuotes = inToken = true;
            // Marks the whole token, so in --file="%f" the code is not expanded by commandFor.
            cur.quoted = true;
        } else {
            cur.text += c;
            inToken = true;
        }
    }
    if (inQuotes) return std::nullopt;
    if (inToken) tokens << cur;
    return tokens;
}

QStringList commandFor(const DesktopEntry& entry, const QString& file) {
    const auto tokens = splitExec(entry.exec);
    if (!tokens || tokens->isEmpty()) return {};
    const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    QStringList args;
    bool fileGiven = false;
    for (const ExecToken& t : *tokens) {
        if (t.quoted) {
            args << t.text;
        } else if (t.text == QLatin1String("%f") || t.text == QLatin1String("%F")) {
            args << file;
            fileGiven = true;
        } else if (t.text == QLatin1String("%u") || t.text == QLatin1String("%U")) {
            args << url;
            fileGiven = true;
        } else if (t.text == QLatin1String("%i")) {
            // This code yields two arguments, so it works only as a token of its own; inside a
            // longer token it expands to nothing.
            if (!entry.icon.isEmpty()) args << QStringLiteral("--icon") << entry.icon;
        } else {
            QString out;
            for (qsizetype i = 0; i < t.text.size(); ++i) {
                if (t.text[i] != QLatin1Char('%') || i + 1 == t.text.size()) {
                    out += t.text[i];
                    continue;
                }
                // Expanded text is not split again, so "--open=%f" stays one argument even when
                // the path has spaces. "%%f" gives a literal "%f".
                switch (t.text[++i].unicode()) {
                case 'f':
                    out += file;
                    fileGiven = true;
                    break;
                case 'u':
                    out += url;
                    fileGiven = true;
                    break;
                case 'c': out += entry.name; break;
                case 'k': out += entry.path; break;
                case '%': out += QLatin1Char('%'); break;
                default: break; // deprecated or misplaced codes expand to nothing
                }
            }
            // A token made only of dropped codes must not leave an empty argument behind.
            if (!out.isEmpty()) args << out;
        }
    }
    // Has to come before the file is appended, or the file itself would take the program's place.
    if (args.isEmpty()) return {};
    if (!fileGiven) args << file;
    args[0] = resolveProgram(args[0]);
    if (args[0].isEmpty()) return {};
    return args;
}

XdgDirs XdgDirs::fromEnvironment() {
    XdgDirs d;
    d.configDirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    d.dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // "KDE:GNOME" gives "kde" and "gnome", the prefixes of the "-mimeapps.list" names read below.
    // An unset variable gives an empty list.
    d.desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return d;
}

// The order of reading is the precedence defaultFor relies on: configuration folders before data
// folders, and within a folder the desktop-specific lists, then mimeapps.list, then defaults.list.
Associations::Associations(const XdgDirs& dirs) {
    auto readList = [this](const QString& path, bool defaultsOnly) {
        const auto groups = readKeyFile(path);
        if (groups.isEmpty()) return;
        ListFile lf;
        auto take = [&](const QString& group, QHash<QString, QStringList>& into) {
            const KeyFileGroup g = groups.value(group);
            // Aliases of one type are gathered under its canonical name, the key defaultFor looks
            // up.
            for (auto it = g.cbegin(); it != g.cend(); ++it) into[canonical(it.key())] += splitListValue(it.value());
        };
        take(QStringLiteral("Default Applications"), lf.defaults);
        if (!defaultsOnly) {
            take(QStringLiteral("Added Associations"), lf.added);
            take(QStringLiteral("Removed Associations"), lf.removed);
        }
        lists_ << lf;
    };
    auto readLists = [&](const QString& dir, bool legacyDefaults) {
        for (const QString& desktop : dirs.desktops)
            readList(dir + u'/' + desktop + QStringLiteral("-mimeapps.list"), false);
        readList(dir + QStringLiteral("/mimeapps.list"), false);
        if (legacyDefaults) readList(dir + QStringLiteral("/defaults.list"), true);
    };
    for (const QString& dir : dirs.configDirs) readLists(dir, false);
    for (const QString& dir : dirs.dataDirs) readLists(dir + QStringLiteral("/applications"), true);

    // Desktop file IDs: the path below an applications folder with '/' as '-';
    // the first folder in precedence order that has an ID owns it.
    for (const QString& data : dirs.dataDirs) {
        const QDir apps(data + QStringLiteral("/applications"));
        if (!apps.exists()) continue;
        QStringList found;
        QDirIterator it(apps.path(), {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) found << apps.relativeFilePath(it.next());
        // Makes the order of IDs independent of how the file system lists the folder.
        found.sort();
        for (const QString& rel : found) {
            const QString id = QString(rel).replace(u'/', u'-');
            // "kde-viewer.desktop" and "kde/viewer.desktop" share one ID, and the first one met
            // keeps it. A hidden entry in an earlier folder also keeps its ID and so masks a later
            // one.
            if (idPaths_.contains(id)) continue;
            idPaths_.insert(id, apps.filePath(rel));
            ids_ << id;
        }
    }
}

QString Associations::canonical(const QString& mimeType) const {
    const QMimeType t = db_.mimeTypeForName(mimeType);
    // A name the database does not know is returned unchanged, so such entries still match by
    // exact spelling.
    return t.isValid() ? t.name() : mimeType;
}

std::optional<DesktopEntry> Associations::runnable(const QString& id) const {
    auto it = loaded_.find(id);
    if (it == loaded_.end()) {
        std::optional<DesktopEntry> e;
        if (idPaths_.contains(id)) e = DesktopEntry::load(idPaths_.value(id), id);
        // A failed load is cached as nullopt too. Whether the entry can run is not cached but
        // tested again on each call.
        it = loaded_.insert(id, e);
    }
    if (*it && (*it)->isRunnable()) return *it;
    return std::nullopt;
}

std::optional<DesktopEntry> Associations::defaultFor(const QMimeType& type) const {
    QStringList types{type.name()};
    for (const QString& parent : type.allAncestors()) {
        if (parent != QLatin1String("application/octet-stream")) types << parent;
    }
    // Defaults are tried for all types before any association is, so a default for text/plain
    // beats an application that merely declares the more specific text/x-csrc.
    for (const QString& t : types) {
        for (const ListFile& lf : lists_) {
            for (const QString& id : lf.defaults.value(t)) {
                if (auto e = runnable(id)) return e;
            }
        }
    }
    for (const QString& t : types) {
        // A removal hides the association in every less important place.
        QSet<QString> removed;
        for (const ListFile& lf : lists_) {
            for (const QString& id : lf.added.value(t)) {
                if (removed.contains(id)) continue;
                if (auto e = runnable(id)) return e;
            }
            // Added after this file's own additions were tried, so a removal does not affect the
            // list it stands in. The set starts empty for each type: an ID removed for one type
            // can still be found through a parent type.
            for (const QString& id : lf.removed.value(t)) removed.insert(id);
        }
        for (const QString& id : ids_) {
            if (removed.contains(id)) continue;
            auto e = runnable(id);
            if (!e) continue;
            for (const QString& declared : e->mimeTypes) {
                if (canonical(declared) == t) return e;
            }
        }
    }
    return std::nullopt;
}

namespace {

// `command` must not be empty. The folder is checked first so that a missing one is reported as
// PathNotFound and not taken for a missing program.
int startDetached(const QStringList& command, const QString& directory) {
    if (!directory.isEmpty() && !QFileInfo(directory).isDir()) return PathNotFound;
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    process.setWorkingDirectory(directory);
    qint64 pid = 0;
    if (process.startDetached(&pid)) return Started;
    return shellCodeForErrno(errnoOfStartFailure(process.errorString()));
}

} // namespace
} // namespace detail

int DesktopShell::execute(const QString& verb, const QString& file, const QString& directory) {
    using namespace detail;
    if (!verb.isEmpty() && verb != QLatin1String("open")) return NoAssociation;

    const QByteArray native = QFile::encodeName(file);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        // Saved at once, because the file checks below may overwrite errno.
        const int error = errno;
        // A missing file in a missing folder is a missing path.
        if (error == ENOENT && !QFileInfo(QFileInfo(file).absolutePath()).isDir()) return PathNotFound;
        return shellCodeForErrno(error);
    }
    // Folders carry execute bits as well, hence the regular-file test. The content test lets a
    // document with the execute bit set, as on some mounted media, still open in its application.
    if (S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0 && isNativeExecutable(file))
        return startDetached({QFileInfo(file).absoluteFilePath()}, directory);
    // Reports an unreadable document as AccessDenied before any application is looked up.
    if (::access(native.constData(), R_OK) != 0) return shellCodeForErrno(errno);

    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    const auto entry = Associations(XdgDirs::fromEnvironment()).defaultFor(type);
    if (!entry) return NoAssociation;
    // Made absolute because the application may start in a different working directory.
    const QStringList command = commandFor(*entry, QFileInfo(file).absoluteFilePath());
    if (command.isEmpty()) return NoAssociation;
    // The caller's folder wins over the entry's Path value. If both are empty, the launcher's own
    // folder is kept.
    return startDetached(command, directory.isEmpty() ? entry->workingDirectory : directory);
}

} // namespace launcher
