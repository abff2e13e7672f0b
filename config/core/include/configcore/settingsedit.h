#pragma once
// Settings files changed and compared without a device: the difference
// between two files, and one setting set by a "Output 3 OutputOffset=25"
// assignment, read by the same rules as a file's line.
#include "configcore/settingsfile.h"

#include <QString>

#include <optional>
#include <vector>

namespace vcfg::settings {

// A setting of an output that two files name with different values, or that
// only one of them names (the other's side is nullopt).
struct FileDifference {
    int output = 0;
    const ChannelField* field = nullptr;
    std::optional<Value> first;
    std::optional<Value> second;
};

// Every difference between the outputs of two files, output by output, each
// output's settings in the order a whole-record write puts them. Values are
// compared exactly; the firmware text and library records are not settings
// of an output and are not compared.
std::vector<FileDifference> CompareFiles(const DeviceSettings& first, const DeviceSettings& second);

// "Output 3 OutputOffset: 0 -> 25", a side the file does not name as
// "(not in the file)".
QString Describe(const FileDifference& difference);

// Sets one setting of an output: "Output N Setting=value", the value
// written as a settings file writes it (texts in double quotes). The value
// is taken only when a file holding it would be read: the same checks, the
// same refusals. nullopt when it was set, else why not.
std::optional<QString> ApplyAssignment(DeviceSettings& settings, const QString& assignment);

} // namespace vcfg::settings
