#pragma once
// vantorctl records: the parameter library from the command line.
#include "devicelink.h"
#include "settingsdiff.h"

#include <QStringList>

#include <vector>

namespace vctl {

// Writes the changes on a connected link, checks every echo, reports each
// setting the device refused or changed on standard output; the exit code.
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

// vantorctl records ...; the exit code.
int Records(const QStringList& args);

} // namespace vctl
