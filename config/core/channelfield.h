#pragma once
// The nineteen settings of one output, each written down once: the column of
// the parameter table it is kept in, its ChannelSettings member, the device
// link control's property and event, its kind, its limits and the captions
// of the data error box. Whatever maps records, settings and the device or
// checks a value loops over this table.
#include "configstate.h"

#include "host/dispatch.h"

#include <cstdint>
#include <span>

namespace vcfg {

enum class FieldKind : std::uint8_t {
    Whole, // signed 32-bit whole number
    Real,  // the update period in whole milliseconds here, a rate on the wire
    Text,  // text, kept as typed or received
    Scale, // a decimal number kept as text; "." on the wire whatever the locale
};

struct ChannelField {
    const char* name;   // the setting's name, which is also its event's name
    const char* column; // the "PID Table" column it is kept in
    FieldKind kind;
    std::int32_t ChannelSettings::*whole; // Whole and Real: the member, else nullptr
    QString ChannelSettings::*text;       // Text and Scale: the member, else nullptr
    host::DispId property;                // the control's indexed property
    host::DispId event;                   // the control's event reporting it
    // Whole and Real: the range a record's value must lie in. Text and
    // Scale: maximum is the most characters the column keeps.
    std::int64_t minimum;
    std::int64_t maximum;
    // While a whole-record write waits for its echoes, the echo of this
    // setting is compared with SentSettings.
    bool checked;
    bool setsArrived; // its event tells the editor that settings arrived
    // Captions of the data error box for a checked echo that differs: the
    // sent value's (upper left) and the kept value's (lower left).
    const char* sentCaption;
    const char* retainedCaption;
};

// Every setting, in the order a whole-record write puts them on the device.
std::span<const ChannelField> ChannelFields();

// The setting the event reports; nullptr for the other events (the live
// value, the firmware revision and the connection events).
const ChannelField* FieldOfEvent(host::DispId event);

} // namespace vcfg
