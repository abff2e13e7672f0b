/*
 * Describes the settings of one output as a constant table: each row ties a setting's name and
 * column to its member in ChannelSettings, to its property and event ids, to a range and to two
 * captions. Two small builders fill most rows, and a few with unusual ranges are written out.
 * Callers either walk the whole table or look up a single row by event id. Nothing here changes
 * after start-up.
 */
#include "channelfield.h"

#include "linkctl/dispids.h"

#include <limits>

namespace vcfg {

namespace {

namespace disp = linkctl::dispid;
namespace ev = linkctl::eventid;
using S = ChannelSettings;

// Held in 64 bits so that a wider number, such as 2147483648, can still be compared with the limit
// before it is narrowed.
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
// The members these limits apply to are 32 bits wide, so the type alone does not enforce them:
// 40000 fits the member but lies above kMax16, which is 32767.
constexpr std::int64_t kMin16 = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t kMax16 = std::numeric_limits<std::int16_t>::max();
constexpr std::int64_t kTextColumn = 50;

// The text member stays null. The flags default to checked and not setsArrived; a row that needs
// setsArrived must spell out both, as OutputOffset does.
constexpr ChannelField Whole(const char* name, const char* column, std::int32_t S::*member, host::DispId property,
                             host::DispId event, const char* sent, const char* retained, bool checked = true,
                             bool setsArrived = false) {
    // Values go in by position. Neighbours of the same type, such as the two ids, the two flags or
    // the two captions, can be swapped without a compile error.
    return {name,   column, FieldKind::Whole, member,      nullptr, property, event,
            kMin32, kMax32, checked,          setsArrived, sent,    retained};
}

// Serves both Text and Scale rows, whose values live in a QString, so the number member stays
// null. The captions may be left out, as the unchecked Name and Comments do.
constexpr ChannelField Texts(const char* name, const char* column, FieldKind kind, QString S::*member,
                             host::DispId property, host::DispId event, bool checked, bool setsArrived,
                             const char* sent = nullptr, const char* retained = nullptr) {
    return {name, column, kind, nullptr, member, property, event, 0, kTextColumn, checked, setsArrived, sent, retained};
}

// Each row sets exactly one of the two member pointers, and null captions occur only in rows that
// are not checked. Event ids must differ, since a lookup stops at the first match. Columns are no
// key: Options and AuxValue share one.
const ChannelField kFields[] = {
    Whole("SourceChannel", "Source Channel", &S::SourceChannel, disp::SourceChannel, ev::SourceChannel,
          "Invalid SourceChannel Sent:", "Retained SourceChannel:"),
    Texts("Name", "Name", FieldKind::Text, &S::Name, disp::mName, ev::Name, false, true),
    Whole("Index", "Index", &S::Index, disp::mIndex, ev::Index, "Invalid Index Sent:", "Retained Index:"),
    Whole("Length", "Length", &S::Length, disp::Length, ev::Length, "Invalid Length Sent:", "Retained Length:"),
    Whole("StorageType", "Storage Type", &S::StorageType, disp::StorageType, ev::StorageType,
          "Invalid StorageType Sent:", "Retained StorageType:"),
    Texts("OutputScale", "Output Scale", FieldKind::Scale, &S::OutputScale, disp::OutputScale, ev::OutputScale, true,
          true, "Invalid OutputScale Sent:", "Retained OutputScale:"),
    Whole("OutputOffset", "Output Offset", &S::OutputOffset, disp::OutputOffset, ev::OutputOffset,
          "Invalid OutputOffset Sent:", "Retained OutputOffset:", true, true),
    Texts("DisplayScale", "Display Scale", FieldKind::Scale, &S::DisplayScale, disp::DisplayScale, ev::DisplayScale,
          true, false, "Invalid DisplayScale Sent:", "Retained DisplayScale:"),
    // The only setting whose kept value has no caption.
    Whole("DisplayOffset", "Display Offset", &S::DisplayOffset, disp::DisplayOffset, ev::DisplayOffset,
          "Invalid Display Offset Sent:", ""),
    // A period in the table and the record; the period must fit 16 bits.
    {"UpdateRate", "Update Rate", FieldKind::Real, &S::UpdateRate, nullptr, disp::UpdateRate, ev::UpdateRate, kMin16,
     kMax16, true, true, "Invalid UpdateRate Sent:", "Retained UpdateRate:"},
    Whole("Options", "Options", &S::Options, disp::Options, ev::Options, "Invalid Options Sent:", "Retained Options:"),
    // Never checked: a write first makes sure the record is meant for the
    // output's type, compared as a 16-bit number.
    {"OutputType", "Output Type", FieldKind::Whole, &S::OutputType, nullptr, disp::OutputType, ev::OutputType, kMin16,
     kMax16, false, false, nullptr, nullptr},
    Texts("Message", "Message", FieldKind::Text, &S::Message, disp::Message, ev::Message, true, false,
          "Invalid Message Sent:", "Retained Message:"),
    Texts("Filter", "Filter", FieldKind::Text, &S::Filter, disp::Filter, ev::Filter, true, false,
          "Invalid Filter Sent:", "Retained Filter:"),
    Whole("Timeout", "Timeout", &S::Timeout, disp::Timeout, ev::Timeout, "Invalid Timeout Sent:", "Retained Timeout:"),
    Whole("DefaultValue", "Default Value", &S::DefaultValue, disp::DefaultValue, ev::DefaultValue,
          "Invalid DefaultValue Sent:", "Retained DefaultValue:"),
    Whole("OutputMode", "Output Mode", &S::OutputMode, disp::OutputMode, ev::OutputMode,
          "Invalid OutputMode Sent:", "Retained OutputMode:"),
    // No column of its own: the record's auxiliary field shows "Options".
    Whole("AuxValue", "Options", &S::AuxValue, disp::AuxValue, ev::AuxValue,
          "Invalid AuxValue Sent:", "Retained AuxValue:"),
    Texts("Comments", "Comments", FieldKind::Text, &S::Comments, disp::Comments, ev::Comments, false, true),
};

} // namespace

// A view, not a copy; the table has static storage, so the span stays valid while the program
// runs.
std::span<const ChannelField> ChannelFields() { return kFields; }

// Searches from the top and returns a pointer into the table, which the caller must not delete.
const ChannelField* FieldOfEvent(host::DispId event) {
    // Bound by reference on purpose: with a copy, the returned address would dangle.
    for (const ChannelField& f : kFields)
        if (f.event == event) return &f;
    // An event that belongs to no row gives null, so callers must test the result before using it.
    return nullptr;
}

} // namespace vcfg
