#pragma once
// The parameter library as the configurator holds it: the open record set of
// "PID Table" and the record names, with what a load of it found. No widgets:
// the windows that show it and say what went wrong are config/db's
// frmDataBase and the functions beside it (frmdatabase.h).
#include "configcore/recordtransfer.h"
#include "configdb/library.h"
#include "configdb/recordset.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vcfg::db {

class RecordLibrary : public QObject {
    Q_OBJECT
public:
    // The library a URL names, or without one the configured library as it
    // stands at each load (ConfiguredLibrary).
    explicit RecordLibrary(std::optional<QString> url = std::nullopt, QObject* parent = nullptr);

    RecordSet& records() { return *records_; }
    const RecordSet& records() const { return *records_; }
    // The URL the next load opens.
    QString url() const;

    // Opens the table and scans the names: the set-up every user of the
    // library relies on. The record set's error event says why an open
    // failed (raised inside; settingUp() holds meanwhile). False when the
    // table could not be opened or read or holds no record: the library is
    // then unusable and saving into it is blocked for the run.
    bool load();
    // load() has run since the library was last unloaded (whether it
    // succeeded or not), and whether it succeeded.
    bool loaded() const { return loaded_; }
    bool usable() const { return usable_; }
    bool settingUp() const { return settingUp_; }
    // Writes the current record's changes and closes; the next user loads it
    // again. The names stay as last scanned.
    void unload();
    // A load or activation found the table unusable.
    void markUnusable();

    // Rebuilds RecordNames / RecordNameCount from the table as it now stands
    // (records others added included), leaves the table on its first record
    // and emits namesChanged. False when the table cannot be read or holds no
    // record (the names are then empty).
    bool scanNames();

    // Record names in table order; entries at and after RecordNameCount are
    // empty, and the entry at RecordNameCount always exists.
    const QStringList& RecordNames() const { return names_; }
    std::int16_t RecordNameCount() const { return nameCount_; }

    // The current record's entries, one per setting from its column (the
    // auxiliary value from the Options column).
    RecordEntries entries() const;
    // Sets the current record's fields from entries, each setting that owns
    // its column; the key is left alone.
    void setEntries(const RecordEntries& entries);

    // The record names are to be scanned again at the main timer's next
    // tick (the editor or the window was unloaded, a record was saved).
    bool RecordListStale = false;
    // Saving outputs into the library stays off for the run once a load
    // failed.
    bool DatabaseSaveBlocked = false;
    // A table that could not be opened has been reported in this run; loads
    // nobody asked for stay quiet until a table opens again.
    bool DatabaseFailureReported = false;

signals:
    void namesChanged();

private:
    std::optional<QString> url_;
    RecordSet* records_;
    QStringList names_{QString()};
    std::int16_t nameCount_ = 0;
    bool loaded_ = false;
    bool usable_ = false;
    bool settingUp_ = false;
};

} // namespace vcfg::db
