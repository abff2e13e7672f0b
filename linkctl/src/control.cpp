/*
 * Drives one serial device through a port, a settings store and a line assembler that every
 * control in the process shares. Connect opens and sets up the port; the command methods and
 * PutSetting write lines to it. Received bytes are handled while ParseCommands runs: it assembles
 * lines and gives each non-empty one to handleLine, which updates the store and fires events.
 * raiseDisconnect clears the connected flag but does not close the port, so flag and port can
 * differ. TypeInfoOf describes the properties, methods and events to the host, largely from the
 * kSettings table.
 */
#include "linkctl/control.h"

#include "linkctl/codepage.h"
#include "linkctl/identity.h"
#include "linkctl/link_state.h"
#include "linkctl/protocol.h"
#include "linkctl/serial_net.h"
#include "linkctl/settings.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace linkctl {

namespace {

using host::DispId;
using host::Variant;
using host::VarType;
namespace code = protocol::code;

// Bytes taken from the port but not yet handled. They live with the line
// buffer so that a handler calling ParseCommands again carries on with the
// next byte, in order.
struct ReceiveBuffer {
    // The unhandled bytes are those from next up to, but not including, end. When the two are
    // equal the buffer is empty and the next read starts again at index 0. One read can bring up
    // to 4096 bytes, so several lines may be waiting here while a handler runs.
    std::array<std::uint8_t, 4096> bytes{};
    std::size_t next = 0;
    std::size_t end = 0;
    void clear() { next = end = 0; }
};

struct SharedState {
    std::int32_t portNumber = 1;
    SerialPort port{&SystemSerialBackend()};
    // Set only as the last step of a successful Connect. It is kept apart from port.isOpen():
    // after a failed write it is false while the port may still be held.
    bool connected = false;
    // While true, LiveValue reports change neither the store nor fire an event; the other kinds of
    // report are handled as usual.
    bool hush = false;
    ChannelSettingsStore store;
    protocol::LineAssembler assembler;
    ReceiveBuffer received;
};

SharedState& shared() {
    // Built on the first call, so code that runs during static initialization elsewhere still gets
    // a constructed object.
    static SharedState s;
    return s;
}

// Closes the held port. Bytes taken from it but not yet handled go with it,
// as unread bytes go with a closed port; the partial line stays.
int closePort(SharedState& s) {
    s.received.clear();
    return s.port.close();
}

// The message box caption is the file name of the module this code lives in.
void moduleAnchor() {}

VarType valueTypeOf(protocol::Form form) {
    switch (form) {
    case protocol::Form::Integer: return VarType::I4;
    case protocol::Form::Real: return VarType::R4;
    case protocol::Form::Text: return VarType::Text;
    }
    // The switch has no default, so a compiler can warn when a Form is added without a type. This
    // line is reached only for a value outside the enum.
    return VarType::Empty;
}

// The format must hold exactly one %d. Text beyond 95 characters is cut by snprintf, not written
// past the buffer.
std::u16string withCode(const char* format, int errorCode) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, errorCode);
    return host::FromUtf8(buf);
}

// The cast is unchecked. It holds as long as the callbacks built in TypeInfoOf are called only on
// CQZ5ParserCtrl objects.
CQZ5ParserCtrl& self(host::Control& c) { return static_cast<CQZ5ParserCtrl&>(c); }

// The index of an indexed property, widened with its sign.
std::int32_t channelArg(const Variant& v) { return v.type() == VarType::I2 ? v.toI2() : v.toI4(); }

} // namespace

// Gives 0 for a code without a row in the settings table. handleLine hands the result straight to
// FireEvent.
DispId EventOfCode(int c) {
    const Setting* s = SettingOfCode(c);
    return s ? s->event : 0;
}

// ---- shared state -------------------------------------------------------

void SetSerialBackend(SerialBackend* backend) { shared().port.setBackend(backend ? backend : &SystemSerialBackend()); }
const ChannelSettingsStore& SharedStore() { return shared().store; }
std::int32_t SharedPortNumber() { return shared().portNumber; }
bool SharedPortHeld() { return shared().port.isOpen(); }
std::string_view PendingLine() { return shared().assembler.line(); }

// Puts the shared values back to their initial ones. The backend is not among them: the one chosen
// through SetSerialBackend stays in use.
void ResetSharedState() {
    SharedState& s = shared();
    closePort(s);
    s.portNumber = 1;
    s.connected = false;
    s.hush = false;
    s.store.reset();
    s.assembler.clear();
    s.received.clear();
}

// ---- life ---------------------------------------------------------------

CQZ5ParserCtrl::CQZ5ParserCtrl() : Control(reinterpret_cast<const void*>(&moduleAnchor)) {
    ModuleObjects().up();
    // The number is shared, so creating a further control sets it back to 1 for the existing ones
    // too. A number chosen earlier must be set again before the next Connect.
    shared().portNumber = 1;
}

CQZ5ParserCtrl::~CQZ5ParserCtrl() {
    // The port belongs to the shared state, so destroying one control closes it for any others
    // that are still alive.
    closePort(shared());
    ModuleObjects().down();
}

void CQZ5ParserCtrl::DoPropExchange(host::PropExchange& px) {
    // Only a version is exchanged. Neither the settings nor the port number is stored with the
    // host's document.
    std::uint32_t version = host::MakeVersion(1, 0);
    px.exchangeVersion(version, host::MakeVersion(1, 0));
}

void CQZ5ParserCtrl::AboutBox() {
    // Without a site there is nothing to show the box on, and the call does nothing.
    if (host::Site* s = site()) s->ShowAbout(kAboutCaption, std::u16string(kAboutLine1) + u"\n" + kAboutLine2);
}

// ---- connection ---------------------------------------------------------

bool CQZ5ParserCtrl::GetConnected() const { return shared().connected; }

// The value is ignored: assigning the property neither opens nor closes anything and only marks
// the control as modified.
void CQZ5ParserCtrl::SetConnected(bool) { SetModifiedFlag(); }

bool CQZ5ParserCtrl::GetHush() const { return shared().hush; }

void CQZ5ParserCtrl::SetHush(bool hush) {
    shared().hush = hush;
    SetModifiedFlag();
}

// The name is accepted and ignored; the port is chosen by number, through SetSerialPortNumber.
void CQZ5ParserCtrl::SetSerialPortName(const std::u16string&) {}

// Takes effect with the next Connect. A port already open stays as it is.
void CQZ5ParserCtrl::SetSerialPortNumber(std::int32_t portNumber) { shared().portNumber = portNumber; }

// The flag is cleared before the event, so a handler reading Connected sees false, and a handler
// that reconnects does not have its new state overwritten afterwards. The event fires even when
// the flag was already false.
void CQZ5ParserCtrl::raiseDisconnect() {
    shared().connected = false;
    FireEvent(eventid::Disconnect);
}

// Each failed step of Connect from open onwards ends here. Handlers of the event run before the
// message appears. A port that was opened is not closed here; the next Connect or ClosePort does
// that.
void CQZ5ParserCtrl::failConnect(const std::u16string& message) {
    raiseDisconnect();
    MessageBox(message);
}

void CQZ5ParserCtrl::Connect() {
    SharedState& s = shared();
    // A reconnect closes the held port first. Only a failing close is announced as a disconnect,
    // and connecting goes on either way.
    if (s.port.isOpen() && closePort(s) != syserr::Success) raiseDisconnect();

    // Number 3 gives "COM3". The number is not checked beforehand: a port that does not exist
    // shows up as an error from open.
    const std::string name = "COM" + std::to_string(s.portNumber);
    if (const int e = s.port.open(name); e != syserr::Success) {
        failConnect(e == syserr::AccessDenied ? u"Selected COM Port Already In Use." : u"Invalid COM Port Selected.");
        return;
    }
    // A line cut off with the previous connection must not be completed by
    // the first bytes of this one.
    s.assembler.clear();
    s.received.clear();

    // From here on the steps run in a fixed order and the first failure ends the method, so the
    // flag and the Connect event come only after all of them have succeeded.
    if (const int e = s.port.setQueueSizes(65536, 65536); e != syserr::Success) {
        failConnect(withCode("SetupComm() error %d", e));
        return;
    }
    char mode[64];
    // Gives "baud=115200 parity=N data=8 stop=1", 34 characters, which fits the 64-byte buffer
    // with its terminator.
    std::snprintf(mode, sizeof mode, "baud=115200 parity=N data=%d stop=%d", 8, 1);
    LineSettings dcb;
    if (const int e = s.port.buildLineSettings(mode, dcb); e != syserr::Success) {
        failConnect(withCode("BuildCommDCB() error %d", e));
        return;
    }
    // These assignments override what the mode string produced, so they must follow
    // buildLineSettings. Flow is controlled by RTS and CTS alone; XON/XOFF is off both ways, so
    // the bytes 0x11 and 0x13 pass as ordinary data.
    dcb.parity = 'N';
    dcb.binary = true;
    dcb.parityCheck = true;
    dcb.outxCtsFlow = true;
    dcb.outxDsrFlow = false;
    dcb.dtr = LineSettings::Dtr::Disable;
    dcb.dsrSensitivity = false;
    dcb.txContinueOnXoff = false;
    dcb.outX = false;
    dcb.inX = false;
    dcb.errorChar = false;
    dcb.discardNull = false;
    dcb.rts = LineSettings::Rts::Handshake;
    if (const int e = s.port.applyLineSettings(dcb); e != syserr::Success) {
        failConnect(withCode("SetCommState failed (%d)", e));
        return;
    }
    // As with the Windows structure of this kind, an all-ones read interval with zero read totals
    // makes a read return at once with what has arrived. ParseCommands needs that, since it reads
    // until nothing is left. Writes get 10 ms per byte plus 10 ms, so a 20-byte line has 210 ms.
    const Timeouts timeouts{0xFFFFFFFFu, 0, 0, 10, 10};
    if (const int e = s.port.applyTimeouts(timeouts); e != syserr::Success) {
        failConnect(withCode("SetCommTimeouts failed (%d)", e));
        return;
    }
    // Whatever waited in the port while it was closed (an adapter's buffer,
    // answers to pings sent before the device froze) is not an answer to
    // this connection.
    if (const int e = s.port.discardInput(); e != syserr::Success) {
        failConnect(withCode("PurgeComm() error %d", e));
        return;
    }
    // Set before the event, so that a handler of Connect can already call PingIt, which does
    // nothing while the flag is false.
    s.connected = true;
    FireEvent(eventid::Connect);
}

// A failing close clears the flag without firing Disconnect. A port that is not open is left
// alone.
void CQZ5ParserCtrl::ClosePort() {
    SharedState& s = shared();
    if (s.port.isOpen() && closePort(s) != syserr::Success) s.connected = false;
}

// Unlike the whole-device commands, a ping is not attempted while the flag is false. A write
// time-out is tolerated as well: it shows no message and leaves the link up, so a device that
// pauses for a while is not taken for lost.
void CQZ5ParserCtrl::PingIt() {
    SharedState& s = shared();
    if (!s.connected) return;
    const int e = s.port.write(protocol::kPingLine);
    if (e == syserr::Success) return;
    if (e == syserr::InvalidHandle) {
        raiseDisconnect();
        MessageBox(u"PingIt: Invalid Handle");
    } else if (e != syserr::SemTimeout) {
        MessageBox(withCode("PingIt: Connect Error %d: Check Serial Connection!", e));
        raiseDisconnect();
    }
    // Reached after every failed ping, the time-out included, but not after a successful one.
    SetModifiedFlag();
}

// ---- whole-device commands ---------------------------------------------

// The three whole-device commands differ only in their line, their name in
// the messages, the wording of the no-port message and whether the message
// comes before the disconnect or after it.
struct WholeDeviceCommand {
    // A view, not a copy: the text must outlive the call. The three callers pass constants of the
    // protocol.
    std::string_view line;
    const char* name;
    const char* noPort; // after "<name>: Please Select A "
    bool messageFirst;
};

// Success only means that the line was written; what the device answers arrives later through
// ParseCommands. Every failure ends in a disconnect, a time-out too, which PingIt would tolerate.
// The connected flag is not looked at first, so without an open port the write itself has to
// report the error.
void CQZ5ParserCtrl::runWholeDeviceCommand(const WholeDeviceCommand& c) {
    const int e = shared().port.write(c.line);
    if (e == syserr::Success) return;
    const std::string prefix = std::string(c.name) + ": ";
    std::u16string message;
    if (e == syserr::InvalidHandle)
        message = host::FromUtf8(prefix + "Please Select A " + c.noPort + " Before Choosing This Menu Item");
    else if (e == syserr::SemTimeout)
        message =
            host::FromUtf8(prefix + "Connect Error. Make Sure your Device is Powered Up and Serial Cable Is Connected");
    else message = host::FromUtf8(prefix + "Connect Error " + std::to_string(e) + ": Check Serial Cable!");
    // The order is visible to the host: with the message first, handlers of Disconnect run only
    // after MessageBox has returned.
    if (c.messageFirst) {
        MessageBox(message);
        raiseDisconnect();
    } else {
        raiseDisconnect();
        MessageBox(message);
    }
}

void CQZ5ParserCtrl::ReadCurrentSettings() {
    runWholeDeviceCommand({protocol::kReadAllLine, "ReadCurrentSettings", "valid COM Port", true});
}

void CQZ5ParserCtrl::RestoreSavedSettings() {
    runWholeDeviceCommand({protocol::kRestoreLine, "RestoreSavedSettings", "COM Port", false});
}

void CQZ5ParserCtrl::SaveCurrentSettings() {
    runWholeDeviceCommand({protocol::kSaveLine, "SaveCurrentSettings", "COM Port", false});
}

// ---- store and properties ----------------------------------------------

Variant CQZ5ParserCtrl::GetSetting(DispId id, std::int32_t channel) const {
    const Setting* row = SettingOfProperty(id);
    if (!row) return {};
    // A channel without an entry reads as a default-constructed record, so the caller gets a value
    // of the property's own type and not an empty variant.
    static const ChannelRecord kNeverReported;
    const ChannelRecord* e = shared().store.entry(channel);
    const ChannelRecord& r = e ? *e : kNeverReported;
    switch (row->field.form) {
    // The pointer is used unchecked, so each Integer row of the table needs a code that
    // IntegerField knows. The same holds for Text rows and TextField.
    case protocol::Form::Integer: return Variant(*IntegerField(r, row->field.code));
    case protocol::Form::Real: return Variant(r.UpdateRate);
    // Text is held in the store as Windows-1252 bytes, as it travels, and becomes UTF-16 only on
    // its way to the host.
    case protocol::Form::Text: return Variant(FromWindows1252(*TextField(r, row->field.code)));
    }
    return {};
}

// The value is stored first and sent afterwards. A failed write does not undo the store, which
// then differs from the device until a later report or assignment.
void CQZ5ParserCtrl::PutSetting(DispId id, std::int32_t channel, const Variant& value) {
    const Setting* row = SettingOfProperty(id);
    if (!row) return;
    SharedState& s = shared();
    ChannelRecord* e = s.store.entry(channel);
    if (!e) return; // no entry: nothing is stored and nothing is sent

    std::string line;
    switch (row->field.form) {
    case protocol::Form::Integer:
        *IntegerField(*e, row->field.code) = value.toI4();
        // Returning here also keeps a null failMessage away from the MessageBox call below.
        if (!row->failMessage) { // Value: kept here only, never sent
            SetModifiedFlag();
            return;
        }
        line = protocol::EncodeInteger(channel, row->field.code, value.toI4());
        break;
    case protocol::Form::Real:
        e->UpdateRate = value.toR4();
        line = protocol::EncodeReal(channel, row->field.code, value.toR4());
        break;
    case protocol::Form::Text: {
        // Stored as it travels, so the device's echo matches the store.
        std::string sent = protocol::FitText(channel, row->field.code, ToWindows1252(value.toText()));
        // The line has to be built before the next statement moves the text into the store.
        line = protocol::EncodeText(channel, row->field.code, sent);
        *TextField(*e, row->field.code) = std::move(sent);
        break;
    }
    }
    // Any write error counts as a lost link here, a time-out included.
    if (s.port.write(line) != syserr::Success) {
        raiseDisconnect();
        MessageBox(row->failMessage);
    }
    SetModifiedFlag();
}

// ---- reports ------------------------------------------------------------

void CQZ5ParserCtrl::ParseCommands() {
    SharedState& s = shared();
    // Runs until a read fails or brings nothing. Each pass looks at next and end afresh, because a
    // handler run by handleLine may have reconnected, closed the port or called this method, and
    // so emptied or refilled the buffer.
    for (;;) {
        ReceiveBuffer& rx = s.received;
        if (rx.next == rx.end) {
            rx.clear();
            std::size_t got = 0;
            const int e = s.port.read(rx.bytes, got);
            // A port that hung up (the adapter was pulled out) ends the link
            // now, as a failed write would, rather than at the next ping's
            // failure. Nothing is shown: the host says what happened.
            if (e == syserr::IoDevice && s.connected) raiseDisconnect();
            if (e != syserr::Success || got == 0) return;
            rx.end = got;
        }
        // feed answers true when this byte completes a line. The index has moved past the byte by
        // then, so a nested call goes on with the one after it.
        if (!s.assembler.feed(rx.bytes[rx.next++])) continue;
        // Out of the buffer before anything of it is acted on: a handler
        // that calls back in starts a fresh line.
        const std::string line = s.assembler.take();
        if (!line.empty()) handleLine(line);
    }
}

void CQZ5ParserCtrl::handleLine(const std::string& line) {
    SharedState& s = shared();
    const protocol::Report r = protocol::ParseReport(line);
    // Channel 0 and reports without a header do not mark a channel as in use.
    if (r.hasHeader && r.channel != 0) s.store.markInUse(r.channel);
    // May be null for a channel the store has no entry for. Dropped and FirmwareRevision do not
    // use it; the other kinds count on ParseReport giving a channel that has one.
    ChannelRecord* e = s.store.entry(r.channel);

    using protocol::ReportKind;
    switch (r.kind) {
    case ReportKind::Dropped: return;
    case ReportKind::FirmwareRevision: FireEvent(eventid::FirmwareRevision, {Variant(FromWindows1252(r.text))}); return;
    case ReportKind::LiveValue:
        // Tested before the store is touched, so while hushed GetSetting keeps returning the
        // number from before.
        if (s.hush) return;
        [[fallthrough]];
    case ReportKind::Integer:
        *IntegerField(*e, r.code) = r.number;
        // Fired after the store has changed, so a handler that reads the property back gets the
        // new value.
        FireEvent(EventOfCode(r.code), {Variant(r.number), Variant(r.channel)});
        return;
    case ReportKind::Rate:
        e->UpdateRate = r.rate;
        FireEvent(eventid::UpdateRate, {Variant(r.rate), Variant(r.channel)});
        return;
    case ReportKind::Text:
    case ReportKind::Name: {
        *TextField(*e, r.code) = r.text;
        FireEvent(EventOfCode(r.code), {Variant(FromWindows1252(r.text)), Variant(r.channel)});
        return;
    }
    }
}

// ---- type description ----------------------------------------------------

const host::TypeInfo& CQZ5ParserCtrl::TypeInfoOf() {
    using namespace host;
    // Built on the first call and kept, so the returned reference stays valid and the table is
    // walked once.
    static const TypeInfo ti = [] {
        TypeInfo t;
        t.dispatchName = "_DQZ5Parser";
        t.dispatchHelp = "Dispatch interface for QZ5Parser Control";
        t.eventsName = "_DQZ5ParserEvents";
        t.eventsHelp = "Event interface for QZ5Parser Control";
        t.dispatchGuid = kDispatchGuid;
        t.eventsGuid = kEventsGuid;

        // Turns a member function without arguments or result into a callable member. The pointer
        // is captured by value because the lambda lives on in the table after this call has ended.
        auto method = [](DispId id, const char* name, void (CQZ5ParserCtrl::*fn)()) {
            MemberInfo m = MakeMethod(id, name);
            m.call = [fn](Control& c, auto) {
                (self(c).*fn)();
                return Variant();
            };
            return m;
        };

        MemberInfo connected = MakeProperty(dispid::Connected, "Connected", VarType::Bool);
        connected.get = [](Control& c, auto) { return Variant(self(c).GetConnected()); };
        connected.put = [](Control& c, auto, const Variant& v) { self(c).SetConnected(v.toBool()); };
        MemberInfo hush = MakeProperty(dispid::Hush, "Hush", VarType::Bool);
        hush.get = [](Control& c, auto) { return Variant(self(c).GetHush()); };
        hush.put = [](Control& c, auto, const Variant& v) { self(c).SetHush(v.toBool()); };

        MemberInfo portName =
            MakeMethod(dispid::SetSerialPortName, "SetSerialPortName", {{"PortString", VarType::Text}});
        // The argument is read without checking the count, so the host must pass as many as the
        // declaration above lists.
        portName.call = [](Control& c, std::span<const Variant> a) {
            self(c).SetSerialPortName(a[0].toText());
            return Variant();
        };
        MemberInfo portNumber =
            MakeMethod(dispid::SetSerialPortNumber, "SetSerialPortNumber", {{"PortNumber", VarType::I4}});
        portNumber.call = [](Control& c, std::span<const Variant> a) {
            self(c).SetSerialPortNumber(a[0].toI4());
            return Variant();
        };

        t.members = {
            connected,
            hush,
            method(dispid::Connect, "Connect", &CQZ5ParserCtrl::Connect),
            method(dispid::ParseCommands, "ParseCommands", &CQZ5ParserCtrl::ParseCommands),
            portName,
            portNumber,
            method(dispid::ReadCurrentSettings, "ReadCurrentSettings", &CQZ5ParserCtrl::ReadCurrentSettings),
            method(dispid::RestoreSavedSettings, "RestoreSavedSettings", &CQZ5ParserCtrl::RestoreSavedSettings),
            method(dispid::SaveCurrentSettings, "SaveCurrentSettings", &CQZ5ParserCtrl::SaveCurrentSettings),
            method(dispid::PingIt, "PingIt", &CQZ5ParserCtrl::PingIt),
            method(dispid::ClosePort, "ClosePort", &CQZ5ParserCtrl::ClosePort),
        };
        for (const Setting& row : kSettings) {
            MemberInfo m =
                MakeIndexed(row.property, row.propertyName, {{"channel", row.indexType}}, valueTypeOf(row.field.form));
            // Only the id is captured; GetSetting and PutSetting look the row up again. Rows may
            // declare a two-byte or a four-byte index, and channelArg takes either.
            const DispId id = row.property;
            m.get = [id](Control& c, std::span<const Variant> i) { return self(c).GetSetting(id, channelArg(i[0])); };
            m.put = [id](Control& c, std::span<const Variant> i, const Variant& v) {
                self(c).PutSetting(id, channelArg(i[0]), v);
            };
            t.members.push_back(std::move(m));
        }
        t.members.push_back(method(dispid::AboutBox, "AboutBox", &CQZ5ParserCtrl::AboutBox));

        // The settings' events and the four others, in dispatch-number order.
        t.events = {
            {eventid::Channel, "Channel", {{"channel", VarType::I4}}},
            {eventid::FirmwareRevision, "FirmwareRevision", {{"version", VarType::Text}}},
            {eventid::Disconnect, "Disconnect", {}},
            {eventid::Connect, "Connect", {}},
        };
        // The value comes first and the channel second. handleLine fires the events with their
        // arguments in this same order, so the two must change together.
        for (const Setting& row : kSettings)
            t.events.push_back({row.event,
                                std::string(row.field.name),
                                {{row.eventValue, valueTypeOf(row.field.form)}, {row.eventChannel, VarType::I4}}});
        std::sort(t.events.begin(), t.events.end(), [](const EventInfo& a, const EventInfo& b) { return a.id < b.id; });
        return t;
    }();
    return ti;
}

} // namespace linkctl
