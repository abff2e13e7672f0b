#pragma once
// The nineteen settings of one output, each written down once: its
// ChannelSettings member, its field code on the wire (the device link
// control's property and event follow from the code), its kind and limits,
// the captions of the data error box, the parameter table's column it is
// kept in and the table window's box that shows it. Whatever maps records,
// settings and the device, lays out the table or checks a value loops over
// this table.
#include "configcore/configstate.h"

#include "host/dispatch.h"
#include "linkctl/settings.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>

namespace vcfg {

enum class FieldKind : std::uint8_t {
    Whole, // signed 32-bit whole number
    Real,  // the update period in whole milliseconds here, a rate on the wire
    Text,  // text, kept as typed or received
    Scale, // a decimal number kept as text; "." on the wire whatever the locale
};

// The groups of the parameter table window, top to bottom; Hidden boxes lie
// outside the window's visible area.
enum class RecordGroup : std::uint8_t { Identification, Receive, Request, Scaling, Interface, Hidden };

struct ChannelField {
    const char* name; // the setting's name, which is also its event's name
    int code;         // its field code on the wire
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
    // The "PID Table" column it is kept in and that column's place in the
    // table (the key "ID" being 0). Two settings may share a column; the
    // first of them in this table writes it.
    const char* column;
    int columnPosition;
    // The box of the table window that shows it (txtFields' index), its
    // group, and the label at its left and the unit at its right (nullptr:
    // none; hidden boxes have neither).
    int box;
    RecordGroup group;
    const char* label;
    const char* unit;
};

namespace fields {

using S = ChannelSettings;
using G = RecordGroup;
inline constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int64_t kMin16 = std::numeric_limits<std::int16_t>::min();
inline constexpr std::int64_t kMax16 = std::numeric_limits<std::int16_t>::max();
inline constexpr std::int64_t kTextColumn = 50;

// The library's side of a setting: its column and the box that shows it.
struct Library {
    const char* column;
    int position;
    int box;
    G group;
    const char* label = nullptr;
    const char* unit = nullptr;
};

struct Check {
    bool checked;
    bool setsArrived;
    const char* sent = nullptr;
    const char* retained = nullptr;
};

constexpr ChannelField Field(int code, FieldKind kind, std::int32_t S::*whole, QString S::*text, std::int64_t minimum,
                             std::int64_t maximum, Check check, Library library) {
    const linkctl::Setting* wire = linkctl::SettingOfCode(code);
    return {wire->field.name.data(),
            code,
            kind,
            whole,
            text,
            wire->property,
            wire->event,
            minimum,
            maximum,
            check.checked,
            check.setsArrived,
            check.sent,
            check.retained,
            library.column,
            library.position,
            library.box,
            library.group,
            library.label,
            library.unit};
}
constexpr ChannelField Whole(int code, std::int32_t S::*member, Check check, Library library) {
    return Field(code, FieldKind::Whole, member, nullptr, kMin32, kMax32, check, library);
}
constexpr ChannelField Texts(int code, FieldKind kind, QString S::*member, Check check, Library library) {
    return Field(code, kind, nullptr, member, 0, kTextColumn, check, library);
}

namespace c = linkctl::protocol::code;

// Every setting, in the order a whole-record write puts them on the device.
// clang-format off
inline constexpr ChannelField kTable[] = {
    Whole(c::SourceChannel, &S::SourceChannel, {true, false, "Invalid SourceChannel Sent:", "Retained SourceChannel:"},
          {"Source Channel", 15, 2, G::Interface, "Source Channel:"}),
    Texts(c::Name, FieldKind::Text, &S::Name, {false, true},
          {"Name", 1, 1, G::Identification, "Name:"}),
    Whole(c::Index, &S::Index, {true, false, "Invalid Index Sent:", "Retained Index:"},
          {"Index", 3, 3, G::Receive, "Index:", "Bits"}),
    Whole(c::Length, &S::Length, {true, false, "Invalid Length Sent:", "Retained Length:"},
          {"Length", 4, 4, G::Receive, "Length:", "Bits"}),
    Whole(c::StorageType, &S::StorageType, {true, false, "Invalid StorageType Sent:", "Retained StorageType:"},
          {"Storage Type", 6, 5, G::Receive, "Storage Type:"}),
    Texts(c::OutputScale, FieldKind::Scale, &S::OutputScale, {true, true, "Invalid OutputScale Sent:", "Retained OutputScale:"},
          {"Output Scale", 13, 6, G::Scaling, "Output Scale:", "uV / Bit"}),
    Whole(c::OutputOffset, &S::OutputOffset, {true, true, "Invalid OutputOffset Sent:", "Retained OutputOffset:"},
          {"Output Offset", 12, 7, G::Scaling, "Output Offset:", "uV"}),
    Texts(c::DisplayScale, FieldKind::Scale, &S::DisplayScale, {true, false, "Invalid DisplayScale Sent:", "Retained DisplayScale:"},
          {"Display Scale", 11, 8, G::Scaling, "Display Scale:"}),
    // The only setting whose kept value has no caption.
    Whole(c::DisplayOffset, &S::DisplayOffset, {true, false, "Invalid Display Offset Sent:", ""},
          {"Display Offset", 10, 9, G::Scaling, "Display Offset:"}),
    // A period in the table and the record; the period must fit 16 bits.
    Field(c::UpdateRate, FieldKind::Real, &S::UpdateRate, nullptr, kMin16, kMax16,
          {true, true, "Invalid UpdateRate Sent:", "Retained UpdateRate:"},
          {"Update Rate", 8, 10, G::Request, "Update Rate:", "mS"}),
    Whole(c::Options, &S::Options, {true, false, "Invalid Options Sent:", "Retained Options:"},
          {"Options", 16, 11, G::Interface, "Options:"}),
    // Never checked: a write first makes sure the record is meant for the
    // output's type, compared as a 16-bit number.
    Field(c::OutputType, FieldKind::Whole, &S::OutputType, nullptr, kMin16, kMax16, {false, false},
          {"Output Type", 17, 12, G::Hidden}),
    Texts(c::Message, FieldKind::Text, &S::Message, {true, false, "Invalid Message Sent:", "Retained Message:"},
          {"Message", 7, 13, G::Request, "Message:"}),
    Texts(c::Filter, FieldKind::Text, &S::Filter, {true, false, "Invalid Filter Sent:", "Retained Filter:"},
          {"Filter", 5, 14, G::Receive, "Filter:"}),
    Whole(c::Timeout, &S::Timeout, {true, false, "Invalid Timeout Sent:", "Retained Timeout:"},
          {"Timeout", 9, 15, G::Request, "Timeout:", "mS"}),
    Whole(c::DefaultValue, &S::DefaultValue, {true, false, "Invalid DefaultValue Sent:", "Retained DefaultValue:"},
          {"Default Value", 14, 16, G::Scaling, "Default Value:", "uV"}),
    Whole(c::OutputMode, &S::OutputMode, {true, false, "Invalid OutputMode Sent:", "Retained OutputMode:"},
          {"Output Mode", 18, 17, G::Hidden}),
    // No column of its own: the record's hidden auxiliary box shows the
    // Options column a second time, so a record sends its options value as
    // the auxiliary value too, and a save keeps the Options value.
    Whole(c::AuxValue, &S::AuxValue, {true, false, "Invalid AuxValue Sent:", "Retained AuxValue:"},
          {"Options", 16, 18, G::Hidden}),
    Texts(c::Comments, FieldKind::Text, &S::Comments, {false, true},
          {"Comments", 2, 19, G::Identification, "Comments:"}),
};
// clang-format on

} // namespace fields

inline constexpr std::size_t kSettingCount = std::size(fields::kTable);
// The settings are the control's settings without the live value.
static_assert(kSettingCount + 1 == linkctl::kSettingRows);

// Every setting, in the order a whole-record write puts them on the device.
constexpr std::span<const ChannelField> ChannelFields() { return fields::kTable; }

// The setting's place in ChannelFields().
constexpr std::size_t FieldIndex(const ChannelField& field) {
    return static_cast<std::size_t>(&field - fields::kTable);
}

// Whether the setting writes its column (false for a setting that only
// shows another's).
constexpr bool OwnsColumn(const ChannelField& field) {
    for (const ChannelField& f : fields::kTable) {
        if (&f == &field) return true;
        if (f.columnPosition == field.columnPosition) return false;
    }
    return false;
}

// The parameter table's columns: the key and one per setting that writes
// one.
constexpr int ColumnCount() {
    int n = 1;
    for (const ChannelField& f : fields::kTable) n += OwnsColumn(f) ? 1 : 0;
    return n;
}

// The setting shown by box `box` of the table window; nullptr for the key's
// box 0 and boxes out of range.
constexpr const ChannelField* FieldOfBox(int box) {
    for (const ChannelField& f : fields::kTable)
        if (f.box == box) return &f;
    return nullptr;
}

// The setting that writes column `position`; nullptr for the key.
constexpr const ChannelField* FieldOfColumn(int position) {
    for (const ChannelField& f : fields::kTable)
        if (f.columnPosition == position && OwnsColumn(f)) return &f;
    return nullptr;
}

// The setting of wire field code `code`; nullptr for the live value's and
// unknown codes.
constexpr const ChannelField* FieldOfCode(int code) {
    for (const ChannelField& f : fields::kTable)
        if (f.code == code) return &f;
    return nullptr;
}

// The setting the event reports; nullptr for the other events (the live
// value, the firmware revision and the connection events).
const ChannelField* FieldOfEvent(host::DispId event);

} // namespace vcfg
