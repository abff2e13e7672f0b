// The one table of the channel settings against the two tables it must
// agree with: the columns of the parameter table ("PID Table") as the
// database layer defines them, and the device link control's own dispatch
// rows (its indexed properties and events).
#include "configcore/channelfield.h"

#include "configdb/pidtable.h"
#include "linkctl/control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vcfg {
namespace {

using host::VarType;

// Guards the links from each row to its struct member and its event. A row copied without changing
// its member would read and write another setting's value.
TEST(ChannelFields, NineteenSettingsEachWithOneMemberOfItsKind) {
    const auto fields = ChannelFields();
    ASSERT_EQ(fields.size(), 19u);
    std::set<std::string> names;
    // Member pointers have no order: kept in lists and compared for equality.
    std::vector<std::int32_t ChannelSettings::*> wholes;
    std::vector<QString ChannelSettings::*> texts;
    for (const ChannelField& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(names.insert(f.name).second) << "named twice";
        // Real settings are kept in a 32-bit whole member as well, so only Text and Scale rows
        // point to a QString.
        const bool number = f.kind == FieldKind::Whole || f.kind == FieldKind::Real;
        EXPECT_EQ(f.whole != nullptr, number);
        EXPECT_EQ(f.text != nullptr, !number);
        if (f.whole) {
            EXPECT_EQ(std::count(wholes.begin(), wholes.end(), f.whole), 0) << "member used twice";
            wholes.push_back(f.whole);
        }
        if (f.text) {
            EXPECT_EQ(std::count(texts.begin(), texts.end(), f.text), 0) << "member used twice";
            texts.push_back(f.text);
        }
        // Value has the same type as the whole-number settings, so the compiler would accept it in
        // a row.
        EXPECT_NE(f.whole, &ChannelSettings::Value) << "the live value is no setting";
        // Compares addresses: the lookup must return the table's own row. Two rows with the same
        // event would fail here for one of them.
        EXPECT_EQ(FieldOfEvent(f.event), &f);
        // Only a checked setting needs the captions, since they head the box that shows a
        // differing echo.
        if (f.checked) {
            EXPECT_NE(f.sentCaption, nullptr);
            EXPECT_NE(f.retainedCaption, nullptr);
        }
    }
    // Events that belong to no setting must give null, not some nearby row.
    EXPECT_EQ(FieldOfEvent(linkctl::eventid::Value), nullptr);
    EXPECT_EQ(FieldOfEvent(linkctl::eventid::FirmwareRevision), nullptr);
}

// The row order is part of the table's contract, so moving a row changes the order of the puts and
// has to fail here.
TEST(ChannelFields, InTheOrderOfAWholeRecordWrite) {
    const char* expected[] = {"SourceChannel", "Name",         "Index",        "Length",        "StorageType",
                              "OutputScale",   "OutputOffset", "DisplayScale", "DisplayOffset", "UpdateRate",
                              "Options",       "OutputType",   "Message",      "Filter",        "Timeout",
                              "DefaultValue",  "OutputMode",   "AuxValue",     "Comments"};
    const auto fields = ChannelFields();
    // Has to stop the test on a mismatch, because the loop indexes expected by the size of fields.
    ASSERT_EQ(fields.size(), std::size(expected));
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_STREQ(fields[i].name, expected[i]) << i;
}

TEST(ChannelFields, AgreeWithTheParameterTablesColumns) {
    std::map<std::string, const db::ColumnInfo*> columns;
    for (const db::ColumnInfo& c : db::Columns()) columns[c.name] = &c;
    std::map<std::string, int> uses;
    for (const ChannelField& f : ChannelFields()) {
        SCOPED_TRACE(f.name);
        // Stops here because columns[...] would add a null pointer for an unknown name, and the
        // next line dereferences it.
        ASSERT_TRUE(columns.count(f.column)) << "no column " << f.column;
        const db::ColumnInfo& c = *columns[f.column];
        ++uses[f.column];
        switch (c.kind) {
        case db::ColumnKind::Text:
            EXPECT_EQ(f.kind, FieldKind::Text);
            EXPECT_EQ(f.maximum, db::kTextLimit);
            break;
        case db::ColumnKind::Scale:
            EXPECT_EQ(f.kind, FieldKind::Scale);
            EXPECT_EQ(f.maximum, db::kTextLimit);
            break;
        case db::ColumnKind::Whole32:
            EXPECT_EQ(f.kind, FieldKind::Whole);
            // A setting may allow less than its column can hold, but never more; otherwise an
            // accepted value would not fit the record.
            EXPECT_GE(f.minimum, std::numeric_limits<std::int32_t>::min());
            EXPECT_LE(f.maximum, std::numeric_limits<std::int32_t>::max());
            break;
        case db::ColumnKind::Whole16:
            EXPECT_EQ(f.kind, FieldKind::Real) << "only the update period is a 16-bit column";
            // Here the limits must equal those of the column, -32768 to 32767, not just lie within
            // them.
            EXPECT_EQ(f.minimum, std::numeric_limits<std::int16_t>::min());
            EXPECT_EQ(f.maximum, std::numeric_limits<std::int16_t>::max());
            break;
        case db::ColumnKind::Key: ADD_FAILURE() << "the record key is no setting"; break;
        }
    }
    // Every column but the key holds a setting; only "Options" holds two:
    // the auxiliary value has no column of its own.
    for (const db::ColumnInfo& c : db::Columns()) {
        if (c.kind == db::ColumnKind::Key) continue;
        // A column that no row names is added here with a count of 0, so a forgotten setting fails
        // as 0 against 1.
        EXPECT_EQ(uses[c.name], std::string(c.name) == "Options" ? 2 : 1) << c.name;
    }
}

// Checks both directions: each row must have its property and event in the control, and the
// control must have no indexed property without a row. The second half catches a property added to
// the control alone.
TEST(ChannelFields, AgreeWithTheControlsDispatchRows) {
    const host::TypeInfo& ti = linkctl::CQZ5ParserCtrl::TypeInfoOf();
    std::set<host::DispId> covered;
    for (const ChannelField& f : ChannelFields()) {
        SCOPED_TRACE(f.name);
        const host::MemberInfo* m = ti.member(f.property);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, host::MemberKind::IndexedProperty);
        // Two properties carry a leading m: mName and mIndex.
        EXPECT_TRUE(m->name == f.name || m->name == std::string("m") + f.name) << m->name;
        // The type on the wire follows from the kind: scales travel as text, and only a Real
        // setting as a 4-byte float, although its member is a whole number.
        const VarType value = f.kind == FieldKind::Whole  ? VarType::I4
                              : f.kind == FieldKind::Real ? VarType::R4
                                                          : VarType::Text;
        EXPECT_EQ(m->valueType, value);
        // Collected for the reverse check after the loop.
        covered.insert(f.property);

        const host::EventInfo* e = ti.event(f.event);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name, f.name);
        // Must hold before params[0] is read below. The channel's own type is not compared.
        ASSERT_EQ(e->params.size(), 2u) << "value, then channel";
        EXPECT_EQ(e->params[0].type, value);
    }
    // Every indexed property of the control but the live value is a setting.
    for (const host::MemberInfo& m : ti.members) {
        // The live value is left out by its id, in keeping with the first test, which allows no
        // row to use it.
        if (m.kind != host::MemberKind::IndexedProperty || m.id == linkctl::dispid::Value) continue;
        EXPECT_TRUE(covered.count(m.id)) << m.name << " has no row";
    }
}

} // namespace
} // namespace vcfg
