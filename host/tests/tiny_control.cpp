// A control with one of everything: a plain property, an indexed property, a
// method with arguments, a hidden member, an event, a message box, and a
// blank view the container can size and draw, and one saved entry (Flag).
#include "host/dispatch.h"
#include "host/persist.h"
#include "host/registry.h"
#include "host/view.h"

namespace {

// Counts live controls: the constructor raises it, the destructor lowers it, and
// HOST_IMPLEMENT_MODULE receives the same object at the end.
host::ObjectCounter g_objects;

class CTinyCtrl : public host::Control, public host::View, public host::Persistable {
public:
    // The base receives the address of the static function as an opaque pointer; typeInfoOf is not
    // called here.
    CTinyCtrl() : Control(reinterpret_cast<const void*>(&typeInfoOf)) { g_objects.up(); }
    ~CTinyCtrl() override { g_objects.down(); }
    static const host::TypeInfo& typeInfoOf();
    const host::TypeInfo& typeInfo() const override { return typeInfoOf(); }

    // Event id 1 and the argument order, text then number, must match the Said entry in
    // typeInfoOf.
    void FireSaid(const std::u16string& w, int n) { FireEvent(1, {host::Variant(w), host::Variant(std::int32_t(n))}); }
    void Warn() { MessageBox(u"Careful"); }

    host::Size Extent() const override { return extent; }
    void SetExtent(int width, int height) override { extent = {width, height}; }
    void Draw(host::PixelBuffer&) override {} // what lies behind shows through
    void MouseMove(host::Point, unsigned) override {}
    void LeftButtonDown(host::Point, unsigned) override {}
    void LeftButtonUp(host::Point, unsigned) override {}
    void TimerTick(int) override {}

    void DoPropExchange(host::PropExchange& px) override {
        // v starts with the current flag so that a save has a value to write. On a load, flag
        // changes only if the exchange returns true, and otherwise keeps what it held.
        host::Variant v(flag);
        if (px.exchange("Flag", host::VarType::Bool, v, nullptr) && px.isLoading()) flag = v.toBool();
    }

    host::Size extent{16, 16};
    bool flag = false;
    std::int32_t cells[4] = {};
    std::u16string text;
};

// The cast is unchecked, so the handlers below must only be given a CTinyCtrl, the class whose
// table holds them.
CTinyCtrl& self(host::Control& c) { return static_cast<CTinyCtrl&>(c); }

const host::TypeInfo& CTinyCtrl::typeInfoOf() {
    using namespace host;
    // Built once, on the first call, and kept until the program ends, so the class table can hold
    // a plain pointer to it.
    static const TypeInfo ti = [] {
        TypeInfo t;
        t.dispatchName = "_DTiny";
        t.eventsName = "_DTinyEvents";
        MemberInfo flag = MakeProperty(1, "Flag", VarType::Bool);
        flag.get = [](Control& c, auto) { return Variant(self(c).flag); };
        flag.put = [](Control& c, auto, const Variant& v) {
            self(c).flag = v.toBool();
            // Flag is the one value DoPropExchange carries, so setting it marks the control as
            // modified; the cells are not saved and their setter leaves the mark alone.
            c.SetModifiedFlag();
        };
        MemberInfo cell = MakeIndexed(2, "Cell", {{"index", VarType::I2}}, VarType::I4);
        cell.get = [](Control& c, std::span<const Variant> i) {
            // Index 0 to 3 picks a cell. Anything else, such as -1 or 4, reads as 0 here and is
            // ignored by the setter, so neither leaves the array.
            const int k = i[0].toI2();
            return Variant(k >= 0 && k < 4 ? self(c).cells[k] : 0);
        };
        cell.put = [](Control& c, std::span<const Variant> i, const Variant& v) {
            const int k = i[0].toI2();
            if (k >= 0 && k < 4) self(c).cells[k] = v.toI4();
        };
        MemberInfo say = MakeMethod(3, "Say", {{"what", VarType::Text}, {"times", VarType::I4}});
        say.call = [](Control& c, std::span<const Variant> a) {
            auto& t = self(c);
            // A count of 3 fires Said three times with n = 0, 1 and 2; a count of zero or less
            // fires nothing.
            for (int k = 0; k < a[1].toI4(); ++k) t.FireSaid(a[0].toText(), k);
            return Variant();
        };
        MemberInfo secret = MakeProperty(4, "Secret", VarType::I4);
        secret.readOnly = true;
        secret.described = false;
        secret.get = [](Control&, auto) { return Variant(std::int32_t{42}); };
        MemberInfo warn = MakeMethod(5, "Warn");
        warn.call = [](Control& c, auto) {
            self(c).Warn();
            return Variant();
        };
        t.members = {flag, cell, say, secret, warn};
        t.events = {{1, "Said", {{"what", VarType::Text}, {"n", VarType::I4}}}};
        return t;
    }();
    return ti;
}

} // namespace

// Exposed for the class table below.
namespace tiny {
std::unique_ptr<host::Control> Create() { return std::make_unique<CTinyCtrl>(); }
} // namespace tiny

namespace {
const host::ModuleInfo& moduleInfo() {
    static const host::ModuleInfo info = [] {
        host::ModuleInfo m;
        m.typeLib = {"TINYLib", "{0A000000-0000-4000-8000-000000000001}", 1, 0, 1033, "Tiny module", "tiny.hlp"};
        host::ClassInfo c;
        c.clsid = "{0A000000-0000-4000-8000-000000000002}";
        c.progId = "TINY.TinyCtrl.1";
        c.typeName = "Tiny Control";
        c.insertable = true;
        c.miscStatus = 0x20191;
        c.typeInfo = &CTinyCtrl::typeInfoOf();
        c.create = &tiny::Create;
        m.classes = {c};
        return m;
    }();
    return info;
}
} // namespace

HOST_IMPLEMENT_MODULE(moduleInfo, g_objects)
