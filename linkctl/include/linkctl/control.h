#pragma once
// The device link control: owns the serial connection, speaks the device's
// line protocol, keeps the last reported settings of every channel and
// raises an event for every setting the device reports.
#include "host/dispatch.h"
#include "host/persist.h"
#include "linkctl/dispids.h"

#include <cstdint>
#include <string>

namespace linkctl {

struct WholeDeviceCommand;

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
    CQZ5ParserCtrl();           // sets the shared port number to 1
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
    // Writes a whole-device command's line; a failed write is reported and
    // ends the connection, in the command's order.
    void runWholeDeviceCommand(const WholeDeviceCommand& command);
};

} // namespace linkctl
