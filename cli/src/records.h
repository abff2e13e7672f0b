#pragma once
// vantorctl records: the parameter library from the command line.
#include "configcore/settingsdiff.h"
#include "configcore/settingstransfer.h"
#include "devicelink.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vctl {

// The verified write every command that changes settings goes through:
// each change put on the connected link in order, each put journaled, every
// echo waited for and checked into writer. keepSending, when given, is asked
// between two puts as well; false stops the sending there. Prints nothing
// but a journal failure; true when the journal kept up.
bool SendChanges(DeviceLink& link, const std::vector<vcfg::settings::Change>& changes,
                 vcfg::settings::SettingsWriter& writer, const std::function<bool()>& keepSending = {});
// SendChanges, then each setting the device refused or changed on standard
// output and the summary on standard error; the exit code.
int WriteChanges(DeviceLink& link, const std::vector<vcfg::settings::Change>& changes);

// "1 setting", "3 settings".
QString SettingsCount(int n);

// The end of a command that put settings, given its exit code: with save
// and every setting kept as sent, the device stores them in its memory (a
// device that does not answer after the save: exit 2); else the line that
// says how many are in its working settings only, when any are. After an
// error (exit 2: a lost link, a failed journal) nothing is added.
int StoreOrTell(DeviceLink& link, int code, bool save);

// Before the first put: true when the change journal can take lines, or
// when off (--no-journal: the journal is turned off, and that is said);
// false after "the change journal <path> cannot be written: <reason>;
// nothing was sent".
bool JournalReady(bool off);
// After the puts: false after naming the settings that went out without a
// journal line, when any did.
bool JournalKeptUp();
// Asked between two puts: parses what arrived (each echo completes its
// journal line) and says whether to go on: not once a line failed.
bool KeepSendingWhileJournaled(DeviceLink& link);

// A profile of records from the library onto outputs, "NAME@N,NAME@M…"
// (the text after "record:"), as the settings each record gives its output:
// the library opened as records commands open it (db: --db's value, empty
// for the configured one). nullopt, with why, when a record is missing, an
// output is no number 1..16, or a record cannot be sent.
std::optional<vcfg::settings::DeviceSettings> RecordProfile(const QString& list, const QString& db, QString* why);

// Ctrl+C and SIGTERM from here on set Interrupted() instead of ending the
// process.
void CatchInterrupts();
bool Interrupted();

// vantorctl records ...; the exit code.
int Records(const QStringList& args);

} // namespace vctl
