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
