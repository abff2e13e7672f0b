#pragma once
// The launcher's shell layer: hands a file to the desktop the way a user's
// double-click would and reports failures as the classic shell result codes,
// so the window can word them in the texts its users know.
#include <QString>

#include <optional>

namespace launcher {

// Result of a shell call: above 32 the file was handed over, 32 or below is
// one of these codes (or another code of the same family without a text).
enum ShellCode : int {
    OutOfResources = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    AccessDenied = 5,
    OutOfMemory = 8,
    BadExecutable = 11,
    BadLibrary = 20,
    NoAssociation = 31,
    Started = 33,
};

constexpr bool shellSucceeded(int result) { return result > 32; }

// The user-facing text for a failure code; nullopt for success, for codes
// that have no text and for negative values (compared unsigned against 31).
std::optional<QString> shellErrorText(int code);

// `folder` followed by `relative` (which starts with a separator), in this
// platform's separators, with exactly one separator between the two even
// when the folder already ends with one (a drive root).
QString joinPath(const QString& folder, const QString& relative);

// Carries out a verb on a file. The window holds one of these so tests can
// put a recording or failing shell in its place.
class Shell {
public:
    virtual ~Shell() = default;
    // `directory` is the started program's working directory; empty keeps the
    // launcher's own. Never blocks on what it started.
    virtual int execute(const QString& verb, const QString& file, const QString& directory = {}) = 0;
};

// The desktop's shell. "open" (or an empty verb) on:
//  - a native executable (ELF or "#!" script with the execute bit) starts it;
//  - anything else starts the desktop's default application for the file's
//    MIME type, found in the XDG mimeapps.list files and desktop entries.
// Programs are started directly with an argument list, never via a shell.
// Any other verb has no association.
class DesktopShell : public Shell {
public:
    int execute(const QString& verb, const QString& file, const QString& directory = {}) override;
};

} // namespace launcher
