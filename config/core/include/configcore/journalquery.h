#pragma once
// Reading the change journal back: its entries, the ones a person asks for
// (port, output, date, session, user) as a table or JSON, and the plan of an
// undo (which settings a session changed, what they held before it, which a
// later session changed again).
#include "configcore/journal.h"
#include "configcore/settingsdiff.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vcfg::journal {

// The file's entries in the order written; lines that are not entries
// (damaged) are counted in `skipped`. nullopt, with why, when the file
// cannot be read; a missing file is an empty journal.
std::optional<std::vector<Entry>> ReadJournal(const QString& path, int* skipped = nullptr, QString* why = nullptr);

struct Filter {
    QString port;    // empty: any
    int output = 0;  // 0: any
    QDate since;     // invalid: any; else entries of that day (UTC) or later
    QString session; // empty: any
    QString user;    // empty: any
};
bool Matches(const Entry& entry, const Filter& filter);
std::vector<Entry> Select(const std::vector<Entry>& entries, const Filter& filter);

// The columns of the journal as a table: Time, Port, Output, Setting,
// Before, Sent, Kept, Session, User, Reason; and an entry's cells.
QStringList TableHeadings();
QStringList TableCells(const Entry& entry);
// Aligned columns under the headings.
QString TableText(const std::vector<Entry>& entries);
// An array of objects with the entries' fields by name.
QByteArray JsonText(const std::vector<Entry>& entries);

// The last session journaled on port (entries of eight fields have none);
// empty when none.
QString LastSession(const std::vector<Entry>& entries, const QString& port);

struct UndoPlan {
    QString session;
    QString port;
    // What the undo puts back, in the order a whole-record write puts them,
    // the device's current value as `device`; settings the device already
    // holds as before the session are left out.
    std::vector<settings::Change> changes;
    // Settings a later session changed again: "Output 2 OutputOffset
    // (session 20270102T170351Z-3fa9c1)"; skipped unless forced.
    QStringList changedLater;
    // Why there is nothing to plan (no such session on that port); empty
    // when the plan stands.
    QString error;
};

// The undo of `session` (the port's last when empty) on port: each setting
// the session changed goes back to its value in `before` (the session's
// snapshot) when that holds it, else to the value the journal recorded
// before the session's first put of it. `device` is what the device holds
// now. With force, settings changed again later are put back too.
UndoPlan PlanUndo(const std::vector<Entry>& entries, const QString& port, const QString& session,
                  const settings::DeviceSettings& device, const std::optional<settings::DeviceSettings>& before,
                  bool force);

} // namespace vcfg::journal
