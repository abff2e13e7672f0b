/*
 * Carries single reads and writes of a device's settings to its control, by dispatch id and
 * channel, and turns the control's variants into plain numbers and texts. The typed functions all
 * go through one shared Put and one shared Get, so journaling and the count of unsaved settings
 * are handled in a single place. A device without a control, a refused call and a value that
 * cannot be converted come back as false or an empty optional.
 */
#include "configcore/parserctl.h"

#include "configcore/device.h"
#include "configcore/journal.h"

#include "host/location.h"

namespace vcfg::qz5 {

namespace {
host::Variant IndexArg(int channel) { return host::Variant(static_cast<std::int32_t>(channel)); }

// Declared ahead of its body because Put reads the old value with it.
std::optional<host::Variant> Get(Device& device, host::DispId id, int channel);

bool Put(Device& device, host::DispId id, int channel, host::Variant value) {
    host::Control* c = device.control();
    if (!c) return false;
    // The first put of a write session saves the settings it may change;
    // the journal pairs the put with its echo: the value held before goes with it.
    journal::BeforeWrite(device);
    // The old value costs an extra read of the control, so it is fetched only while the journal is
    // on. When that read fails, an empty variant stands in for it and the put still goes ahead.
    if (journal::Enabled()) journal::OnPut(id, channel, Get(device, id, channel).value_or(host::Variant()), value);
    // The value is moved away here, so the journal call that takes it has to come first.
    const host::Variant args[] = {IndexArg(channel), std::move(value)};
    if (!c->Invoke(id, host::InvokeKind::Put, args).ok()) return false;
    // Reached only after the control took the value: a refused put leaves the unsaved count as it
    // was.
    if (device.Unsaved.put(channel, id)) emit device.unsavedChanged(device.Unsaved.count());
    return true;
}

std::optional<host::Variant> Get(Device& device, host::DispId id, int channel) {
    host::Control* c = device.control();
    if (!c) return std::nullopt;
    const host::Variant args[] = {IndexArg(channel)};
    host::InvokeResult r = c->Invoke(id, host::InvokeKind::Get, args);
    if (!r.ok()) return std::nullopt;
    return r.value;
}
} // namespace

std::optional<std::int32_t> ToLong(const host::Variant& v) {
    auto c = v.convertTo(host::VarType::I4);
    if (!c) return std::nullopt;
    return c->toI4();
}
std::optional<float> ToReal(const host::Variant& v) {
    auto c = v.convertTo(host::VarType::R4);
    if (!c) return std::nullopt;
    return c->toR4();
}
std::optional<QString> ToText(const host::Variant& v) {
    // No conversion here, unlike the two above: a variant holding a number gives nothing rather
    // than its digits.
    if (v.type() != host::VarType::Text) return std::nullopt;
    return ToQString(v.toText());
}

std::unique_ptr<host::ControlHandle> CreateParserControl(std::string* error) {
    return host::CreateControl((host::Layout().moduleDir / "QZ5Parser.so").string(), error);
}

bool Call(Device& device, host::DispId id, std::initializer_list<host::Variant> args) {
    host::Control* c = device.control();
    if (!c) return false;
    const host::Args a(args);
    if (!c->Invoke(id, host::InvokeKind::Method, a).ok()) return false;
    // The device's memory takes or gives back the working settings.
    const bool changed = id == disp::SaveCurrentSettings    ? device.Unsaved.saved()
                         : id == disp::RestoreSavedSettings ? device.Unsaved.restored()
                                                            : false;
    if (changed) emit device.unsavedChanged(device.Unsaved.count());
    return true;
}

bool PutLong(Device& device, host::DispId id, int channel, std::int32_t value) {
    return Put(device, id, channel, host::Variant(value));
}
bool PutText(Device& device, host::DispId id, int channel, const QString& value) {
    return Put(device, id, channel, host::Variant(ToWide(value)));
}
bool PutRate(Device& device, int channel, float rate) {
    return Put(device, disp::UpdateRate, channel, host::Variant(rate));
}

std::optional<std::int32_t> GetLong(Device& device, host::DispId id, int channel) {
    auto v = Get(device, id, channel);
    return v ? ToLong(*v) : std::nullopt;
}
std::optional<QString> GetText(Device& device, host::DispId id, int channel) {
    auto v = Get(device, id, channel);
    return v ? ToText(*v) : std::nullopt;
}
std::optional<float> GetRate(Device& device, int channel) {
    auto v = Get(device, disp::UpdateRate, channel);
    return v ? ToReal(*v) : std::nullopt;
}

// Looks the id up by name and then takes the same way as the typed puts, journal and unsaved count
// included. A name the control does not know returns before the journal is told of a write.
bool PutByName(Device& device, const char* name, int channel, const host::Variant& value) {
    host::Control* c = device.control();
    if (!c) return false;
    auto id = c->IdOfName(name);
    if (!id) return false;
    return Put(device, *id, channel, value);
}
std::optional<host::Variant> GetByName(Device& device, const char* name, int channel) {
    host::Control* c = device.control();
    if (!c) return std::nullopt;
    auto id = c->IdOfName(name);
    if (!id) return std::nullopt;
    return Get(device, *id, channel);
}

} // namespace vcfg::qz5
