#pragma once
#include "host/hresult.h"
#include "host/site.h"
#include "host/variant.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using DispId = std::int32_t;

// Standard dispatch numbers.
namespace dispid {
inline constexpr DispId AboutBox = -552;
inline constexpr DispId BackColor = -501;
inline constexpr DispId BorderStyle = -504;
inline constexpr DispId Font = -512;
inline constexpr DispId ForeColor = -513;
inline constexpr DispId Enabled = -514;
inline constexpr DispId Text = -517;
inline constexpr DispId Appearance = -520;
inline constexpr DispId ReadyState = -525;
inline constexpr DispId Click = -600;
inline constexpr DispId DblClick = -601;
inline constexpr DispId MouseDown = -605;
inline constexpr DispId MouseUp = -607;
inline constexpr DispId Error = -608;
} // namespace dispid

struct ParamInfo {
    std::string name;
    VarType type = VarType::Empty;
    bool byRef = false;
};

enum class MemberKind : std::uint8_t { Method, Property, IndexedProperty };
enum class InvokeKind : std::uint8_t { Method, Get, Put };

class Control;

// One member of a dispatch interface. For a method, params are its arguments
// and valueType its result (Empty for none). For a property, valueType is the
// value's type; an indexed property's index parameters are in params.
struct MemberInfo {
    DispId id = 0;
    std::string name;
    MemberKind kind = MemberKind::Method;
    std::vector<ParamInfo> params;
    VarType valueType = VarType::Empty;
    bool readOnly = false;
    // False for a member that answers by name and number but is left out of
    // the type description (hosts listing members do not see it).
    bool described = true;
    // Types the type description declares when they differ from what the
    // control exchanges (e.g. a long exchanged, a short declared). Empty: same.
    VarType declaredValueType = VarType::Empty;

    // Handlers, with the control already cast by the table's owner.
    std::function<Variant(Control&, std::span<const Variant> index)> get;
    std::function<void(Control&, std::span<const Variant> index, const Variant& value)> put;
    std::function<Variant(Control&, std::span<const Variant> args)> call;
};

// Builders for table entries; set the handlers on the result.
MemberInfo MakeMethod(DispId id, std::string name, std::vector<ParamInfo> params = {}, VarType result = VarType::Empty);
MemberInfo MakeProperty(DispId id, std::string name, VarType type);
MemberInfo MakeIndexed(DispId id, std::string name, std::vector<ParamInfo> index, VarType type);

struct EventInfo {
    DispId id = 0;
    std::string name;
    std::vector<ParamInfo> params;
};

// A dispatch interface and its event interface, as the type description of a
// class records them.
struct TypeInfo {
    std::string dispatchName; // e.g. "_DQZ5Parser"
    std::string dispatchHelp;
    std::string eventsName; // e.g. "_DQZ5ParserEvents"
    std::string eventsHelp;
    std::vector<MemberInfo> members; // in dispatch order
    std::vector<EventInfo> events;   // in dispatch order
    // Interface identities the type description records; empty: none given.
    std::string dispatchGuid;
    std::string eventsGuid;

    const MemberInfo* member(DispId id) const;
    const MemberInfo* member(std::string_view name) const; // case-blind, as automation names are
    const EventInfo* event(DispId id) const;
    std::optional<DispId> idOfName(std::string_view name) const;
};

// Receives a control's events. Delivery is synchronous, on the raising
// thread, before the raising call returns. Parameters are owned by the
// control for the duration of the call.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void OnEvent(DispId id, std::span<const Variant> params) = 0;
};

struct InvokeResult {
    HResult hr = S_OK_;
    Variant value;
    std::string error; // why the call was impossible, for people
    bool ok() const { return Succeeded(hr); }
};

// Base of every control. A control publishes its TypeInfo; Invoke works from
// that table alone: it finds the member, checks the argument count, converts
// each argument to its declared type and calls the handler.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual const TypeInfo& typeInfo() const = 0;

    InvokeResult Invoke(DispId id, InvokeKind kind, std::span<const Variant> args);
    InvokeResult Invoke(std::string_view name, InvokeKind kind, std::span<const Variant> args);
    std::optional<DispId> IdOfName(std::string_view name) const { return typeInfo().idOfName(name); }

    // One sink at a time; advising another replaces it, nullptr unadvises.
    void Advise(EventSink* sink) { sink_ = sink; }
    EventSink* sink() const { return sink_; }

    void SetSite(Site* site) {
        site_ = site;
        OnSiteChanged();
    }
    Site* site() const { return site_; }

    // Set when the persistent state changed since the last save.
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true);

protected:
    // moduleAnchor: any address inside the control's own module; it names the
    // default caption of message boxes (the module file name without extension).
    explicit Control(const void* moduleAnchor);

    void FireEvent(DispId id, std::span<const Variant> params = {});
    void FireEvent(DispId id, std::initializer_list<Variant> params);
    // Modal message box through the site, captioned with the module name when
    // no caption is given. Without a site nothing is shown.
    void MessageBox(const std::u16string& text, const std::u16string& caption = {});
    void InvalidateControl();
    std::u16string ModuleCaption() const { return moduleCaption_; }
    virtual void OnSiteChanged() {}

private:
    EventSink* sink_ = nullptr;
    Site* site_ = nullptr;
    bool modified_ = false;
    std::u16string moduleCaption_;
};

// File name of the loaded module that holds addr, without folder or
// extension ("QZ5Parser" for ".../QZ5Parser.so"). Empty when unknown.
std::string ModuleBaseName(const void* addr);
// Full path of the loaded module that holds addr.
std::string ModulePath(const void* addr);
// The symbol `name` that the loaded module holding addr exports, or nullptr
// when that module exports none (or addr lies in no module).
void* ModuleSymbol(const void* addr, const char* name);

} // namespace host

namespace host {
// One line describing a member or an event, as the type description records
// it and the container lists it:
//   "<dispid> method <Name>(<arg types>)[ <result type>]"
//   "<dispid> property <Name>() <value type>[ readonly]"
//   "<dispid> indexed <Name>(<index types>) <value type>"
//   "<dispid> event <Name>(<parameter types>)"
std::string DescribeMember(const MemberInfo& m);
std::string DescribeEvent(const EventInfo& e);
} // namespace host
