// A record on its ways without any window: entries to settings and back, the
// plan of a whole-record write with its checks, and the nineteen puts.
#include "configcore/recordtransfer.h"

#include "configcore/device.h"

#include "configcore/parserctl.h"
#include "fakeparser.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace vcfg::test {
namespace {

using host::Variant;

// Entries by setting name; the rest empty, OutputType 2.
RecordEntries Entries(std::initializer_list<std::pair<const char*, const char*>> set) {
    RecordEntries e;
    // Set before the list is applied, so that a case can replace it, as record_type_not_16_bits
    // does with 70000.
    e[FieldPosition("OutputType")] = QStringLiteral("2");
    // The name has to be a known setting: for an unknown one FieldPosition() gives kSettingCount,
    // one past the last position.
    for (const auto& [name, text] : set) e[FieldPosition(name)] = QString::fromUtf8(text);
    return e;
}

TEST(RecordEntries, SettingsRoundTripThroughEntries) {
    ChannelSettings c;
    c.Name = QStringLiteral("Oil");
    c.SourceChannel = 1;
    c.Index = -24;
    c.OutputScale = QStringLiteral("0.25");
    c.UpdateRate = 100;
    c.Options = 3;
    c.AuxValue = 7;
    c.Message = QStringLiteral(" 7DF 02 ");
    c.Comments = QStringLiteral("tach");
    const RecordEntries e = EntriesOf(c);
    EXPECT_EQ(e[FieldPosition("Index")], QStringLiteral("-24"));
    EXPECT_EQ(e[FieldPosition("UpdateRate")], QStringLiteral("100"));   // the period, not a rate
    EXPECT_EQ(e[FieldPosition("Message")], QStringLiteral(" 7DF 02 ")); // texts as kept
    const std::optional<ChannelSettings> back = SettingsOf(e);
    ASSERT_TRUE(back);
    // Compares the whole record, so a setting that is lost or changed on the way through the
    // entries shows up here, even one not checked singly above.
    EXPECT_EQ(*back, c);
    EXPECT_EQ(FieldPosition("NoSuchSetting"), kSettingCount);
}

TEST(RecordEntries, AnEntryThatIsNoWholeNumberRefusesTheCopy) {
    // Empty counts as 0; a decimal or a word does not read as a whole number.
    EXPECT_TRUE(SettingsOf(Entries({{"Timeout", ""}})));
    // 2.5 is not rounded: the whole record is refused and no settings come back.
    EXPECT_FALSE(SettingsOf(Entries({{"Timeout", "2.5"}})));
    EXPECT_FALSE(SettingsOf(Entries({{"Index", "abc"}})));
}

// One row of the plan table. deviceType is the output type the device reports, nullopt when it is
// not known; rate and period count only where fault is None.
struct PlanCase {
    const char* name;
    RecordEntries entries;
    std::optional<std::int32_t> deviceType;
    AssignPlan::Fault fault;
    float rate;
    std::int32_t period;
};

class Plans : public ::testing::TestWithParam<PlanCase> {
protected:
    // The default locale belongs to the whole process and decides how typed numbers are read. It
    // is fixed here so that the rows do not depend on the machine, and the destructor puts the
    // system's back for later tests.
    Plans() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~Plans() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(Plans, CheckEveryEntryBeforeAnythingGoes) {
    const PlanCase& c = GetParam();
    const AssignPlan plan = PlanAssign(c.entries, c.deviceType);
    EXPECT_EQ(plan.fault, c.fault);
    // A refused plan has no rate or period to compare; the zeros in those rows are only fillers.
    if (c.fault != AssignPlan::Fault::None) return;
    // Compared exactly. A period of 3 gives 1000.0 / 3, worked out as a double and then narrowed
    // to float, so the plan has to arrive at the same float.
    EXPECT_EQ(plan.rate, c.rate);
    // The period is checked as it will be staged: -1 stays -1, but -5 becomes 0 along with its
    // rate.
    EXPECT_EQ(plan.sent.UpdateRate, c.period);
}

using F = AssignPlan::Fault;
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    RecordTransfer, Plans,
    ::testing::Values(
        PlanCase{"period_hundred", Entries({{"UpdateRate", "100"}}), 2, F::None, 10.0f, 100},
        PlanCase{"period_three", Entries({{"UpdateRate", "3"}}), 2, F::None, static_cast<float>(1000.0 / 3), 3},
        PlanCase{"period_minus_one", Entries({{"UpdateRate", "-1"}}), 2, F::None, -1.0f, -1},
        PlanCase{"period_zero", Entries({{"UpdateRate", "0"}}), 2, F::None, 0.0f, 0},
        PlanCase{"period_negative", Entries({{"UpdateRate", "-5"}}), 2, F::None, 0.0f, 0},
        PlanCase{"period_empty", Entries({}), 2, F::None, 0.0f, 0},
        PlanCase{"period_past_16_bits", Entries({{"UpdateRate", "40000"}}), 2, F::DataEntry, 0, 0},
        PlanCase{"whole_entry_no_number", Entries({{"Index", "abc"}}), 2, F::DataEntry, 0, 0},
        PlanCase{"whole_entry_past_32_bits", Entries({{"OutputOffset", "1e12"}}), 2, F::DataEntry, 0, 0},
        PlanCase{"scale_no_number", Entries({{"OutputScale", "x"}}), 2, F::DataEntry, 0, 0},
        // The type check comes first: a wrong type wins over a bad entry.
        PlanCase{"other_output_type", Entries({{"Index", "abc"}}), 4, F::WrongOutputType, 0, 0},
        PlanCase{"device_type_unknown", Entries({}), std::nullopt, F::WrongOutputType, 0, 0},
        PlanCase{"record_type_not_16_bits", Entries({{"OutputType", "70000"}}), 70000, F::WrongOutputType, 0, 0}),
    [](const ::testing::TestParamInfo<PlanCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST(RecordTransfer, NameAndMessageGoTrimmedAndAsACommaWhenEmpty) {
    // Two blanks trim to nothing, so "," is sent while trimmedName stays empty; the filter keeps
    // its outer blanks.
    const AssignPlan blank = PlanAssign(Entries({{"Name", "  "}, {"Message", ""}, {"Filter", " 7E8 "}}), 2);
    EXPECT_EQ(blank.sent.Name, QStringLiteral(","));
    EXPECT_EQ(blank.sent.Message, QStringLiteral(","));
    EXPECT_EQ(blank.trimmedName, QString());
    EXPECT_EQ(blank.sent.Filter, QStringLiteral(" 7E8 ")); // other texts go as they stand
    const AssignPlan named = PlanAssign(Entries({{"Name", " Oil "}, {"Message", " 7DF 02 "}}), 2);
    EXPECT_EQ(named.sent.Name, QStringLiteral("Oil"));
    EXPECT_EQ(named.trimmedMessage, QStringLiteral("7DF 02"));
}

TEST(RecordTransfer, AScaleTypedWithTheLocalesSeparatorGoesWithADot) {
    // With a comma as the decimal separator "0,25" becomes "0.25", and "1.5", typed with a dot,
    // stays as it is.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const AssignPlan plan = PlanAssign(Entries({{"OutputScale", "0,25"}, {"DisplayScale", "1.5"}}), 2);
    // Put back before the first ASSERT, which would leave the test at once and let the German
    // locale reach the tests after it.
    QLocale::setDefault(QLocale::system());
    ASSERT_EQ(plan.fault, F::None);
    EXPECT_EQ(plan.sent.OutputScale, QStringLiteral("0.25"));
    EXPECT_EQ(plan.sent.DisplayScale, QStringLiteral("1.5"));
}

TEST(RecordTransfer, AssignSendsNineteenPutsInTableOrderOrNothing) {
    Device device;
    FakeParser* fake = nullptr;
    auto handle = MakeFakeHandle(&fake);
    device.setControl(fake);
    fake->props[{qz5::disp::OutputType, 5}] = Variant(std::int32_t(2));

    const AssignPlan plan =
        AssignRecord(device, 5, Entries({{"Name", "Oil"}, {"UpdateRate", "100"}, {"AuxValue", "3"}}));
    ASSERT_EQ(plan.fault, F::None);
    const auto puts = fake->puts();
    const auto fields = ChannelFields();
    ASSERT_EQ(puts.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(puts[i].id, fields[i].property) << fields[i].name;
        EXPECT_EQ(puts[i].channel, 5) << fields[i].name;
    }
    EXPECT_EQ(puts[FieldPosition("UpdateRate")].value, Variant(10.0f)); // a rate on the wire
    EXPECT_EQ(device.SentSettings, plan.sent);
    EXPECT_EQ(device.PendingEchoCount(), 15);

    // Another kind of output: nothing goes, nothing is staged.
    fake->clearCalls();
    device.expectCountedEchoes(0);
    device.setControl(fake);
    fake->props[{qz5::disp::OutputType, 6}] = Variant(std::int32_t(4));
    EXPECT_EQ(AssignRecord(device, 6, Entries({})).fault, F::WrongOutputType);
    EXPECT_TRUE(fake->puts().empty());
    EXPECT_EQ(device.PendingEchoCount(), 0);
    device.setControl(nullptr);
}

} // namespace
} // namespace vcfg::test
