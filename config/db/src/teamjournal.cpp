/*
 * Journal entries and settings snapshots are first written as small files in an outbox folder and
 * carried to a shared PostgreSQL database later, so queueing never waits for the server. Send
 * takes the files in name order, which is the order queued, inserts each one and removes it only
 * after the insert went through. A crash between the two steps means the same file is sent again,
 * and the primary keys of the two tables absorb the repeat. ReadEntries goes the other way and
 * turns the table's rows back into journal entries.
 */
#include "configdb/teamjournal.h"

#include "configcore/savefile.h"
#include "configcore/settingsfile.h"
#include "configdb/library.h"
#include "recordset_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>
#include <QVariant>

#include <atomic>

namespace vcfg::db::team {

namespace {

// Send tells the two kinds of file apart by these endings alone, and Queued lists by them, so a
// changed ending would strand files already waiting under the old one.
constexpr char kEntrySuffix[] = ".entry";
constexpr char kSnapshotSuffix[] = ".snapshot";

// Run before each send and each read. A table that is already there stays as it is, so a column
// added here does not reach existing databases. The inserts do not name "Database Role" and
// "Received"; the server fills them in.
const char* const kCreate[] = {
    R"(CREATE TABLE IF NOT EXISTS "Change Journal" (
        "ID" text PRIMARY KEY, "Time" timestamptz NOT NULL, "Port" text NOT NULL, "Firmware" text NOT NULL,
        "Output" integer NOT NULL, "Setting" text NOT NULL, "Before" text NOT NULL, "Sent" text NOT NULL,
        "Kept" text NOT NULL, "Session" text NOT NULL, "User" text NOT NULL, "Reason" text NOT NULL,
        "Host" text NOT NULL, "Database Role" text NOT NULL DEFAULT current_user,
        "Received" timestamptz NOT NULL DEFAULT now()))",
    R"(CREATE TABLE IF NOT EXISTS "Snapshots" (
        "Session" text PRIMARY KEY, "Time" timestamptz NOT NULL, "Port" text NOT NULL, "User" text NOT NULL,
        "Host" text NOT NULL, "Settings" text NOT NULL, "Database Role" text NOT NULL DEFAULT current_user,
        "Received" timestamptz NOT NULL DEFAULT now()))",
};

// A name that sorts by the time queued: milliseconds, then a count within
// the process, then a random part so that two processes never meet.
QString QueueName(const char* suffix) {
    // The count is shared by both suffixes and all threads, so files queued within one millisecond
    // still sort in order. The zero padding matters because names are compared as text: without it
    // 10 would sort before 9. A fifth file might be 1700000000000-000004-1a2b3c4d.entry.
    static std::atomic<int> count{0};
    return QStringLiteral("%1-%2-%3%4")
        .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
        .arg(count++, 6, 10, QLatin1Char('0'))
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(8), QLatin1String(suffix));
}

// mkpath also succeeds when the folder exists, so the first file queued creates the outbox and
// later ones just use it.
bool Queue(const QString& outbox, const char* suffix, const QByteArray& bytes, QString* why) {
    if (!QDir().mkpath(outbox)) {
        if (why) *why = QStringLiteral("%1: cannot create the folder").arg(outbox);
        return false;
    }
    return WriteFileWhole(QDir(outbox).filePath(QueueName(suffix)), bytes, why);
}

// One connection for the time of a call, named so that none is shared.
class Connection {
public:
    // Qt keeps connections in a table for the whole process, and adding a name twice replaces the
    // first; hence the random part. A failure is not thrown but kept in error_, so check open()
    // before using db().
    explicit Connection(const QString& url) : name_(QStringLiteral("team-journal-") + QUuid::createUuid().toString()) {
        QString why;
        const auto parsed = ParseLibraryUrl(url, &why);
        if (!parsed || parsed->engine != Engine::PostgreSQL) {
            error_ = parsed ? QStringLiteral("the library is no PostgreSQL database") : why;
            return;
        }
        display_ = DisplayText(*parsed);
        db_ = detail::Connect(*parsed, name_);
        if (!db_.isOpen()) error_ = db_.lastError().text().trimmed();
    }
    ~Connection() {
        // Qt wants no handle left on a connection when it is removed, and the member would outlive
        // this body, so it is emptied first. Queries made on db() must be gone by then too:
        // declare them after the Connection.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    bool open() const { return error_.isEmpty(); }
    // "the team journal at <url without password>: <reason>"
    QString failure(const QString& reason = {}) const {
        return QStringLiteral("the team journal at %1: %2").arg(display_, reason.isEmpty() ? error_ : reason);
    }
    QSqlDatabase& db() { return db_; }

private:
    QString name_;
    QString display_;
    QString error_;
    QSqlDatabase db_;
};

// Needs an open connection and a why that is not null.
bool MakeTables(QSqlDatabase& db, QString* why) {
    // "already exists, skipping" is no news.
    QSqlQuery(db).exec(QStringLiteral("SET client_min_messages = warning"));
    // The second try runs in a query of its own, so q still holds the first try's error for the
    // message.
    for (const char* sql : kCreate) {
        QSqlQuery q(db);
        // Two programs making the table at once: the loser's error goes
        // away on a second try, which finds it made.
        if (!q.exec(QLatin1String(sql)) && !QSqlQuery(db).exec(QLatin1String(sql))) {
            *why = q.lastError().text().trimmed();
            return false;
        }
    }
    return true;
}

// A text for a NOT NULL column: an empty one, never NULL.
QVariant Text(const QString& s) { return QVariant(s.isNull() ? QStringLiteral("") : s); }

// True means the file is done with, not that a row was added: a damaged file and an ID already in
// the table also give true, and Send then removes the file. Only a refusal by the server gives
// false.
bool InsertEntry(QSqlDatabase& db, const QByteArray& bytes, QString* why) {
    const qsizetype cut = bytes.indexOf('\n');
    const QString host = QString::fromUtf8(bytes.left(cut));
    const auto e = journal::ParseLine(QString::fromUtf8(bytes.mid(cut + 1)));
    // An empty ID is refused because it is the key: the first such entry would go in and the
    // others would be dropped as its repeats.
    if (cut < 0 || !e || e->id.isEmpty()) return true; // damaged: nothing to send
    QSqlQuery q(db);
    q.prepare(QStringLiteral(R"(INSERT INTO "Change Journal" ("ID", "Time", "Port", "Firmware", "Output", "Setting",
        "Before", "Sent", "Kept", "Session", "User", "Reason", "Host")
        VALUES (?, ?::timestamptz, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT ("ID") DO NOTHING)"));
    // The order must match the column list above. The time goes as UTC text ending in Z, so the
    // server's own time zone setting cannot shift it.
    for (const QVariant& v : {Text(e->id), Text(e->time.toUTC().toString(Qt::ISODateWithMs)), Text(e->port),
                              Text(e->firmware), QVariant(e->output), Text(e->field), Text(e->before), Text(e->sent),
                              Text(e->kept), Text(e->session), Text(e->user), Text(e->reason), Text(host)})
        q.addBindValue(v);
    if (q.exec()) return true;
    *why = q.lastError().text().trimmed();
    return false;
}

// The first line must split into exactly five parts, in the order QueueSnapshot joins them and the
// INSERT names them. Only the first newline cuts, so the settings keep their own line breaks. A
// second snapshot of a session is dropped and the first one stays.
bool InsertSnapshot(QSqlDatabase& db, const QByteArray& bytes, QString* why) {
    const qsizetype cut = bytes.indexOf('\n');
    const QStringList head = QString::fromUtf8(bytes.left(cut)).split(QLatin1Char('\t'));
    if (cut < 0 || head.size() != 5) return true; // damaged: nothing to send
    QSqlQuery q(db);
    q.prepare(QStringLiteral(R"(INSERT INTO "Snapshots" ("Session", "Port", "Time", "User", "Host", "Settings")
        VALUES (?, ?, ?::timestamptz, ?, ?, ?) ON CONFLICT ("Session") DO NOTHING)"));
    for (const QString& v : head) q.addBindValue(Text(v));
    q.addBindValue(QString::fromUtf8(bytes.mid(cut + 1)));
    if (q.exec()) return true;
    *why = q.lastError().text().trimmed();
    return false;
}

// Both kinds come in one list, mixed by time queued. A folder that does not exist yet gives an
// empty list.
QStringList Queued(const QString& outbox) {
    return QDir(outbox).entryList(
        {QStringLiteral("*") + QLatin1String(kEntrySuffix), QStringLiteral("*") + QLatin1String(kSnapshotSuffix)},
        QDir::Files, QDir::Name);
}

} // namespace

// Only builds the path: /data/journal.log gives /data/team-outbox.
QString OutboxBeside(const QString& journalPath) {
    return QFileInfo(journalPath).absolutePath() + QStringLiteral("/team-outbox");
}

// The host name is taken now, since the journal line is stored behind it and Send adds nothing of
// its own.
bool QueueEntry(const QString& outbox, const journal::Entry& entry, QString* why) {
    return Queue(outbox, kEntrySuffix, QSysInfo::machineHostName().toUtf8() + '\n' + journal::FormatLine(entry), why);
}

bool QueueSnapshot(const QString& outbox, const QString& session, const QString& port, const QDateTime& time,
                   const QByteArray& file, QString* why) {
    const QStringList head{session, port, time.toUTC().toString(Qt::ISODateWithMs), journal::LoginName(),
                           QSysInfo::machineHostName()};
    return Queue(outbox, kSnapshotSuffix, head.join(QLatin1Char('\t')).toUtf8() + '\n' + file, why);
}

int Pending(const QString& outbox) { return static_cast<int>(Queued(outbox).size()); }

// With five files and a refusal at the third, the result is sent 2, pending 3 and the error; the
// third file and those behind it stay queued for the next call.
SendResult Send(const QString& outbox, const QString& url) {
    SendResult r;
    QStringList files = Queued(outbox);
    r.pending = static_cast<int>(files.size());
    // With nothing queued the URL is not even parsed, so no connection error can come up.
    if (files.isEmpty()) return r;
    Connection c(url);
    if (!c.open()) {
        r.error = c.failure();
        return r;
    }
    QString why;
    if (!MakeTables(c.db(), &why)) {
        r.error = c.failure(why);
        return r;
    }
    const QDir dir(outbox);
    for (const QString& name : files) {
        QByteArray bytes;
        if (!ReadFileWhole(dir.filePath(name), &bytes, &why)) continue; // taken by another sender meanwhile
        const bool ok = name.endsWith(QLatin1String(kEntrySuffix)) ? InsertEntry(c.db(), bytes, &why)
                                                                   : InsertSnapshot(c.db(), bytes, &why);
        if (!ok) {
            r.error = c.failure(why);
            break;
        }
        // In now: a copy left behind by a failed removal is found there next time.
        QFile::remove(dir.filePath(name));
        ++r.sent;
        --r.pending;
    }
    return r;
}

std::optional<std::vector<journal::Entry>> ReadEntries(const QString& url, QString* why) {
    Connection c(url);
    QString reason;
    // Making the tables first lets a new database read as an empty journal instead of failing. If
    // the connection is not open, reason stays empty and failure() falls back to the connection's
    // own error.
    if (!c.open() || !MakeTables(c.db(), &reason)) {
        if (why) *why = c.failure(reason);
        return std::nullopt;
    }
    QSqlQuery q(c.db());
    // The values are fetched by position below, so a change to this list must be made there as
    // well. "Received" and "ID" settle the order of entries with equal times.
    if (!q.exec(QStringLiteral(R"(SELECT "ID", "Time", "Port", "Firmware", "Output", "Setting", "Before", "Sent",
        "Kept", "Session", "User", "Reason" FROM "Change Journal" ORDER BY "Time", "Received", "ID")"))) {
        if (why) *why = c.failure(q.lastError().text().trimmed());
        return std::nullopt;
    }
    std::vector<journal::Entry> out;
    while (q.next()) {
        journal::Entry e;
        e.id = q.value(0).toString();
        e.time = q.value(1).toDateTime().toUTC();
        e.port = q.value(2).toString();
        e.firmware = q.value(3).toString();
        e.output = q.value(4).toInt();
        e.field = q.value(5).toString();
        e.before = q.value(6).toString();
        e.sent = q.value(7).toString();
        e.kept = q.value(8).toString();
        e.session = q.value(9).toString();
        e.user = q.value(10).toString();
        e.reason = q.value(11).toString();
        out.push_back(std::move(e));
    }
    return out;
}

journal::Mirror OutboxMirror(const QString& outbox) {
    journal::Mirror m;
    // Both callbacks hold their own copy of the path, so the mirror may outlive the caller's
    // string.
    m.entry = [outbox](const journal::Entry& e) { QueueEntry(outbox, e); };
    m.snapshot = [outbox](const QString& session, const QString& port, const QDateTime& time, const QByteArray& file) {
        QueueSnapshot(outbox, session, port, time, file);
    };
    return m;
}

} // namespace vcfg::db::team
