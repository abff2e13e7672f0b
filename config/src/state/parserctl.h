#pragma once
// The device link control as the configurator calls it: member and event
// dispatch numbers of QZ5Parser, and small typed helpers that call members
// on the live instance state().QZ5Parser1. Every helper is harmless while no
// control exists (returns false / nullopt) and never throws: the control's own
// failures reach the user as its message boxes and its Disconnect event.
#include "host/dispatch.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vcfg::qz5 {

// Members of _DQZ5Parser.
namespace disp {
inline constexpr host::DispId Connected = 1;
inline constexpr host::DispId Hush = 2;
inline constexpr host::DispId Connect = 3;
inline constexpr host::DispId ParseCommands = 4;
inline constexpr host::DispId SetSerialPortName = 5;
inline constexpr host::DispId SetSerialPortNumber = 6;
inline constexpr host::DispId ReadCurrentSettings = 7;
inline constexpr host::DispId RestoreSavedSettings = 8;
inline constexpr host::DispId SaveCurrentSettings = 9;
inline constexpr host::DispId PingIt = 10;
inline constexpr host::DispId ClosePort = 11;
inline constexpr host::DispId SourceChannel = 12;
inline constexpr host::DispId Message = 13;
inline constexpr host::DispId Filter = 14;
inline constexpr host::DispId Length = 15;
inline constexpr host::DispId StorageType = 16;
inline constexpr host::DispId OutputScale = 17;
inline constexpr host::DispId OutputOffset = 18;
inline constexpr host::DispId DisplayScale = 19;
inline constexpr host::DispId DisplayOffset = 20;
inline constexpr host::DispId Value = 21;       // 16-bit index
inline constexpr host::DispId Options = 22;
inline constexpr host::DispId OutputType = 23;
inline constexpr host::DispId OutputMode = 24;
inline constexpr host::DispId AuxValue = 25;
inline constexpr host::DispId DefaultValue = 26;
inline constexpr host::DispId Timeout = 27;     // 16-bit index
inline constexpr host::DispId Comments = 28;
inline constexpr host::DispId mName = 29;
inline constexpr host::DispId mIndex = 30;
inline constexpr host::DispId UpdateRate = 31;  // 16-bit index, single-precision value
inline constexpr host::DispId AboutBox = -552;
} // namespace disp

// Events of _DQZ5ParserEvents; all but the last three carry (value, channel).
namespace ev {
inline constexpr host::DispId Name = 1;
inline constexpr host::DispId Channel = 2;
inline constexpr host::DispId SourceChannel = 3;
inline constexpr host::DispId Message = 4;
inline constexpr host::DispId Filter = 5;
inline constexpr host::DispId Index = 6;
inline constexpr host::DispId Length = 7;
inline constexpr host::DispId StorageType = 8;
inline constexpr host::DispId OutputScale = 9;
inline constexpr host::DispId OutputOffset = 10;
inline constexpr host::DispId DisplayScale = 11;
inline constexpr host::DispId DisplayOffset = 12;
inline constexpr host::DispId Value = 13;
inline constexpr host::DispId Options = 14;
inline constexpr host::DispId OutputType = 15;
inline constexpr host::DispId OutputMode = 16;
inline constexpr host::DispId AuxValue = 17;
inline constexpr host::DispId Timeout = 18;
inline constexpr host::DispId Comments = 19;
inline constexpr host::DispId DefaultValue = 20;
inline constexpr host::DispId FirmwareRevision = 21;
inline constexpr host::DispId Disconnect = 22;
inline constexpr host::DispId Connect = 23;
inline constexpr host::DispId UpdateRate = 24;
} // namespace ev

// True for the indexed properties whose index is a 16-bit integer.
bool HasShortIndex(host::DispId id);

// Calls a method (no arguments or the given ones) on QZ5Parser1.
bool Call(host::DispId id, std::initializer_list<host::Variant> args = {});

// Indexed property puts on QZ5Parser1 by dispatch number; the channel is the
// 1-based output number. The index is passed with the width the member takes.
bool PutLong(host::DispId id, int channel, std::int32_t value);
bool PutText(host::DispId id, int channel, const QString& value);
bool PutRate(int channel, float rate); // UpdateRate(channel) = rate

// Indexed property gets; nullopt without a control or when the value does not
// convert to the asked type.
std::optional<std::int32_t> GetLong(host::DispId id, int channel);
std::optional<QString> GetText(host::DispId id, int channel);
std::optional<float> GetRate(int channel);

// Same, by member name ("OutputScale", "mName"…), looked up in the control's
// own dispatch table.
bool PutByName(const char* name, int channel, const host::Variant& value);
std::optional<host::Variant> GetByName(const char* name, int channel);

// Text conversions between the control's wide strings and Qt.
inline QString ToQString(const std::u16string& s) { return QString::fromStdU16String(s); }
inline std::u16string ToWide(const QString& s) { return s.toStdU16String(); }

} // namespace vcfg::qz5
