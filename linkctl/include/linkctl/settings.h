#pragma once
// The settings of one channel, each written down once: its field code and
// form on the wire, the indexed property that reads and puts it, the event
// that reports it, and the message of a put whose line cannot be written.
// The protocol's field look-up, the control's dispatch members and events
// and the configurator's settings table are all derived from this table.
#include "linkctl/dispids.h"
#include "linkctl/protocol.h"

#include <cstddef>
#include <iterator>

namespace linkctl {

struct Setting {
    protocol::FieldInfo field; // code, form, and the name its event carries
    host::DispId property;
    const char* propertyName;
    host::VarType indexType; // the channel index: three properties take a 16-bit one
    host::DispId event;
    const char* eventValue;   // the name of the event's value parameter
    const char* eventChannel; // the name of the event's channel parameter
    // The message when the put's line cannot be written; nullptr: the put
    // sends nothing (the live value).
    const char16_t* failMessage;
};

namespace detail {

using host::VarType;
namespace c = protocol::code;
constexpr protocol::Form kInt = protocol::Form::Integer;
constexpr protocol::Form kText = protocol::Form::Text;
constexpr protocol::Form kReal = protocol::Form::Real;

// A row whose property and event value parameter carry the setting's name
// unless given.
constexpr Setting Row(int code, protocol::Form form, const char* name, host::DispId property, host::DispId event,
                      VarType indexType, const char16_t* failMessage, const char* propertyName = nullptr,
                      const char* eventValue = nullptr, const char* eventChannel = "channel") {
    return {{code, form, name}, property,   propertyName ? propertyName : name,
            indexType,          event,      eventValue ? eventValue : name,
            eventChannel,       failMessage};
}

// In the order of the properties' dispatch numbers, which is the order of
// the control's members.
// clang-format off
inline constexpr Setting kSettings[] = {
    Row(c::SourceChannel, kInt, "SourceChannel", dispid::SourceChannel, eventid::SourceChannel, VarType::I4, u"SetSourceChannel Connect Error. Check COMM Port Settings.\n", nullptr, "Source_Channel"),
    Row(c::Message, kText, "Message", dispid::Message, eventid::Message, VarType::I4, u"SetMessage Connect Error. Check COMM Port Settings.\n"),
    Row(c::Filter, kText, "Filter", dispid::Filter, eventid::Filter, VarType::I4, u"SetFilter Connect Error. Check COMM Port Settings.\n"),
    Row(c::Length, kInt, "Length", dispid::Length, eventid::Length, VarType::I4, u"SetLength Connect Error. Check COMM Port Settings.\n"),
    Row(c::StorageType, kInt, "StorageType", dispid::StorageType, eventid::StorageType, VarType::I4, u"SetStorageType Connect Error. Check COMM Port Settings.\n"),
    Row(c::OutputScale, kText, "OutputScale", dispid::OutputScale, eventid::OutputScale, VarType::I4, u"SetOutputScale Connect Error. Check COMM Port Settings.\n"),
    Row(c::OutputOffset, kInt, "OutputOffset", dispid::OutputOffset, eventid::OutputOffset, VarType::I4, u"SetOutputOffset Connect Error. Check COMM Port Settings.\n"),
    Row(c::DisplayScale, kText, "DisplayScale", dispid::DisplayScale, eventid::DisplayScale, VarType::I4, u"SetDisplayScale Connect Error. Check COMM Port Settings.\n"),
    Row(c::DisplayOffset, kInt, "DisplayOffset", dispid::DisplayOffset, eventid::DisplayOffset, VarType::I4, u"SetDisplayOffset Connect Error. Check COMM Port Settings.\n"),
    Row(c::LiveValue, kInt, "Value", dispid::Value, eventid::Value, VarType::I2, nullptr),
    Row(c::Options, kInt, "Options", dispid::Options, eventid::Options, VarType::I4, u"SetOptions Connect Error. Check COMM Port Settings.\n"),
    Row(c::OutputType, kInt, "OutputType", dispid::OutputType, eventid::OutputType, VarType::I4, u"SetOutputType Connect Error. Check COMM Port Settings.\n"),
    Row(c::OutputMode, kInt, "OutputMode", dispid::OutputMode, eventid::OutputMode, VarType::I4, u"SetOutputMode Connect Error. Check COMM Port Settings.\n"),
    Row(c::AuxValue, kInt, "AuxValue", dispid::AuxValue, eventid::AuxValue, VarType::I4, u"SetAuxValue Connect Error. Check COMM Port Settings.\n"),
    Row(c::DefaultValue, kInt, "DefaultValue", dispid::DefaultValue, eventid::DefaultValue, VarType::I4, u"SetDefaultValue Connect Error. Check COMM Port Settings.\n"),
    Row(c::Timeout, kInt, "Timeout", dispid::Timeout, eventid::Timeout, VarType::I2, u"SetTimeout Connect Error. Check COMM Port Settings.\n"),
    Row(c::Comments, kText, "Comments", dispid::Comments, eventid::Comments, VarType::I4, u"SetComments Connect Error. Check COMM Port Settings.\n"),
    // The name and the bit index are exposed as mName and mIndex; their
    // events keep the plain names.
    Row(c::Name, kText, "Name", dispid::mName, eventid::Name, VarType::I4, u"SetMName Connect Error. Check COMM Port Settings.\n", "mName", "NameString", "ChannelNumber"),
    Row(c::Index, kInt, "Index", dispid::mIndex, eventid::Index, VarType::I4, u"SetMIndex Connect Error. Check COMM Port Settings.\n", "mIndex"),
    Row(c::UpdateRate, kReal, "UpdateRate", dispid::UpdateRate, eventid::UpdateRate, VarType::I2, u"SetUpdateRate Connect Error. Check COMM Port Settings.\n"),
};
// clang-format on

} // namespace detail

using detail::kSettings;

// The nineteen settings and the live value.
inline constexpr std::size_t kSettingRows = 20;
static_assert(std::size(kSettings) == kSettingRows);

// The row of a field code, a property or an event; nullptr for none.
constexpr const Setting* SettingOfCode(int code) {
    for (const Setting& s : kSettings)
        if (s.field.code == code) return &s;
    return nullptr;
}
constexpr const Setting* SettingOfProperty(host::DispId property) {
    for (const Setting& s : kSettings)
        if (s.property == property) return &s;
    return nullptr;
}
constexpr const Setting* SettingOfEvent(host::DispId event) {
    for (const Setting& s : kSettings)
        if (s.event == event) return &s;
    return nullptr;
}

} // namespace linkctl
