#pragma once
// A record of the parameter table on its ways to and from an output: the
// record's entries as texts, the settings they stand for, and the nineteen
// puts of a whole-record write ("Assign"). Windows hand entries in and show
// what comes back; the command-line tool uses the same functions.
#include "configcore/channelfield.h"
#include "configcore/configstate.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace vcfg {

// One record's entries, one text per setting, in ChannelFields() order: whole
// numbers as decimal text, texts and scales as stored. The auxiliary value's
// entry is the record's Options column, as the record has no column of its own.
using RecordEntries = std::array<QString, kSettingCount>;

// Position of the setting in ChannelFields() (and in RecordEntries); the
// table's size when no setting has that name.
std::size_t FieldPosition(const char* name);

// The entries that show the settings: whole numbers and the update period
// as decimal text, texts and scales as kept.
RecordEntries EntriesOf(const ChannelSettings& settings);

// The settings a record's entries stand for, as the table's Add copies them:
// texts and scales as they stand, every whole number and the update period
// read as a 32-bit whole number (an empty entry counts as 0). nullopt when
// any whole-number entry is not one.
std::optional<ChannelSettings> SettingsOf(const RecordEntries& entries);

// A whole-record write worked out before anything is sent.
struct AssignPlan {
    enum class Fault {
        None,
        WrongOutputType, // the record is meant for another kind of output
        DataEntry,       // an entry cannot be sent as its setting
    };
    Fault fault = Fault::None;
    ChannelSettings sent; // the values as they go, staged for the echo checks
    float rate = 0.0f;    // the update rate the device gets for sent.UpdateRate
    // Name and Message without their surrounding blanks, as the window shows
    // them after the write; each goes as "," when empty.
    QString trimmedName;
    QString trimmedMessage;
};

// Checks a record's entries against the output's type as the device reports
// it (deviceOutputType; nullopt when it could not be read) and converts every
// entry, so that a record that cannot go whole does not go at all:
//  - the OutputType entry, read as a 16-bit whole number, must equal the
//    device's (WrongOutputType otherwise, also without a device value);
//  - whole numbers as SettingsOf reads them; scales in the form the device
//    takes ("." as the separator; empty stays empty);
//  - the update period as a 16-bit whole number (empty: 0): -1 goes as the
//    rate -1, a period of at least 1 ms as 1000 / period, anything else as 0.
AssignPlan PlanAssign(const RecordEntries& entries, std::optional<std::int32_t> deviceOutputType);

// What the table window and the Assign say when an entry does not hold.
QString DataEntryErrorText();

// The error text for a plan that failed; the window says it with a warning.
QString AssignFaultText(const AssignPlan& plan, const RecordEntries& entries);

class Device;

// The output type a record is checked against before it is written to
// output `channel`: the device's (Device::outputType). An output of a
// settings file that does not name its type takes the record's own: there is
// nothing to hold it against.
std::optional<std::int32_t> TypeToAssignTo(Device& device, int channel, const RecordEntries& entries);

// Reads the output's type from the device, plans and, when the plan holds,
// sends it (Device::sendAssign). The plan is returned either way (its fault
// says whether it went).
AssignPlan AssignRecord(Device& device, int channel, const RecordEntries& entries);

} // namespace vcfg
