#pragma once
// The device link control: owns the serial connection, speaks the device's
// line protocol, keeps the last reported settings of every channel and
// raises an event for every setting the device reports.
#include "host/dispatch.h"
#include "host/persist.h"

#include <cstdint>
#include <string>

namespace linkctl {

// Dispatch numbers of _DQZ5Parser.
namespace dispid {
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
inline constexpr host::DispId FirmwareRevision = 21;
inline constexpr host::DispId Disconnect = 22;
inline constexpr host::DispId Connect = 23;
inline constexpr host::DispId UpdateRate = 24;
} // namespace eventid

// The event a report with this field code raises; 0 for none.
host::DispId EventOfCode(int code);

// Texts of the about box.
inline constexpr char16_t kAboutCaption[] = u"About QZ5Parser Control";
inline constexpr char16_t kAboutLine1[] = u"QZ5Parser Control, Version 1.0";
inline constexpr char16_t kAboutLine2[] = u"Serial link to the Vantor device for the Vantor configuration suite";

// The control. It has no data of its own: the connection, the line buffer
// and the channel store exist once per loaded module and are shared by every
// instance (see link_state.h). Members are reached through Invoke with the
// numbers above; the C++ methods are the same operations for hosts that link
// the class directly.
class CQZ5ParserCtrl : public host::Control {
public:
    CQZ5ParserCtrl();  // sets the shared port number to 1
    ~CQZ5ParserCtrl() override; // closes a held port, without event or message

    static const host::TypeInfo& TypeInfoOf();
    const host::TypeInfo& typeInfo() const override { return TypeInfoOf(); }

    bool GetConnected() const;
    void SetConnected(bool ignored);
    bool GetHush() const;
    void SetHush(bool hush);
    void Connect();
    void ParseCommands();
    void SetSerialPortName(const std::u16string& ignored);
    void SetSerialPortNumber(std::int32_t portNumber);
    void ReadCurrentSettings();
    void RestoreSavedSettings();
    void SaveCurrentSettings();
    void PingIt();
    void ClosePort();
    void AboutBox();

    // Indexed properties by dispatch number (12 to 31). Get of a channel
    // without an entry gives 0, 0.0 or an empty text; a put there changes
    // and sends nothing.
    host::Variant GetSetting(host::DispId id, std::int32_t channel) const;
    void PutSetting(host::DispId id, std::int32_t channel, const host::Variant& value);

    // Saved state: the version stamp 1.0 only.
    void DoPropExchange(host::PropExchange& px);

private:
    void failConnect(const std::u16string& message);
    void handleLine(const std::string& line);
    void raiseDisconnect();
};

} // namespace linkctl
