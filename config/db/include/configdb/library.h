#pragma once
// Where the parameter library lives: an SQLite file (the default, nothing to
// set up) or a PostgreSQL database a team shares. A library is named by a
// URL:
//   sqlite:PATH                     a file, relative to the working folder
//   PATH                            the same (a text without a scheme)
//   postgresql://[user[:password]@]host[:port]/dbname[?param=value&...]
//   postgresql:///dbname?host=/path/to/socket/folder
// Parameters: host, port, user, password, sslmode. A password given in the
// URL is used for the connection only: DisplayText never shows it, so
// titles, messages and logs may show DisplayText freely. Without one, the
// PostgreSQL client's own ways (~/.pgpass, PGPASSWORD) apply.
#include <QString>

#include <optional>

namespace vcfg::db {

inline constexpr char kDefaultLibrary[] = "sqlite:vantor.db";
inline constexpr char kLibraryVariable[] = "VANTOR_DB"; // environment
inline constexpr char kLibrarySection[] = "Database";   // VantorConfig.ini
inline constexpr char kLibraryKey[] = "URL";

enum class Engine { SQLite, PostgreSQL };

struct LibraryUrl {
    Engine engine = Engine::SQLite;
    QString path; // SQLite: the file
    // PostgreSQL. host empty: the client's default; a host starting with "/"
    // is the folder of the server's Unix socket. port 0: the default.
    QString user;
    QString password;
    QString host;
    int port = 0;
    QString database;
    QString sslmode;

    bool operator==(const LibraryUrl&) const = default;
};

// Reads a library URL. On failure returns nullopt and, when error is given,
// says what is wrong (without repeating a password).
std::optional<LibraryUrl> ParseLibraryUrl(const QString& text, QString* error = nullptr);

// The URL as it may be shown: never the password.
QString DisplayText(const LibraryUrl& url);

// The library to use: the first that is set of the command-line option, the
// environment variable and the configuration file's value, else the default.
QString ChooseLibrary(const QString& option, const QString& environment, const QString& configured);

// What names the library, resolved: the URL, and the shipped sample when it
// was copied to make the user's own library on this very call (so a window
// can say so once).
struct LibraryChoice {
    QString url;
    QString madeFrom;
};

// The library when nothing names one (no option, variable or [Database]
// URL=), chosen: ChooseLibrary's result when something does, else empty.
// A vantor.db in the working folder comes first, as it always did. Else, for
// an installed program (sample: the shipped vantor.db, empty in a build
// tree), the user's own file userFile, made from the sample when missing;
// else the default, which then reports the missing file.
LibraryChoice ResolveLibrary(const QString& chosen, const QString& sample, const QString& userFile);

// The user's own parameter library: $XDG_DATA_HOME/vantor/vantor.db.
QString UserLibraryFile();

// The library named by the option, VANTOR_DB or [Database] URL= of
// VantorConfig.ini (ChooseLibrary's choice); empty when none names one.
// Nothing is made or looked up.
QString NamedLibrary(const QString& option = {});

// ResolveLibrary with VANTOR_DB, [Database] URL= of VantorConfig.ini, the
// installation's sample and UserLibraryFile().
LibraryChoice ConfiguredLibraryChoice(const QString& option = {});
QString ConfiguredLibrary(const QString& option = {});

} // namespace vcfg::db
