#pragma once
// The device link control as the configurator calls it: member and event
// dispatch numbers of QZ5Parser, and small typed helpers that call members
// on the control of a connection's Device (Device::control()). Every helper
// is harmless while the device has no control (returns false / nullopt) and
// never throws: the control's own failures reach the user as its message
// boxes and its Disconnect event.
#include "host/dispatch.h"
#include "host/registry.h"
#include "linkctl/dispids.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vcfg {
class Device;
}

namespace vcfg::qz5 {

// Members of _DQZ5Parser and events of _DQZ5ParserEvents; the event
// handlers see all but the last three with (value, channel).
namespace disp = linkctl::dispid;
namespace ev = linkctl::eventid;

// A new instance of the control as every program of the suite makes it:
// QZ5Parser.so from the module folder of the program's layout
// (host/location.h), through the runtime. nullptr, with the reason, when it
// cannot be made.
std::unique_ptr<host::ControlHandle> CreateParserControl(std::string* error);

// Calls a method (no arguments or the given ones) on the device's control.
bool Call(Device& device, host::DispId id, std::initializer_list<host::Variant> args = {});

// Indexed property puts on the device's control by dispatch number; the channel is the
// 1-based output number. The runtime hands the index and the value to the
// control in the types the control's own dispatch row declares.
bool PutLong(Device& device, host::DispId id, int channel, std::int32_t value);
bool PutText(Device& device, host::DispId id, int channel, const QString& value);
bool PutRate(Device& device, int channel, float rate); // UpdateRate(channel) = rate

// Indexed property gets; nullopt without a control or when the value does not
// convert to the asked type.
std::optional<std::int32_t> GetLong(Device& device, host::DispId id, int channel);
std::optional<QString> GetText(Device& device, host::DispId id, int channel);
std::optional<float> GetRate(Device& device, int channel);

// Same, by member name ("OutputScale", "mName"…), looked up in the control's
// own dispatch table.
bool PutByName(Device& device, const char* name, int channel, const host::Variant& value);
std::optional<host::Variant> GetByName(Device& device, const char* name, int channel);

// Text conversions between the control's wide strings and Qt.
inline QString ToQString(const std::u16string& s) { return QString::fromStdU16String(s); }
inline std::u16string ToWide(const QString& s) { return s.toStdU16String(); }

// A value the control gave (an event parameter, a property) in the type the
// configurator keeps it in; nullopt when it does not convert.
std::optional<std::int32_t> ToLong(const host::Variant& v);
std::optional<float> ToReal(const host::Variant& v);
std::optional<QString> ToText(const host::Variant& v); // texts only

} // namespace vcfg::qz5
