/*
 * Stands in for the parser control in tests, with no serial port or device behind it. A host's
 * method calls and indexed property accesses go through one table of lambdas, which logs them in
 * calls and keeps property values per channel in props. What a device would answer is put in
 * pending as events, and these reach the host when it calls ParseCommands, so a test must pump
 * that method to see echoes, reports and ping replies. Flags on the object choose the failures: a
 * refused connection, a lost line, unanswered pings or missing report fields.
 */
#include "fakeparser.h"

#include "configcore/channelfield.h"
#include "configcore/parserctl.h"

#include <algorithm>

namespace vcfg::test {

namespace disp = qz5::disp;
namespace ev = qz5::ev;

// The table's lambdas are handed a plain host::Control, so self casts it down. The cast is
// unchecked: this type table may serve FakeParser objects alone.
struct FakeAccess {
    static FakeParser& self(host::Control& c) { return static_cast<FakeParser&>(c); }
    static void parse(FakeParser& f) {
        // Events queued by a handler during this call wait for the next one.
        auto now = std::move(f.pending);
        // A moved-from container may still hold something, so it is emptied explicitly before
        // handlers start adding to it.
        f.pending.clear();
        for (auto& [id, params] : now) f.FireEvent(id, std::span<const host::Variant>(params));
    }
};

namespace {

// Queues the whole state, output by output, with each value read through the same getter the host
// uses, so a property never put reports its default. The pop below relies on that getter logging
// exactly one call per read.
void QueueReport(FakeParser& f) {
    for (int n = 1; n <= kOutputCount; ++n)
        for (const ChannelField& field : ChannelFields()) {
            // Skipped before the Invoke, so nothing is logged that would need popping. An entry
            // {event, 3} drops that field for output 3 and leaves the other outputs' reports
            // alone.
            if (f.lostReports.contains({field.event, n})) continue;
            const host::Variant args[] = {host::Variant(std::int32_t(n))};
            host::InvokeResult r = f.Invoke(field.property, host::InvokeKind::Get, args);
            f.calls.pop_back(); // the device's report, not a call of the host
            f.queue(field.event, {r.value, host::Variant(std::int32_t(n))});
        }
}

// Copies the arguments, because the span refers to the caller's storage and the log is read long
// after the call has returned.
void Record(host::Control& c, host::DispId id, host::InvokeKind kind, std::span<const host::Variant> args) {
    FakeAccess::self(c).calls.push_back({id, kind, host::Args(args.begin(), args.end())});
}

host::TypeInfo BuildTypeInfo() {
    using namespace host;
    TypeInfo t;
    t.dispatchName = "_DQZ5Parser";
    t.eventsName = "_DQZ5ParserEvents";

    // The inner lambda captures id by value, since it lives on in the table after this function
    // has returned. The call is logged before its effect, so the log is already up to date when an
    // event handler runs.
    auto method = [&](DispId id, const char* name, std::vector<ParamInfo> params = {}) {
        MemberInfo m = MakeMethod(id, name, std::move(params));
        m.call = [id](Control& c, std::span<const Variant> a) -> Variant {
            Record(c, id, InvokeKind::Method, a);
            FakeParser& f = FakeAccess::self(c);
            if (id == disp::Connect) {
                if (f.connectSucceeds) f.fire(ev::Connect);
                else f.fire(ev::Disconnect);
            } else if (id == disp::ParseCommands) {
                FakeAccess::parse(f);
            } else if (id == disp::PingIt && f.answerPings) {
                // With answerPings off the ping is still logged but queues nothing, which is how a
                // silent device looks to the host.
                f.queue(ev::FirmwareRevision, {Variant(f.firmware)});
            } else if (id == disp::ReadCurrentSettings && f.disconnectOnRead) {
                // Tested before reportOnRead, so with both flags set the line drops and no report
                // is queued.
                f.fire(ev::Disconnect);
            } else if (id == disp::ReadCurrentSettings && f.reportOnRead) {
                QueueReport(f);
            }
            return {};
        };
        return m;
    };
    // These properties read false whatever happens and ignore puts, and neither access is logged.
    // Connected therefore stays false even after a successful Connect; the events carry the
    // outcome.
    auto boolProp = [&](DispId id, const char* name) {
        MemberInfo m = MakeProperty(id, name, VarType::Bool);
        m.get = [](Control&, auto) { return Variant(false); };
        m.put = [](Control&, auto, const Variant&) {};
        return m;
    };
    // Values are keyed by property id and channel number. The index is converted to I4 first, so
    // an I2 and an I4 index of 3 find the same entry; an index that cannot be converted is not
    // handled.
    auto indexed = [&](DispId id, const char* name, VarType index, VarType value) {
        MemberInfo m = MakeIndexed(id, name, {{"channel", index}}, value);
        m.get = [id, value](Control& c, std::span<const Variant> i) -> Variant {
            Record(c, id, InvokeKind::Get, i);
            const int ch = i[0].convertTo(VarType::I4)->toI4();
            auto& props = FakeAccess::self(c).props;
            auto it = props.find({id, ch});
            if (it != props.end()) return it->second;
            // A channel never put yields an empty value of the declared type. The lookup uses
            // find, so reading adds no entry to props.
            switch (value) {
            case VarType::Text: return Variant(std::u16string());
            case VarType::R4: return Variant(0.0f);
            default: return Variant(std::int32_t{0});
            }
        };
        m.put = [id](Control& c, std::span<const Variant> i, const Variant& v) {
            Args a(i.begin(), i.end());
            // The value goes last, after the index; puts() relies on this layout.
            a.push_back(v);
            Record(c, id, InvokeKind::Put, a);
            FakeParser& f = FakeAccess::self(c);
            f.props[{id, i[0].convertTo(VarType::I4)->toI4()}] = v;
            // A negative limit turns this off and leaves putsMade untouched. With a limit of 2,
            // the first two puts see 0 and 1 and pass, and the third sees 2 and disconnects, as
            // does each later one. The failing put is already logged and stored, but gets no echo.
            if (f.putsBeforeLoss >= 0 && f.putsMade++ >= f.putsBeforeLoss) {
                f.fire(ev::Disconnect);
                return;
            }
            if (!f.echoPuts) return;
            // The echo waits in the queue for the next ParseCommands. The channel is converted
            // because the events declare it as I4 even where the property's index is I2.
            for (const ChannelField& field : ChannelFields())
                if (field.property == id) f.queue(field.event, {v, *i[0].convertTo(VarType::I4)});
        };
        return m;
    };

    t.members = {
        boolProp(disp::Connected, "Connected"),
        boolProp(disp::Hush, "Hush"),
        method(disp::Connect, "Connect"),
        method(disp::ParseCommands, "ParseCommands"),
        method(disp::SetSerialPortName, "SetSerialPortName", {{"PortString", VarType::Text}}),
        method(disp::SetSerialPortNumber, "SetSerialPortNumber", {{"PortNumber", VarType::I4}}),
        method(disp::ReadCurrentSettings, "ReadCurrentSettings"),
        method(disp::RestoreSavedSettings, "RestoreSavedSettings"),
        method(disp::SaveCurrentSettings, "SaveCurrentSettings"),
        method(disp::PingIt, "PingIt"),
        method(disp::ClosePort, "ClosePort"),
        indexed(disp::SourceChannel, "SourceChannel", VarType::I4, VarType::I4),
        indexed(disp::Message, "Message", VarType::I4, VarType::Text),
        indexed(disp::Filter, "Filter", VarType::I4, VarType::Text),
        indexed(disp::Length, "Length", VarType::I4, VarType::I4),
        indexed(disp::StorageType, "StorageType", VarType::I4, VarType::I4),
        indexed(disp::OutputScale, "OutputScale", VarType::I4, VarType::Text),
        indexed(disp::OutputOffset, "OutputOffset", VarType::I4, VarType::I4),
        indexed(disp::DisplayScale, "DisplayScale", VarType::I4, VarType::Text),
        indexed(disp::DisplayOffset, "DisplayOffset", VarType::I4, VarType::I4),
        indexed(disp::Value, "Value", VarType::I2, VarType::I4),
        indexed(disp::Options, "Options", VarType::I4, VarType::I4),
        indexed(disp::OutputType, "OutputType", VarType::I4, VarType::I4),
        indexed(disp::OutputMode, "OutputMode", VarType::I4, VarType::I4),
        indexed(disp::AuxValue, "AuxValue", VarType::I4, VarType::I4),
        indexed(disp::DefaultValue, "DefaultValue", VarType::I4, VarType::I4),
        indexed(disp::Timeout, "Timeout", VarType::I2, VarType::I4),
        indexed(disp::Comments, "Comments", VarType::I4, VarType::Text),
        indexed(disp::mName, "mName", VarType::I4, VarType::Text),
        indexed(disp::mIndex, "mIndex", VarType::I4, VarType::I4),
        indexed(disp::UpdateRate, "UpdateRate", VarType::I2, VarType::R4),
        method(disp::AboutBox, "AboutBox"),
    };
    // Value comes first and channel second, the order in which QueueReport and the put echo fill
    // their arguments.
    auto channelEvent = [](DispId id, const char* name, VarType value) {
        return EventInfo{id, name, {{"value", value}, {"channel", VarType::I4}}};
    };
    t.events = {
        channelEvent(ev::Name, "Name", VarType::Text),
        EventInfo{ev::Channel, "Channel", {{"channel", VarType::I4}}},
        channelEvent(ev::SourceChannel, "SourceChannel", VarType::I4),
        channelEvent(ev::Message, "Message", VarType::Text),
        channelEvent(ev::Filter, "Filter", VarType::Text),
        channelEvent(ev::Index, "Index", VarType::I4),
        channelEvent(ev::Length, "Length", VarType::I4),
        channelEvent(ev::StorageType, "StorageType", VarType::I4),
        channelEvent(ev::OutputScale, "OutputScale", VarType::Text),
        channelEvent(ev::OutputOffset, "OutputOffset", VarType::I4),
        channelEvent(ev::DisplayScale, "DisplayScale", VarType::Text),
        channelEvent(ev::DisplayOffset, "DisplayOffset", VarType::I4),
        channelEvent(ev::Value, "Value", VarType::I4),
        channelEvent(ev::Options, "Options", VarType::I4),
        channelEvent(ev::OutputType, "OutputType", VarType::I4),
        channelEvent(ev::OutputMode, "OutputMode", VarType::I4),
        channelEvent(ev::AuxValue, "AuxValue", VarType::I4),
        channelEvent(ev::Timeout, "Timeout", VarType::I4),
        channelEvent(ev::Comments, "Comments", VarType::Text),
        channelEvent(ev::DefaultValue, "DefaultValue", VarType::I4),
        EventInfo{ev::FirmwareRevision, "FirmwareRevision", {{"version", VarType::Text}}},
        EventInfo{ev::Disconnect, "Disconnect", {}},
        EventInfo{ev::Connect, "Connect", {}},
        channelEvent(ev::UpdateRate, "UpdateRate", VarType::R4),
    };
    return t;
}

} // namespace

FakeParser::FakeParser() : Control(reinterpret_cast<const void*>(&MakeFakeHandle)) {}
FakeParser::~FakeParser() = default;

// Built on first use and shared by every instance. This works because the lambdas keep no object
// pointer and get the control with each call.
const host::TypeInfo& FakeParser::typeInfo() const {
    static const host::TypeInfo t = BuildTypeInfo();
    return t;
}

// Keeps call order and repeats, and leaves out property reads and writes.
std::vector<host::DispId> FakeParser::methods() const {
    std::vector<host::DispId> out;
    for (const Call& c : calls)
        if (c.kind == host::InvokeKind::Method) out.push_back(c.id);
    return out;
}

// Counts every kind of access, so one put and one get of the same property give 2.
int FakeParser::count(host::DispId id) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [id](const Call& c) { return c.id == id; }));
}

std::vector<FakeParser::Put> FakeParser::puts() const {
    std::vector<Put> out;
    for (const Call& c : calls)
        if (c.kind == host::InvokeKind::Put)
            out.push_back({c.id, c.args[0].convertTo(host::VarType::I4)->toI4(), c.args[1]});
    return out;
}

// The handle owns the control. The pointer stored through out is taken before the move and stays
// valid only while that control lives; pass null if it is not needed.
std::unique_ptr<host::ControlHandle> MakeFakeHandle(FakeParser** out) {
    auto h = std::make_unique<host::ControlHandle>();
    auto c = std::make_unique<FakeParser>();
    if (out) *out = c.get();
    h->control = std::move(c);
    return h;
}

} // namespace vcfg::test
