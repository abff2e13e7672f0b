#include "journal.h"

#include "settingsfile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <optional>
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
    QStringList unrecorded;
    // Puts waiting for their echo, oldest first, by (output, setting).
    std::map<std::pair<int, const ChannelField*>, std::deque<Entry>> pending;
    std::optional<std::pair<int, const ChannelField*>> lastPut;
};

Journal& J() {
    static Journal j;
    return j;
}

QString Shown(const ChannelField& f, const host::Variant& v) {
    const auto value = settings::ValueOf(f, v);
    return value ? settings::FormatValue(*value) : QString();
}

void Write(const Entry& e) {
    QString error;
    J().lastError = Append(J().path, e, &error) ? QString() : error;
    if (!J().lastError.isEmpty()) J().unrecorded << QStringLiteral("Output %1 %2").arg(e.output).arg(e.field);
}

QString ErrnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

} // namespace

QString DefaultPath() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(state) ? state : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/vantor/journal.log");
}

QByteArray FormatLine(const Entry& e) {
    const QStringList fields{e.time.toUTC().toString(Qt::ISODateWithMs),
                             settings::Quote(e.port),
                             settings::Quote(e.firmware),
                             QString::number(e.output),
                             e.field,
                             e.before,
                             e.sent,
                             e.kept};
    return fields.join(QLatin1Char('\t')).toUtf8() + '\n';
}

bool Append(const QString& path, const Entry& entry, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return fail(QStringLiteral("cannot create its folder"));
    const QByteArray name = QFile::encodeName(path);
    // Read access too: the last byte tells whether the previous line was cut.
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    QByteArray line = FormatLine(entry);
    struct stat st {};
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        line.prepend('\n');
    ssize_t n;
    do {
        n = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    } while (n < 0 && errno == EINTR);
    const int writeErrno = errno;
    ::close(fd);
    if (n < 0) return fail(QString::fromLocal8Bit(std::strerror(writeErrno)));
    if (n != line.size()) return fail(QStringLiteral("the disk took only part of the line"));
    return true;
}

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
        return fail(::mkdir(f.constData(), 0755) != 0 ? ErrnoText(errno) : QStringLiteral("cannot create its folder"));
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return fail(ErrnoText(errno));
    struct stat st {};
    struct statvfs fs {};
    QString why;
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

void Enable(const QString& path) {
    J().path = path;
    J().unrecorded.clear();
    J().pending.clear();
    J().lastPut.reset();
}

bool Enabled() { return !J().path.isEmpty(); }

void SetPort(const QString& port) { J().port = port; }
void SetFirmware(const QString& firmware) { J().firmware = firmware; }

void OnPut(host::DispId property, int channel, const host::Variant& before, const host::Variant& sent) {
    if (!Enabled()) return;
    for (const ChannelField& f : ChannelFields()) {
        if (f.property != property) continue;
        Entry e{QDateTime::currentDateTimeUtc(), J().port,         J().firmware,   channel,
                QLatin1String(f.name),           Shown(f, before), Shown(f, sent), QString()};
        J().pending[{channel, &f}].push_back(std::move(e));
        J().lastPut = std::pair{channel, &f};
        return;
    }
}

void WithdrawLastPut() {
    const auto key = std::exchange(J().lastPut, std::nullopt);
    if (!key) return;
    const auto it = J().pending.find(*key);
    if (it == J().pending.end() || it->second.empty()) return;
    it->second.pop_back();
    if (it->second.empty()) J().pending.erase(it);
}

void OnEcho(const ChannelField& field, int channel, const host::Variant& kept) {
    if (!Enabled()) return;
    const auto it = J().pending.find({channel, &field});
    if (it == J().pending.end() || it->second.empty()) return;
    Entry e = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) J().pending.erase(it);
    e.time = QDateTime::currentDateTimeUtc();
    e.firmware = J().firmware;
    e.kept = Shown(field, kept);
    Write(e);
}

void Flush() {
    if (!Enabled()) return;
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
