/*
 * Builds the control's type information from a table, giving each row a put and a get handler. A
 * put goes into the ordered log and into a map keyed by dispatch number and channel; a get looks
 * in that map and falls back to an empty text or a zero of the row's type. Dispatch number 23 is
 * the exception: its gets come from outputType, so a put to it is logged but does not change what
 * is read back.
 */
#include "fake_parser.h"

namespace testsupport {

namespace {
// Used for its address alone, which the constructor hands to host::Control.
int Anchor() { return 0; }

// index is the type in which the channel number is passed, value the type of the property itself.
struct Prop {
    host::DispId id;
    const char* name;
    host::VarType index;
    host::VarType value;
};
using host::VarType;
constexpr Prop kProps[] = {
    {12, "SourceChannel", VarType::I4, VarType::I4}, {13, "Message", VarType::I4, VarType::Text},
    {14, "Filter", VarType::I4, VarType::Text},      {15, "Length", VarType::I4, VarType::I4},
    {16, "StorageType", VarType::I4, VarType::I4},   {17, "OutputScale", VarType::I4, VarType::Text},
    {18, "OutputOffset", VarType::I4, VarType::I4},  {19, "DisplayScale", VarType::I4, VarType::Text},
    {20, "DisplayOffset", VarType::I4, VarType::I4}, {21, "Value", VarType::I2, VarType::I4},
    {22, "Options", VarType::I4, VarType::I4},       {23, "OutputType", VarType::I4, VarType::I4},
    {24, "OutputMode", VarType::I4, VarType::I4},    {25, "AuxValue", VarType::I4, VarType::I4},
    {26, "DefaultValue", VarType::I4, VarType::I4},  {27, "Timeout", VarType::I2, VarType::I4},
    {28, "Comments", VarType::I4, VarType::Text},    {29, "mName", VarType::I4, VarType::Text},
    {30, "mIndex", VarType::I4, VarType::I4},        {31, "UpdateRate", VarType::I2, VarType::R4},
};

// Some rows take the channel as I2 and others as I4; both end up as the same int key.
int ChannelOf(const host::Variant& v) { return v.type() == VarType::I2 ? v.toI2() : v.toI4(); }
} // namespace

// The handlers capture this, so they are valid only as long as the object stays where it was
// built.
FakeParser::FakeParser() : host::Control(reinterpret_cast<const void*>(&Anchor)) {
    info_.dispatchName = "_DQZ5Parser";
    info_.eventsName = "_DQZ5ParserEvents";
    for (const Prop& p : kProps) {
        host::MemberInfo m = host::MakeIndexed(p.id, p.name, {{"channel", p.index}}, p.value);
        const host::DispId id = p.id;
        m.put = [this, id](host::Control&, std::span<const host::Variant> index, const host::Variant& value) {
            const int ch = ChannelOf(index[0]);
            puts.push_back({id, ch, value});
            stored_[{id, ch}] = value;
        };
        // The row's value type is captured too, because it decides what a get returns before the
        // first put.
        m.get = [this, id, value = p.value](host::Control&, std::span<const host::Variant> index) -> host::Variant {
            const int ch = ChannelOf(index[0]);
            if (id == 23) {
                auto it = outputType.find(ch);
                return host::Variant(std::int32_t(it == outputType.end() ? 0 : it->second));
            }
            auto it = stored_.find({id, ch});
            if (it != stored_.end()) return it->second;
            if (value == VarType::Text) return host::Variant(std::u16string());
            if (value == VarType::R4) return host::Variant(0.0f);
            return host::Variant(std::int32_t(0));
        };
        info_.members.push_back(std::move(m));
    }
}

const host::TypeInfo& FakeParser::typeInfo() const { return info_; }

} // namespace testsupport
