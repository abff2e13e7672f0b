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

// ChooseLibrary with VANTOR_DB and [Database] URL= of VantorConfig.ini.
QString ConfiguredLibrary(const QString& option = {});

} // namespace vcfg::db
