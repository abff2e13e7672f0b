/*
 * Reads the change journal back into entries, filters them, renders them as a text table or JSON,
 * and works out how to undo one write session. ReadJournal supplies the entries that the other
 * functions take in file order; they keep no state between calls. PlanUndo relies on that order,
 * because it tells a session's first put from later ones by position, not by time. It only builds
 * a plan and sends nothing to the device.
 */
#include "configcore/journalquery.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <set>

namespace vcfg::journal {

// A missing file gives an empty list, as nothing has been journaled yet; nullopt means the path
// exists but could not be read. Lines that ParseLine rejects are counted in `skipped` and reading
// goes on, while blank lines are passed over uncounted.
std::optional<std::vector<Entry>> ReadJournal(const QString& path, int* skipped, QString* why) {
    std::vector<Entry> entries;
    if (skipped) *skipped = 0;
    const QFileInfo info(path);
    if (!info.exists()) return entries;
    QFile f(path);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
        // A path that is not a regular file is never opened, so the QFile has no error text of its
        // own to give.
        if (why) *why = info.isFile() ? f.errorString() : QStringLiteral("it is not a regular file");
        return std::nullopt;
    }
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine());
        if (line.trimmed().isEmpty()) continue;
        if (auto e = ParseLine(line)) entries.push_back(std::move(*e));
        else if (skipped) ++*skipped;
    }
    return entries;
}

// An unset criterion (empty text, output 0, invalid date) matches every entry. `since` is
// inclusive and compares UTC days, so an entry at 00:00 UTC on that day passes.
bool Matches(const Entry& e, const Filter& f) {
    return (f.port.isEmpty() || e.port == f.port) && (f.output == 0 || e.output == f.output) &&
           (!f.since.isValid() || e.time.toUTC().date() >= f.since) &&
           (f.session.isEmpty() || e.session == f.session) && (f.user.isEmpty() || e.user == f.user);
}

std::vector<Entry> Select(const std::vector<Entry>& entries, const Filter& filter) {
    std::vector<Entry> out;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(out),
                 [&](const Entry& e) { return Matches(e, filter); });
    return out;
}

QStringList TableHeadings() {
    return {QStringLiteral("Time"),   QStringLiteral("Port"),  QStringLiteral("Output"), QStringLiteral("Setting"),
            QStringLiteral("Before"), QStringLiteral("Sent"),  QStringLiteral("Kept"),   QStringLiteral("Session"),
            QStringLiteral("User"),   QStringLiteral("Reason")};
}

// The cells must keep the order and number of TableHeadings: TableText sizes its widths from the
// headings and indexes them by cell.
QStringList TableCells(const Entry& e) {
    return {e.time.toUTC().toString(Qt::ISODate),
            e.port,
            QString::number(e.output),
            e.field,
            e.before,
            e.sent,
            e.kept,
            e.session,
            e.user,
            e.reason};
}

// The headings count towards the widths, so an empty list still prints a heading line. With
// "COM12" in the Port column the width is 5, and "Port" gets one space of padding before the
// two-space gap.
QString TableText(const std::vector<Entry>& entries) {
    std::vector<QStringList> rows{TableHeadings()};
    for (const Entry& e : entries) rows.push_back(TableCells(e));
    std::vector<qsizetype> width(rows[0].size(), 0);
    for (const QStringList& r : rows)
        for (qsizetype i = 0; i < r.size(); ++i) width[i] = std::max(width[i], r[i].size());
    QString out;
    for (const QStringList& r : rows) {
        QString line;
        for (qsizetype i = 0; i < r.size(); ++i)
            line += (i ? QStringLiteral("  ") : QString()) + r[i].leftJustified(width[i]);
        // Trimming drops the padding after the last column.
        out += line.trimmed() + QLatin1Char('\n');
    }
    return out;
}

QByteArray JsonText(const std::vector<Entry>& entries) {
    QJsonArray a;
    for (const Entry& e : entries)
        a.append(QJsonObject{{QStringLiteral("time"), e.time.toUTC().toString(Qt::ISODateWithMs)},
                             {QStringLiteral("port"), e.port},
                             {QStringLiteral("firmware"), e.firmware},
                             {QStringLiteral("output"), e.output},
                             {QStringLiteral("setting"), e.field},
                             {QStringLiteral("before"), e.before},
                             {QStringLiteral("sent"), e.sent},
                             {QStringLiteral("kept"), e.kept},
                             {QStringLiteral("session"), e.session},
                             {QStringLiteral("user"), e.user},
                             {QStringLiteral("reason"), e.reason},
                             {QStringLiteral("id"), e.id}});
    return QJsonDocument(a).toJson();
}

// Searches from the end, so the session appended last on the port wins whatever its times say;
// entries without a session are passed over.
QString LastSession(const std::vector<Entry>& entries, const QString& port) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->port == port && !it->session.isEmpty()) return it->session;
    return {};
}

UndoPlan PlanUndo(const std::vector<Entry>& entries, const QString& port, const QString& session,
                  const settings::DeviceSettings& device, const std::optional<settings::DeviceSettings>& before,
                  bool force) {
    UndoPlan plan;
    plan.port = port;
    plan.session = session.isEmpty() ? LastSession(entries, port) : session;
    if (plan.session.isEmpty()) {
        plan.error = QStringLiteral("the change journal holds no write session on %1").arg(port);
        return plan;
    }
    // Each setting the session changed, with the value the journal recorded
    // before its first put, and the later session that changed it again.
    struct Setting {
        QString before;
        QString laterSession;
    };
    std::map<std::pair<int, QString>, Setting> changed;
    bool found = false;
    for (const Entry& e : entries) {
        if (e.port != port) continue;
        const std::pair key{e.output, e.field};
        if (e.session == plan.session) {
            found = true;
            // try_emplace keeps the value from before the session's first put. If session A writes
            // 5 to 7, B 7 to 9, then A 9 to 8, `before` stays 5 and B's mark is cleared, as A
            // wrote last.
            changed.try_emplace(key, Setting{e.before, {}}).first->second.laterSession.clear();
        } else if (const auto it = changed.find(key); it != changed.end() && it->second.laterSession.isEmpty()) {
            it->second.laterSession = e.session.isEmpty() ? QStringLiteral("unknown") : e.session;
        }
    }
    if (!found) {
        plan.error = QStringLiteral("the change journal holds no session %1 on %2").arg(plan.session, port);
        return plan;
    }
    settings::DeviceSettings target;
    for (const auto& [key, s] : changed) {
        const ChannelField* f = settings::FieldNamed(key.second);
        if (!f || key.first < 1 || key.first > kOutputCount) continue;
        const QString name = QStringLiteral("Output %1 %2").arg(key.first).arg(key.second);
        if (!s.laterSession.isEmpty()) {
            plan.changedLater << QStringLiteral("%1 (session %2)").arg(name, s.laterSession);
            // Without `force` the setting is listed but left as it is; with it, it is both listed
            // and put back.
            if (!force) continue;
        }
        std::optional<settings::Value> value;
        if (before) {
            const auto out = before->outputs.find(key.first);
            if (out != before->outputs.end()) value = out->second.values[settings::PositionOf(*f)];
        }
        // The value in `before` takes precedence; the journal's text serves only where that has
        // none. A setting with neither is left out of the plan.
        if (!value) value = settings::ParseValue(*f, key.first, s.before);
        if (value) target.outputs[key.first].values[settings::PositionOf(*f)] = *value;
    }
    plan.changes = settings::Diff(device, target);
    return plan;
}

} // namespace vcfg::journal
