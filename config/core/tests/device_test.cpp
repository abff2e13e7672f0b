// The device's side of Modify Output without a window: the editor's rules,
// the puts in their order, the staging and the editor's check.
#include "device.h"

#include "fakeparser.h"
#include "parserctl.h"

#include <gtest/gtest.h>

namespace vcfg::test {
namespace {

using host::Variant;
namespace disp = qz5::disp;

class DeviceEdit : public ::testing::Test {
protected:
    void SetUp() override {
        resetState();
        handle_ = MakeFakeHandle(&fake);
        device.setControl(fake);
        ChannelSettings& kept = device.ChannelTable[2];
        kept.OutputScale = QStringLiteral("0.5");
        kept.OutputOffset = 20;
        kept.UpdateRate = 50;
    }
    void TearDown() override { device.setControl(nullptr); }

    Device device;
    FakeParser* fake = nullptr;

private:
    std::unique_ptr<host::ControlHandle> handle_;
};

TEST_F(DeviceEdit, AcceptedEntriesGoInTheEditorsOrderAfterTheBoxesShowThem) {
    bool shownBeforeAnyPut = false;
    const OutputEdit edit = device.editOutput(
        3, {QStringLiteral("  Pump "), QString(), QStringLiteral("0.25"), QStringLiteral("-7"), QStringLiteral("100")},
        [&](const OutputEdit& e) {
            shownBeforeAnyPut = fake->puts().empty();
            EXPECT_EQ(e.name, QStringLiteral("Pump"));
        });
    EXPECT_TRUE(shownBeforeAnyPut);
    EXPECT_TRUE(edit.refusals.empty());
    const auto puts = fake->puts();
    // clang-format off
    const std::vector<std::pair<host::DispId, Variant>> expected{
        {disp::mName, Variant(u"Pump")},
        {disp::Comments, Variant(u",")},      // an empty comment goes as a comma first
        {disp::Comments, Variant(u"")},       // and then as it stands
        {disp::OutputScale, Variant(u"0.25")},
        {disp::OutputOffset, Variant(std::int32_t(-7))},
        {disp::UpdateRate, Variant(10.0f)},   // the period goes as a rate
    };
    // clang-format on
    ASSERT_EQ(puts.size(), expected.size());
    for (std::size_t i = 0; i < puts.size(); ++i) {
        EXPECT_EQ(puts[i].id, expected[i].first) << i;
        EXPECT_EQ(puts[i].channel, 3) << i;
        EXPECT_EQ(puts[i].value, expected[i].second) << i;
    }
    // The accepted scale stands in the table until the echo replaces it.
    EXPECT_EQ(device.ChannelTable[2].OutputScale, QStringLiteral("0.25"));
    EXPECT_EQ(device.PendingEdit.OutputOffset, -7);
    EXPECT_EQ(device.PendingEdit.UpdateRate, 100);
    EXPECT_TRUE(device.EditPending);
}

TEST_F(DeviceEdit, RefusedEntriesAreNotSentAndStageWhatTheTableKeeps) {
    const OutputEdit edit = device.editOutput(
        3, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("1.5"), QStringLiteral("")});
    ASSERT_EQ(edit.refusals.size(), 3u);
    EXPECT_EQ(edit.refusals[0].reason, QStringLiteral("OutputScale Must Be Numeric"));
    EXPECT_EQ(edit.refusals[1].caption, QStringLiteral("Invalid OutputOffset:"));
    EXPECT_EQ(edit.refusals[2].caption, QStringLiteral("Invalid UpdateRate:"));
    for (const auto& p : fake->puts()) EXPECT_TRUE(p.id == disp::mName || p.id == disp::Comments) << p.id;
    EXPECT_EQ(device.PendingEdit.OutputScale, QStringLiteral("0.5"));
    EXPECT_EQ(device.PendingEdit.OutputOffset, 20);
    EXPECT_EQ(device.PendingEdit.UpdateRate, 50);
}

TEST_F(DeviceEdit, TheCheckReportsEachSettingKeptOtherwiseInOrderOnce) {
    struct Differs {
        const ChannelField* field;
        QString sent, kept;
    };
    std::vector<Differs> seen;
    QObject::connect(&device, &Device::echoDiffers,
                     [&](int output, const ChannelField* f, const QString& sent, const QString& kept) {
                         EXPECT_EQ(output, 3);
                         seen.push_back({f, sent, kept});
                     });
    device.checkEdit(3); // nothing pending
    EXPECT_TRUE(seen.empty());
    device.editOutput(3, {QString(), QString(), QStringLiteral("0.25"), QStringLiteral("5"), QStringLiteral("100")});
    // The device kept other scale and period, took the offset.
    ChannelSettings& kept = device.ChannelTable[2];
    kept.OutputScale = QStringLiteral("0.3");
    kept.OutputOffset = 5;
    kept.UpdateRate = 99;
    device.checkEdit(3);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_STREQ(seen[0].field->sentCaption, "Invalid OutputScale Sent:");
    EXPECT_EQ(seen[0].sent, QStringLiteral("0.25"));
    EXPECT_EQ(seen[0].kept, QStringLiteral("0.3"));
    EXPECT_STREQ(seen[1].field->retainedCaption, "Retained UpdateRate:");
    EXPECT_EQ(seen[1].sent, QStringLiteral("100"));
    EXPECT_EQ(seen[1].kept, QStringLiteral("99"));
    EXPECT_FALSE(device.EditPending);
    device.checkEdit(3); // checked once
    EXPECT_EQ(seen.size(), 2u);
}

// A whole-record write's check counts checked echoes, whichever output and
// setting they come from; settings whose echo is not checked take no count.
TEST_F(DeviceEdit, AWholeRecordWriteChecksTheNextFifteenCheckedEchoes) {
    fake->props[{disp::OutputType, 3}] = Variant(std::int32_t(2));
    RecordEntries entries;
    entries[FieldPosition("OutputType")] = QStringLiteral("2");
    entries[FieldPosition("Length")] = QStringLiteral("16");
    ASSERT_EQ(AssignRecord(device, 3, entries).fault, AssignPlan::Fault::None);
    EXPECT_EQ(device.PendingEchoCount, Device::kWholeRecordEchoes);
    EXPECT_EQ(device.SentSettings.Length, 16);

    const ChannelField& length = *FieldOfCode(linkctl::protocol::code::Length);
    const ChannelField& type = *FieldOfCode(linkctl::protocol::code::OutputType);
    ASSERT_TRUE(length.checked);
    ASSERT_FALSE(type.checked);
    EXPECT_FALSE(device.checkEcho(type, Variant(std::int32_t(9))));
    EXPECT_EQ(device.PendingEchoCount, Device::kWholeRecordEchoes);
    const auto differs = device.checkEcho(length, Variant(std::int32_t(15)));
    ASSERT_TRUE(differs);
    EXPECT_EQ(differs->sent, QStringLiteral("16"));
    EXPECT_EQ(differs->kept, QStringLiteral("15"));
    for (int i = 1; i < Device::kWholeRecordEchoes; ++i)
        EXPECT_FALSE(device.checkEcho(length, Variant(std::int32_t(16))));
    EXPECT_EQ(device.PendingEchoCount, 0);
    // The sixteenth is no longer checked.
    EXPECT_FALSE(device.checkEcho(length, Variant(std::int32_t(15))));
}

} // namespace
} // namespace vcfg::test
