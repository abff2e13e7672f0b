/*
 * Gives members and events two separate number spaces, so a number means something only together
 * with its namespace: 13 is the Message property in dispid but the Value event in eventid. Neither
 * space follows the field codes on the wire: OutputScale is property 17, event 9 and field code 6.
 * Hosts bind to these values, so renumbering breaks them.
 */
#pragma once
// Dispatch numbers of the device link control's members and events: the
// contract between the control and every host that calls it by number.
#include "host/dispatch.h"

namespace linkctl {

// Dispatch numbers of _DQZ5Parser.
namespace dispid {
inline constexpr host::DispId Connected = 1;
inline constexpr host::DispId Hush = 2;
inline constexpr host::DispId Connect = 3;
inline constexpr host::DispId ParseCommands = 4;
// The control declares this method's argument as ignored; the port is selected through
// SetSerialPortNumber.
inline constexpr host::DispId SetSerialPortName = 5;
inline constexpr host::DispId SetSerialPortNumber = 6;
inline constexpr host::DispId ReadCurrentSettings = 7;
inline constexpr host::DispId RestoreSavedSettings = 8;
inline constexpr host::DispId SaveCurrentSettings = 9;
inline constexpr host::DispId PingIt = 10;
inline constexpr host::DispId ClosePort = 11;
// First of the indexed properties, which run without a gap to UpdateRate (31). GetSetting and
// PutSetting take a number from this range plus a channel.
inline constexpr host::DispId SourceChannel = 12;
inline constexpr host::DispId Message = 13;
inline constexpr host::DispId Filter = 14;
inline constexpr host::DispId Length = 15;
inline constexpr host::DispId StorageType = 16;
inline constexpr host::DispId OutputScale = 17;
inline constexpr host::DispId OutputOffset = 18;
inline constexpr host::DispId DisplayScale = 19;
inline constexpr host::DispId DisplayOffset = 20;
inline constexpr host::DispId Value = 21;
inline constexpr host::DispId Options = 22;
inline constexpr host::DispId OutputType = 23;
inline constexpr host::DispId OutputMode = 24;
inline constexpr host::DispId AuxValue = 25;
inline constexpr host::DispId DefaultValue = 26;
inline constexpr host::DispId Timeout = 27;
inline constexpr host::DispId Comments = 28;
inline constexpr host::DispId mName = 29;
inline constexpr host::DispId mIndex = 30;
inline constexpr host::DispId UpdateRate = 31;
inline constexpr host::DispId AboutBox = host::dispid::AboutBox;
} // namespace dispid

// Dispatch numbers of _DQZ5ParserEvents.
namespace eventid {
// Event numbers start at 1 because EventOfCode returns 0 for a field code without an event.
inline constexpr host::DispId Name = 1;
inline constexpr host::DispId Channel = 2; // declared, never raised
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
// Belongs to field code 5 on channel 0; on channels 1 to 24 the same code is StorageType, so the
// channel decides.
inline constexpr host::DispId FirmwareRevision = 21;
// Destroying the control closes a held port without this event, so hosts cannot expect one for
// every Connect.
inline constexpr host::DispId Disconnect = 22;
inline constexpr host::DispId Connect = 23;
inline constexpr host::DispId UpdateRate = 24;
} // namespace eventid

} // namespace linkctl
