/*
 * Describes a property page as an object with read-only Caption, Width and Height properties,
 * whose getters read the PropertyPageInfo kept from construction.
 */
#include "host/proppage.h"

namespace host {

PropertyPageObject::PropertyPageObject(const void* moduleAnchor, PropertyPageInfo info)
    : Control(moduleAnchor), info_(std::move(info)) {}

const TypeInfo& PropertyPageObject::typeInfoOf() {
    // Built on the first call and shared by later ones; the language makes that build run once
    // even with several threads.
    static const TypeInfo ti = [] {
        TypeInfo t;
        t.dispatchName = "PropertyPage";
        t.dispatchHelp = "What a host needs to place a property page";
        auto readOnly = [&](host::DispId id, const char* name, VarType type, auto value) {
            MemberInfo m = MakeProperty(id, name, type);
            m.readOnly = true;
            // The cast is unchecked, so this table must be used only with a PropertyPageObject.
            m.get = [value](Control& c, std::span<const Variant>) {
                return Variant(value(static_cast<PropertyPageObject&>(c).info()));
            };
            t.members.push_back(std::move(m));
        };
        readOnly(dispidCaption, "Caption", VarType::Text, [](const PropertyPageInfo& i) { return i.caption; });
        readOnly(dispidWidth, "Width", VarType::I4, [](const PropertyPageInfo& i) { return std::int32_t{i.width}; });
        readOnly(dispidHeight, "Height", VarType::I4, [](const PropertyPageInfo& i) { return std::int32_t{i.height}; });
        return t;
    }();
    return ti;
}

} // namespace host
