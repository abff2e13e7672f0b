/*
 * Lets callers reach a control's members by number or name, with the arguments checked and
 * converted before the member's handler runs. A TypeInfo table describes the members;
 * Control::Invoke turns a name into an id, looks the id up in that table, and ends in the entry's
 * call, get or put handler. Traffic the other way, such as events, messages and redraw requests,
 * goes through the sink and the site, and is dropped while they are unset. The rest finds the
 * module that holds a given address and renders table entries as one-line texts.
 */
#include "host/dispatch.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>
#include <filesystem>

namespace host {

namespace {
// Compares byte by byte without regard to case. The size test comes first because std::equal reads
// as many bytes of b as a has, and the casts matter because std::tolower is undefined for negative
// char values.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

// The call handler is not set here. Invoke runs it without testing for it, so it must be filled in
// before the member can be called.
MemberInfo MakeMethod(DispId id, std::string name, std::vector<ParamInfo> params, VarType result) {
    MemberInfo m;
    m.id = id;
    m.name = std::move(name);
    m.kind = MemberKind::Method;
    m.params = std::move(params);
    m.valueType = result;
    return m;
}

MemberInfo MakeProperty(DispId id, std::string name, VarType type) {
    MemberInfo m;
    m.id = id;
    m.name = std::move(name);
    m.kind = MemberKind::Property;
    m.valueType = type;
    return m;
}

// The index types go into params, where Invoke expects them ahead of the value on a Put.
MemberInfo MakeIndexed(DispId id, std::string name, std::vector<ParamInfo> index, VarType type) {
    MemberInfo m = MakeProperty(id, std::move(name), type);
    m.kind = MemberKind::IndexedProperty;
    m.params = std::move(index);
    return m;
}

// The result points into members, so it holds only as long as that table is left unchanged. With
// duplicate ids the first entry wins.
const MemberInfo* TypeInfo::member(DispId id) const {
    for (const auto& m : members)
        if (m.id == id) return &m;
    return nullptr;
}

const MemberInfo* TypeInfo::member(std::string_view name) const {
    for (const auto& m : members)
        if (sameName(m.name, name)) return &m;
    return nullptr;
}

const EventInfo* TypeInfo::event(DispId id) const {
    for (const auto& e : events)
        if (e.id == id) return &e;
    return nullptr;
}

std::optional<DispId> TypeInfo::idOfName(std::string_view name) const {
    if (const MemberInfo* m = member(name)) return m->id;
    return std::nullopt;
}

// The anchor is an address inside the control's module; the stem of that module's file name
// becomes the caption MessageBox falls back on.
Control::Control(const void* moduleAnchor) : moduleCaption_(FromUtf8(ModuleBaseName(moduleAnchor))) {}

Control::~Control() = default;

// Only setting the flag is reported to the site; clearing it is silent.
void Control::SetModifiedFlag(bool modified) {
    modified_ = modified;
    if (modified && site_) site_->SetModified();
}

void Control::FireEvent(DispId id, std::span<const Variant> params) {
    if (sink_) sink_->OnEvent(id, params);
}

// The span looks into the list's temporary array, so a sink that needs the values after the call
// must copy them.
void Control::FireEvent(DispId id, std::initializer_list<Variant> params) {
    FireEvent(id, std::span<const Variant>(params.begin(), params.size()));
}

void Control::MessageBox(const std::u16string& text, const std::u16string& caption) {
    if (site_) site_->ShowMessage(text, caption.empty() ? moduleCaption_ : caption);
}

void Control::InvalidateControl() {
    if (site_) site_->Invalidate();
}

// An unknown name and an unknown id give different codes: the name fails here, the id in the
// overload below.
InvokeResult Control::Invoke(std::string_view name, InvokeKind kind, std::span<const Variant> args) {
    const auto id = IdOfName(name);
    if (!id) return {DISP_E_UNKNOWNNAME, {}, "unknown member " + std::string(name)};
    return Invoke(*id, kind, args);
}

InvokeResult Control::Invoke(DispId id, InvokeKind kind, std::span<const Variant> args) {
    const MemberInfo* m = typeInfo().member(id);
    if (!m) return {DISP_E_MEMBERNOTFOUND, {}, "unknown member " + std::to_string(id)};

    const bool isProperty = m->kind != MemberKind::Method;
    if (kind == InvokeKind::Method && isProperty) return {DISP_E_MEMBERNOTFOUND, {}, m->name + " is a property"};
    if (kind != InvokeKind::Method && !isProperty) return {DISP_E_MEMBERNOTFOUND, {}, m->name + " is a method"};
    // A property without a put handler is reported as read-only even when its readOnly flag is not
    // set.
    if (kind == InvokeKind::Put && (m->readOnly || !m->put))
        return {DISP_E_MEMBERNOTFOUND, {}, m->name + " is read-only"};
    if (kind == InvokeKind::Get && !m->get) return {DISP_E_MEMBERNOTFOUND, {}, m->name + " cannot be read"};

    // A Put carries the new value as its last argument, after any indexes: a property with two
    // indexes takes two arguments for Get and three for Put.
    const std::size_t want = m->params.size() + (kind == InvokeKind::Put ? 1 : 0);
    if (args.size() != want)
        return {DISP_E_BADPARAMCOUNT,
                {},
                m->name + " takes " + std::to_string(want) + " argument" + (want == 1 ? "" : "s")};

    // All parameters are converted before a handler runs, so a mismatch in the last one leaves the
    // control untouched.
    std::vector<Variant> converted;
    converted.reserve(args.size());
    for (std::size_t i = 0; i < m->params.size(); ++i) {
        auto c = args[i].convertTo(m->params[i].type);
        if (!c)
            return {DISP_E_TYPEMISMATCH,
                    {},
                    "argument " + std::to_string(i + 1) + " of " + m->name + " must be " +
                        std::string(TypeName(m->params[i].type))};
        converted.push_back(std::move(*c));
    }
    std::span<const Variant> index(converted.data(), m->params.size());

    switch (kind) {
    case InvokeKind::Method: {
        Variant r = m->call(*this, index);
        return {S_OK_, std::move(r), {}};
    }
    case InvokeKind::Get: return {S_OK_, m->get(*this, index), {}};
    case InvokeKind::Put: {
        // The count check guarantees at least one argument here, so back() is valid.
        auto v = args.back().convertTo(m->valueType);
        if (!v)
            return {
                DISP_E_TYPEMISMATCH, {}, "the value of " + m->name + " must be " + std::string(TypeName(m->valueType))};
        m->put(*this, index, *v);
        return {S_OK_, {}, {}};
    }
    }
    return {E_FAIL_, {}, "bad invocation kind"};
}

std::string ModulePath(const void* addr) {
    Dl_info info{};
    if (addr && dladdr(addr, &info) && info.dli_fname) return info.dli_fname;
    return {};
}

// The handle is closed before the symbol is returned, so the address stays valid only while
// something else keeps the module loaded.
void* ModuleSymbol(const void* addr, const char* name) {
    Dl_info info{};
    if (!addr || !dladdr(addr, &info) || !info.dli_fname) return nullptr;
    // Only a module already loaded; the reference taken here is given back.
    void* module = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!module) return nullptr;
    void* symbol = dlsym(module, name);
    dlclose(module);
    return symbol;
}

// Only the last extension is cut: a path ending in demo.so.1 gives demo.so.
std::string ModuleBaseName(const void* addr) {
    const std::string path = ModulePath(addr);
    if (path.empty()) return {};
    return std::filesystem::path(path).stem().string();
}

} // namespace host

namespace host {

namespace {
std::string typeList(const std::vector<ParamInfo>& params) {
    std::string s;
    for (const auto& p : params) {
        if (!s.empty()) s += ", ";
        s += TypeName(p.type);
    }
    return s;
}
} // namespace

// A method with id 3, name Go, no parameters and no result reads "3 method Go()". Properties show
// declaredValueType when it is set, although Invoke converts to valueType.
std::string DescribeMember(const MemberInfo& m) {
    std::string s = std::to_string(m.id) + ' ';
    const VarType declared = m.declaredValueType == VarType::Empty ? m.valueType : m.declaredValueType;
    switch (m.kind) {
    case MemberKind::Method:
        s += "method " + m.name + '(' + typeList(m.params) + ')';
        if (m.valueType != VarType::Empty) s += ' ' + std::string(TypeName(m.valueType));
        break;
    case MemberKind::Property: s += "property " + m.name + "() " + std::string(TypeName(declared)); break;
    case MemberKind::IndexedProperty:
        s += "indexed " + m.name + '(' + typeList(m.params) + ") " + std::string(TypeName(declared));
        break;
    }
    if (m.readOnly) s += " readonly";
    return s;
}

std::string DescribeEvent(const EventInfo& e) {
    return std::to_string(e.id) + " event " + e.name + '(' + typeList(e.params) + ')';
}

} // namespace host
