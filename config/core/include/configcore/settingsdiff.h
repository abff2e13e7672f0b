#pragma once
// The difference between a device's settings and a settings file: what
// writing the file would change, output by output, each output's settings in
// the order a whole-record write puts them on the device.
#include "configcore/settingsfile.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace vcfg::settings {

struct Change {
    int output = 0;
    const ChannelField* field = nullptr;
    std::optional<Value> device; // nullopt: the device's value is not known
    Value file;
};

// Every setting the file names whose value differs from the device's,
// limited to `outputs` unless that is empty. Values are compared exactly.
std::vector<Change> Diff(const DeviceSettings& device, const DeviceSettings& file, const std::set<int>& outputs = {});

// The changes as a settings file's contents: the file's value of each
// changed setting, nothing else, so writing it makes the same changes.
DeviceSettings PatchOf(const std::vector<Change>& changes);

// "Output 3 OutputScale: "19607.8" -> "0.25""
QString Describe(const Change& change);

// An output list as given on a command line: numbers and ranges separated by
// commas ("1,3,5-8"), each 1..16. nullopt, with why, when it is not one.
std::optional<std::set<int>> ParseOutputList(const QString& text, QString* why);

} // namespace vcfg::settings
