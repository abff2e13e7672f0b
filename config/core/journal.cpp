/*
 * Keeps a change journal: one tab-separated line for each recorded setting sent to a device, with
 * its value before, the value sent and the value the device kept. A put travels in two steps:
 * OnPut queues an entry, and OnEcho completes the oldest one waiting for that output and setting
 * and appends it to the file. Flush writes out those whose echo did not come. BeforeWrite has to
 * run ahead of a put, as it opens the write session whose id OnPut copies and saves a snapshot of
 * the settings as they still are. All of this shares one process-wide state, and recording is off
 * while its path is empty.
 */
#include "configcore/journal.h"

#include "configcore/settingsfile.h"
#include "configcore/settingstransfer.h"
#include "configcore/snapshots.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace vcfg::journal {

namespace {

struct Journal {
    QString path;
    QString port;
    QString firmware;
    QString lastError;
    // Grows by one "Output N Setting" for each failed append until ForgetUnrecorded or Enable
    // clears it, whereas lastError tells only of the latest append.
    QStringList unrecorded;
    // Puts waiting for their echo, oldest first, by (output, setting).
    std::map<std::pair<int, const ChannelField*>, std::deque<Entry>> pending;
    // Key of the newest queued put, which WithdrawLastPut uses to find the entry to take back.
    std::optional<std::pair<int, const ChannelField*>> lastPut;
    QString node;
    QString byId;
    QString reason;
    // The open write session: its id, and when it ends without another put.
    QString session;
    QDeadlineTimer sessionEnds;
    QString lastSnapshot;
    QString snapshotError;
    Mirror mirror;
};

// A session ends after five minutes without a put.
constexpr std::chrono::minutes kSessionIdle{5};

// Built on first use and shared by the functions below. Nothing locks it, so calls have to come
// from one thread.
Journal& J() {
    static Journal j;
    return j;
}

// A value that has no form in a settings file gives an empty text, so the entry is still recorded.
QString Shown(const ChannelField& f, const host::Variant& v) {
    const auto value = settings::ValueOf(f, v);
    return value ? settings::FormatValue(*value) : QString();
}

// A successful append clears lastError. The mirror gets the entry even when the file did not take
// it.
void Write(const Entry& e) {
    QString error;
    J().lastError = Append(J().path, e, &error) ? QString() : error;
    if (!J().lastError.isEmpty()) J().unrecorded << QStringLiteral("Output %1 %2").arg(e.output).arg(e.field);
    if (J().mirror.entry) J().mirror.entry(e);
}

// "20270102T170351Z-3fa9c1": sorts by time, unique enough for one person's
// sessions, short enough to type.
QString NewSessionId(const QDateTime& now) {
    // Setting bit 24 forces seven hex digits and mid(1) drops the leading 1, which keeps leading
    // zeros: 0x2a becomes 100002a, then "00002a".
    return now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) + QLatin1Char('-') +
           QString::number(QRandomGenerator::system()->bounded(0x1000000u) | 0x1000000u, 16).mid(1);
}

// An empty field counts as an empty text, where nullopt means a malformed one that makes ParseLine
// refuse the line.
std::optional<QString> Unquoted(QStringView text) {
    if (text.isEmpty()) return QString();
    return settings::Unquote(text);
}

QString ErrnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

} // namespace

QString DefaultPath() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(state) ? state : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/vantor/journal.log");
}

// The order of the fields is the file format: ParseLine reads them by position, so a new field may
// only go at the end. The values before, sent and kept are already in their written form and are
// not quoted again.
QByteArray FormatLine(const Entry& e) {
    const QStringList fields{e.time.toUTC().toString(Qt::ISODateWithMs),
                             settings::Quote(e.port),
                             settings::Quote(e.firmware),
                             QString::number(e.output),
                             e.field,
                             e.before,
                             e.sent,
                             e.kept,
                             e.session,
                             settings::Quote(e.user),
                             settings::Quote(e.reason),
                             e.id};
    return fields.join(QLatin1Char('\t')).toUtf8() + '\n';
}

std::optional<Entry> ParseLine(QStringView line) {
    while (line.endsWith(u'\n') || line.endsWith(u'\r')) line.chop(1);
    const QList<QStringView> f = line.split(u'\t');
    // Eight fields before sessions; twelve since; fields a later version
    // adds after them are passed over.
    if (f.size() < 8 || (f.size() > 8 && f.size() < 12)) return std::nullopt;
    Entry e;
    e.time = QDateTime::fromString(f[0].toString(), Qt::ISODateWithMs);
    bool ok = false;
    e.output = f[3].toInt(&ok);
    const auto port = Unquoted(f[1]);
    const auto firmware = Unquoted(f[2]);
    if (!e.time.isValid() || !ok || !port || !firmware) return std::nullopt;
    e.port = *port;
    e.firmware = *firmware;
    e.field = f[4].toString();
    e.before = f[5].toString();
    e.sent = f[6].toString();
    e.kept = f[7].toString();
    // An eight-field line leaves session, user, reason and id empty.
    if (f.size() >= 12) {
        const auto user = Unquoted(f[9]);
        const auto reason = Unquoted(f[10]);
        if (!user || !reason) return std::nullopt;
        e.session = f[8].toString();
        e.user = *user;
        e.reason = *reason;
        e.id = f[11].toString();
    }
    return e;
}

QString LoginName() {
    // The account's name, not $USER, which anyone may set.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::getuid());
}

// Opens and closes the file for each entry. With O_APPEND the write lands at the file's current
// end, even when another process has added lines meanwhile.
bool Append(const QString& path, const Entry& entry, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return fail(QStringLiteral("cannot create its folder"));
    const QByteArray name = QFile::encodeName(path);
    // Read access too: the last byte tells whether the previous line was cut.
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    QByteArray line = FormatLine(entry);
    struct stat st {};
    // Starts as a line end so that an empty file, or one whose last byte cannot be read, gets no
    // blank line in front. Otherwise a cut line is closed first, and the new entry stands on a
    // line of its own.
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        line.prepend('\n');
    ssize_t n;
    do {
        n = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    } while (n < 0 && errno == EINTR);
    // Kept before close, which may change errno.
    const int writeErrno = errno;
    ::close(fd);
    if (n < 0) return fail(QString::fromLocal8Bit(std::strerror(writeErrno)));
    // The part written stays in the file; the next Append finds no line end there and starts a new
    // line.
    if (n != line.size()) return fail(QStringLiteral("the disk took only part of the line"));
    return true;
}

// Tries the journal without adding an entry, though it does create the folder and an empty file
// when they are missing.
bool CheckWritable(const QString& path, QString* reason) {
    auto fail = [&](const QString& why) {
        if (reason) *reason = why;
        return false;
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        // mkpath says no more than false: the first part that stops it tells why.
        const QByteArray f = QFile::encodeName(folder);
        struct stat st {};
        if (::stat(f.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) return fail(ErrnoText(ENOTDIR));
        // The second attempt is made for its errno alone; even if it succeeds now, the check still
        // fails.
        return fail(::mkdir(f.constData(), 0777) != 0 ? ErrnoText(errno) : QStringLiteral("cannot create its folder"));
    }
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no reader; it fails at once
    // instead.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return fail(ErrnoText(errno));
    struct stat st {};
    struct statvfs fs {};
    QString why;
    // The reason is collected rather than returned so that the descriptor is closed on each path.
    // If fstatvfs itself fails, the file counts as writable.
    if (::fstat(fd, &st) != 0) why = ErrnoText(errno);
    else if (!S_ISREG(st.st_mode)) why = QStringLiteral("it is not a regular file");
    // Blocks kept for root count for root only.
    else if (::fstatvfs(fd, &fs) == 0 && (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0) why = ErrnoText(ENOSPC);
    ::close(fd);
    return why.isEmpty() ? true : fail(why);
}

QString NotWritableText(const QString& path, const QString& reason) {
    return QStringLiteral("the change journal %1 cannot be written: %2").arg(path, reason);
}

// An empty path turns the journal off. Entries still waiting are dropped unwritten, so Flush has
// to come first if they are to be recorded.
void Enable(const QString& path) {
    J().path = path;
    J().unrecorded.clear();
    J().pending.clear();
    J().lastPut.reset();
    EndSession();
}

bool Enabled() { return !J().path.isEmpty(); }

void SetPort(const QString& port) { J().port = port; }
void SetFirmware(const QString& firmware) { J().firmware = firmware; }
void SetNode(const QString& node, const QString& byId) {
    J().node = node;
    J().byId = byId;
}
void SetReason(const QString& reason) { J().reason = reason; }
QString Reason() { return J().reason; }

void BeforeWrite(Device& device) {
    if (!Enabled()) return;
    Journal& j = J();
    // Tested before the timer is restarted, since restarting would make an expired session look
    // open. Puts at minutes 0, 4 and 8 share one session; the next at minute 14 begins another.
    const bool open = !j.session.isEmpty() && !j.sessionEnds.hasExpired();
    j.sessionEnds.setRemainingTime(kSessionIdle);
    if (open) return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    j.session = NewSessionId(now);
    j.lastSnapshot.clear();
    j.snapshotError.clear();
    const snapshots::Header header{j.port, j.node, j.byId, j.firmware, j.session, now};
    // Reads what the control holds now, which is the state before the change only as long as the
    // put has not been made.
    const settings::DeviceSettings settings = settings::FromControl(device, j.firmware);
    const QString folder = snapshots::FolderBeside(j.path);
    // A failed save does not stop the session: the reason stays in snapshotError, and later puts
    // of the same session do not try again.
    if (auto path = snapshots::Save(folder, settings, header, &j.snapshotError)) j.lastSnapshot = *path;
    if (j.mirror.snapshot && !j.lastSnapshot.isEmpty())
        j.mirror.snapshot(j.session, j.port, now, snapshots::Format(settings, header));
    snapshots::Prune(folder, now, snapshots::KeepDays());
}

void EndSession() {
    J().session.clear();
    // A default-made timer has already expired, so the next BeforeWrite opens a new session.
    J().sessionEnds = QDeadlineTimer();
}

// The id stays stored after the five minutes run out, so the timer decides whether it still
// counts.
QString SessionId() { return J().sessionEnds.hasExpired() ? QString() : J().session; }
QString LastSnapshot() { return J().lastSnapshot; }
QString SnapshotError() { return J().snapshotError; }
void SetMirror(Mirror mirror) { J().mirror = std::move(mirror); }

// A property that is not among ChannelFields leaves no entry. The kept value stays empty until
// OnEcho or Flush fills it.
void OnPut(host::DispId property, int channel, const host::Variant& before, const host::Variant& sent) {
    if (!Enabled()) return;
    for (const ChannelField& f : ChannelFields()) {
        if (f.property != property) continue;
        Entry e{QDateTime::currentDateTimeUtc(),
                J().port,
                J().firmware,
                channel,
                QLatin1String(f.name),
                Shown(f, before),
                Shown(f, sent),
                QString(),
                J().session,
                LoginName(),
                J().reason,
                QUuid::createUuid().toString(QUuid::WithoutBraces)};
        J().pending[{channel, &f}].push_back(std::move(e));
        J().lastPut = std::pair{channel, &f};
        return;
    }
}

// Takes back the newest entry of that setting, leaving older ones to their echoes. The key is
// cleared as it is read, so a second call does nothing.
void WithdrawLastPut() {
    const auto key = std::exchange(J().lastPut, std::nullopt);
    if (!key) return;
    const auto it = J().pending.find(*key);
    if (it == J().pending.end() || it->second.empty()) return;
    it->second.pop_back();
    if (it->second.empty()) J().pending.erase(it);
}

// Echoes are matched in order: if 5 and then 7 were sent to one setting, the first echo completes
// the entry for 5. An echo without a waiting put is ignored.
void OnEcho(const ChannelField& field, int channel, const host::Variant& kept) {
    if (!Enabled()) return;
    const auto it = J().pending.find({channel, &field});
    if (it == J().pending.end() || it->second.empty()) return;
    Entry e = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) J().pending.erase(it);
    // The line carries the time of the echo, not of the put, while the session, user and reason
    // remain those of the put.
    e.time = QDateTime::currentDateTimeUtc();
    e.firmware = J().firmware;
    e.kept = Shown(field, kept);
    Write(e);
}

void Flush() {
    if (!Enabled()) return;
    // Taken out of the shared state before writing, so a mirror callback that comes back into the
    // journal cannot disturb the loop. Lines come out grouped by output and setting, not in the
    // order of the puts.
    auto pending = std::exchange(J().pending, {});
    J().lastPut.reset();
    for (auto& [key, entries] : pending) {
        for (Entry& e : entries) {
            e.time = QDateTime::currentDateTimeUtc();
            e.kept = QStringLiteral("(no echo)");
            Write(e);
        }
    }
}

QString LastError() { return J().lastError; }
QString Path() { return J().path; }
QStringList Unrecorded() { return J().unrecorded; }
void ForgetUnrecorded() { J().unrecorded.clear(); }

} // namespace vcfg::journal
