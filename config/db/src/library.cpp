/*
 * Decides which parameter library a program uses and translates between a library's text form and
 * its parts. A name given by option, environment or configuration wins in that order; with none
 * given, the choice falls to the default file or to the user's own copy of an installed sample.
 * ParseLibraryUrl splits the chosen text into a LibraryUrl, and DisplayText turns that back into
 * text without the password. Choosing can write to the disk, because the user's copy is made on
 * the way.
 */
#include "configdb/library.h"

#include "configcore/profile.h"
#include "configdb/pidtable.h"
#include "host/location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace vcfg::db {

namespace {

bool Fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// Fills out as it goes, so after a failure it may be half filled; ParseLibraryUrl then drops it.
bool ReadPostgresUrl(const QString& text, LibraryUrl& out, QString* error) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return Fail(error, QStringLiteral("not a valid URL"));
    out.engine = Engine::PostgreSQL;
    out.user = url.userName(QUrl::FullyDecoded);
    out.password = url.password(QUrl::FullyDecoded);
    out.host = url.host(QUrl::FullyDecoded);
    if (url.port() == 0) return Fail(error, QStringLiteral("port 0 is not a port"));
    // QUrl gives -1 when the URL has no port, stored here as 0 for "not given". That is why a
    // written port 0 is refused first.
    out.port = std::max(url.port(), 0);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    if (path.isEmpty() || path.contains(QLatin1Char('/')))
        return Fail(error, QStringLiteral("the URL must name one database: postgresql://host/dbname"));
    out.database = path;
    if (url.hasFragment()) return Fail(error, QStringLiteral("a URL of a database has no #fragment"));
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == u"host") {
            out.host = value;
        } else if (key == u"port") {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return Fail(error, QStringLiteral("port \"%1\" is not a port").arg(value));
            out.port = port;
        } else if (key == u"user") {
            out.user = value;
        } else if (key == u"password") {
            out.password = value;
        } else if (key == u"sslmode") {
            out.sslmode = value;
        } else {
            return Fail(error,
                        QStringLiteral("unknown parameter \"%1\" (host, port, user, password, sslmode)").arg(key));
        }
    }
    return true;
}

} // namespace

std::optional<LibraryUrl> ParseLibraryUrl(const QString& text, QString* error) {
    LibraryUrl out;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive) ||
        trimmed.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive)) {
        // Without this test "postgresql:plant" would pass as a valid URL with the path "plant" and
        // no host.
        if (!trimmed.contains(QLatin1String("://"))) {
            Fail(error, QStringLiteral("write postgresql://host/dbname"));
            return std::nullopt;
        }
        if (!ReadPostgresUrl(trimmed, out, error)) return std::nullopt;
        return out;
    }
    out.engine = Engine::SQLite;
    // Text without a PostgreSQL scheme is taken as a file name, with or without "sqlite:" (7
    // characters). It is not decoded as a URL, so a % or # in the name stays as it is.
    out.path = trimmed.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ? trimmed.mid(7) : trimmed;
    if (out.path.isEmpty()) {
        Fail(error, QStringLiteral("no database file named"));
        return std::nullopt;
    }
    return out;
}

QString DisplayText(const LibraryUrl& url) {
    if (url.engine == Engine::SQLite) return QStringLiteral("sqlite:") + url.path;
    QUrl shown;
    shown.setScheme(QStringLiteral("postgresql"));
    shown.setUserName(url.user);
    // A socket folder goes into the query: it is no host name.
    const bool socket = url.host.startsWith(QLatin1Char('/'));
    shown.setHost(socket ? QString() : url.host);
    if (url.port > 0) shown.setPort(url.port);
    shown.setPath(QLatin1Char('/') + url.database);
    QUrlQuery query;
    if (socket) query.addQueryItem(QStringLiteral("host"), url.host);
    if (!url.sslmode.isEmpty()) query.addQueryItem(QStringLiteral("sslmode"), url.sslmode);
    shown.setQuery(query);
    QString text = shown.toString(QUrl::PrettyDecoded);
    // QUrl writes "postgresql:/db" when there is no authority at all.
    if (shown.authority().isEmpty()) text = QStringLiteral("postgresql://") + text.mid(11);
    return text;
}

QString ChooseLibrary(const QString& option, const QString& environment, const QString& configured) {
    // A candidate of blanks alone counts as not given and the next one is tried.
    for (const QString& candidate : {option, environment, configured})
        if (!candidate.trimmed().isEmpty()) return candidate.trimmed();
    return QString::fromLatin1(kDefaultLibrary);
}

LibraryChoice ResolveLibrary(const QString& chosen, const QString& sample, const QString& userFile) {
    const QString fallback = QString::fromLatin1(kDefaultLibrary);
    // A library named by the user is returned without a look at the disk, so a missing file is not
    // noticed here.
    if (!chosen.isEmpty()) return {chosen, {}};
    if (QFileInfo::exists(QString::fromLatin1(kDefaultFile))) return {fallback, {}};
    if (sample.isEmpty() || !QFileInfo(sample).isFile()) return {fallback, {}};
    QString madeFrom;
    // An existing user file is kept, so the user's changes survive. madeFrom is filled only by the
    // call whose rename created the file.
    if (!QFileInfo::exists(userFile)) {
        // Copied under a temporary name and renamed, so a second program
        // starting at the same moment never opens half a file.
        const QString part = userFile + QStringLiteral(".part");
        // QFile::copy does not overwrite, so a part file left by an interrupted run would block
        // the copy.
        QFile::remove(part);
        if (!QDir().mkpath(QFileInfo(userFile).absolutePath()) || !QFile::copy(sample, part)) return {fallback, {}};
        // The sample is read-only where it is installed; the user's copy is theirs to change.
        QFile::setPermissions(part, QFile::permissions(part) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
        // QFile::rename does not replace an existing file either. If another program got there
        // first, the rename fails, and its finished file is used; the default is returned only
        // when there is still none.
        if (!QFile::rename(part, userFile)) {
            QFile::remove(part);
            if (!QFileInfo::exists(userFile)) return {fallback, {}};
        } else {
            madeFrom = sample;
        }
    }
    return {QStringLiteral("sqlite:") + userFile, madeFrom};
}

QString UserLibraryFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vantor/") +
           QString::fromLatin1(kDefaultFile);
}

// Returns an empty string when no source names a library. ChooseLibrary alone would return the
// default there, and ResolveLibrary could not tell that from a real choice.
QString NamedLibrary(const QString& option) {
    const QString configured = profile::ReadString(profile::ConfigFile(), QString::fromLatin1(kLibrarySection),
                                                   QString::fromLatin1(kLibraryKey), QString(), 4096);
    const QString environment = qEnvironmentVariable(kLibraryVariable);
    const QStringList given{option, environment, configured};
    const bool named = std::any_of(given.begin(), given.end(), [](const QString& c) { return !c.trimmed().isEmpty(); });
    return named ? ChooseLibrary(option, environment, configured) : QString();
}

LibraryChoice ConfiguredLibraryChoice(const QString& option) {
    const QString chosen = NamedLibrary(option);
    const host::InstallLayout& layout = host::Layout();
    // The sample path stays empty when the program is not installed, which makes ResolveLibrary
    // return the default without copying.
    const QString sample =
        layout.installed ? QString::fromStdString((layout.dataDir / kDefaultFile).string()) : QString();
    return ResolveLibrary(chosen, sample, UserLibraryFile());
}

// Can create the user's file just as ConfiguredLibraryChoice does, but drops the note of which
// sample it came from.
QString ConfiguredLibrary(const QString& option) { return ConfiguredLibraryChoice(option).url; }

} // namespace vcfg::db
