#pragma once
// Internals of the desktop shell, exposed for the tests.
#include <QHash>
#include <QList>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

#include <optional>

namespace launcher::detail {

// The one place where the platform's error numbers become shell codes.
int shellCodeForErrno(int error);

// The error number behind a failed detached start, recovered from the
// process's error text (0 when it is not one we know).
int errnoOfStartFailure(const QString& errorString);

// True for a file the kernel runs itself: an ELF image or a "#!" script.
bool isNativeExecutable(const QString& file);

// The program's absolute path: as given when it contains a separator, else
// looked up on PATH; empty when it cannot be run.
QString resolveProgram(const QString& program);

// One group of a desktop-entry style key file: key -> raw value.
using KeyFileGroup = QHash<QString, QString>;
// Groups of a key file by name; the first of repeated keys wins. Empty when
// the file cannot be read.
QHash<QString, KeyFileGroup> readKeyFile(const QString& path);
// A string value with its escapes (\s \n \t \r \\) resolved.
QString unescapeValue(const QString& raw);
// A ';'-separated list value ("\;" is a literal semicolon).
QStringList splitListValue(const QString& raw);

// The part of a desktop entry that opening a file needs.
struct DesktopEntry {
    QString id;   // desktop file ID, e.g. "vendor-viewer.desktop"
    QString path; // file it was read from
    QString type, name, icon, exec, tryExec, workingDirectory;
    QStringList mimeTypes;
    bool hidden = false;

    static std::optional<DesktopEntry> load(const QString& path, const QString& id);
    // An application that is not hidden and whose programs can be found.
    bool isRunnable() const;
};

// One argument of an Exec value; quoted arguments are never expanded.
struct ExecToken {
    QString text;
    bool quoted = false;
    friend bool operator==(const ExecToken&, const ExecToken&) = default;
};
// Splits an (unescaped) Exec value by the desktop-entry quoting rules;
// nullopt when a quote is left open.
std::optional<QList<ExecToken>> splitExec(const QString& exec);

// The argument list that opens `file` with `entry`, program first and
// resolved; empty when the entry cannot run. Field codes are expanded; an
// Exec line without a file code gets the file appended.
QStringList commandFor(const DesktopEntry& entry, const QString& file);

struct XdgDirs {
    QStringList configDirs; // XDG_CONFIG_HOME first, then XDG_CONFIG_DIRS
    QStringList dataDirs;   // XDG_DATA_HOME first, then XDG_DATA_DIRS
    QStringList desktops;   // XDG_CURRENT_DESKTOP, lower case, in order
    static XdgDirs fromEnvironment();
};

// The MIME-type to application associations as they stand on disk now.
class Associations {
public:
    explicit Associations(const XdgDirs& dirs);

    // The application that opens files of `type`: its default application
    // from the mimeapps.list files in precedence order, else the most
    // preferred association (added ones, then desktop entries declaring the
    // type, minus removed ones). The type's parent types are tried after the
    // type itself; the catch-all "application/octet-stream" is not.
    std::optional<DesktopEntry> defaultFor(const QMimeType& type) const;

private:
    struct ListFile {
        QHash<QString, QStringList> defaults, added, removed;
    };
    std::optional<DesktopEntry> runnable(const QString& id) const;
    QString canonical(const QString& mimeType) const;

    QMimeDatabase db_;
    QList<ListFile> lists_;           // precedence order
    QStringList ids_;                 // installed desktop file IDs, precedence order
    QHash<QString, QString> idPaths_; // ID -> file
    mutable QHash<QString, std::optional<DesktopEntry>> loaded_;
};

} // namespace launcher::detail
