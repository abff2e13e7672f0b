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

// vantorctl records ...; the exit code.
int Records(const QStringList& args);

} // namespace vctl
