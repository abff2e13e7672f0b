// The device's side of Modify Output without a window: the editor's rules,
// the puts in their order, the staging and the editor's check; and the one
// list of echo expectations the writes share.
#include "configcore/device.h"

#include "configcore/parserctl.h"
#include "configcore/settingstransfer.h"
#include "fakeparser.h"

#include <gtest/gtest.h>

namespace vcfg::test {
namespace {

using host::Variant;
namespace disp = qz5::disp;

class DeviceEdit : public ::testing::Test {
protected:
    void SetUp() override {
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

// The data error boxes the device asks for while `run` runs.
struct DataError {
    QString sentCaption, sent, kept;
};
template <typename Run>
std::vector<DataError> BoxesOf(Device& device, Run run) {
    std::vector<DataError> boxes;
    const auto c =
        QObject::connect(&device, &Device::dataError,
                         [&](const QString& sentCaption, const QString& sent, const QString&, const QString& kept) {
                             boxes.push_back({sentCaption, sent, kept});
                         });
    run();
    QObject::disconnect(c);
    return boxes;
}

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
    EXPECT_EQ(device.PendingEdit().OutputOffset, -7);
    EXPECT_EQ(device.PendingEdit().UpdateRate, 100);
    EXPECT_TRUE(device.EditPending());
}

TEST_F(DeviceEdit, RefusedEntriesAreNotSentAndStageWhatTheTableKeeps) {
    const OutputEdit edit = device.editOutput(
        3, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("1.5"), QStringLiteral("")});
    ASSERT_EQ(edit.refusals.size(), 3u);
    EXPECT_EQ(edit.refusals[0].reason, QStringLiteral("OutputScale Must Be Numeric"));
    EXPECT_EQ(edit.refusals[1].caption, QStringLiteral("Invalid OutputOffset:"));
    EXPECT_EQ(edit.refusals[2].caption, QStringLiteral("Invalid UpdateRate:"));
    for (const auto& p : fake->puts()) EXPECT_TRUE(p.id == disp::mName || p.id == disp::Comments) << p.id;
    EXPECT_EQ(device.PendingEdit().OutputScale, QStringLiteral("0.5"));
    EXPECT_EQ(device.PendingEdit().OutputOffset, 20);
    EXPECT_EQ(device.PendingEdit().UpdateRate, 50);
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
    device.checkEdit(); // nothing pending
    EXPECT_TRUE(seen.empty());
    device.editOutput(3, {QString(), QString(), QStringLiteral("0.25"), QStringLiteral("5"), QStringLiteral("100")});
    // The device kept other scale and period, took the offset.
    ChannelSettings& kept = device.ChannelTable[2];
    kept.OutputScale = QStringLiteral("0.3");
    kept.OutputOffset = 5;
    kept.UpdateRate = 99;
    device.checkEdit();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_STREQ(seen[0].field->sentCaption, "Invalid OutputScale Sent:");
    EXPECT_EQ(seen[0].sent, QStringLiteral("0.25"));
    EXPECT_EQ(seen[0].kept, QStringLiteral("0.3"));
    EXPECT_STREQ(seen[1].field->retainedCaption, "Retained UpdateRate:");
    EXPECT_EQ(seen[1].sent, QStringLiteral("100"));
    EXPECT_EQ(seen[1].kept, QStringLiteral("99"));
    EXPECT_FALSE(device.EditPending());
    device.checkEdit(); // checked once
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
    EXPECT_EQ(device.PendingEchoCount(), Device::kWholeRecordEchoes);
    EXPECT_EQ(device.SentSettings.Length, 16);

    const ChannelField& length = *FieldOfCode(linkctl::protocol::code::Length);
    const ChannelField& type = *FieldOfCode(linkctl::protocol::code::OutputType);
    ASSERT_TRUE(length.checked);
    ASSERT_FALSE(type.checked);
    const std::vector<DataError> boxes = BoxesOf(device, [&] {
        device.echoArrived(3, type, Variant(std::int32_t(9)));
        EXPECT_EQ(device.PendingEchoCount(), Device::kWholeRecordEchoes);
        device.echoArrived(7, length, Variant(std::int32_t(15))); // another output counts too
        for (int i = 1; i < Device::kWholeRecordEchoes; ++i) device.echoArrived(3, length, Variant(std::int32_t(16)));
        EXPECT_EQ(device.PendingEchoCount(), 0);
        // The sixteenth is no longer checked.
        device.echoArrived(3, length, Variant(std::int32_t(15)));
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].sentCaption, QString::fromLatin1(length.sentCaption));
    EXPECT_EQ(boxes[0].sent, QStringLiteral("16"));
    EXPECT_EQ(boxes[0].kept, QStringLiteral("15"));
}

// The pending echoes are one list; each expectation is taken only by its own
// rule's check, so the writes that wait at once do not take each other's.
TEST_F(DeviceEdit, EachExpectationIsTakenOnlyByItsOwnRule) {
    const ChannelField& offset = *FieldOfCode(linkctl::protocol::code::OutputOffset);
    device.editOutput(3, {QString(), QString(), QStringLiteral("0.5"), QStringLiteral("25"), QStringLiteral("50")});
    device.expectCountedEchoes(1);
    device.expectEcho(3, offset, std::int32_t(25));
    std::vector<std::int32_t> matched;
    QObject::connect(&device, &Device::echoMatched, [&](const EchoExpectation& e, const settings::Value& kept, bool) {
        EXPECT_EQ(e.field, &offset);
        matched.push_back(std::get<std::int32_t>(kept));
    });
    // One echo: the count and the file's put each take one; the editor's edit
    // waits for its own check.
    const std::vector<DataError> boxes =
        BoxesOf(device, [&] { device.echoArrived(3, offset, Variant(std::int32_t(24))); });
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(matched, std::vector<std::int32_t>{24});
    EXPECT_EQ(device.PendingEchoCount(), 0);
    EXPECT_TRUE(device.EditPending());
    EXPECT_EQ(device.PendingEdit().OutputOffset, 25);
    device.echoArrived(3, offset, Variant(std::int32_t(23)));
    EXPECT_EQ(matched.size(), 1u) << "a matched expectation is taken once";
}

// A file's put waits for the echo of its own output and setting, as the
// device reports it: another output's, another setting's, or one that does
// not read as a number do not take it.
TEST_F(DeviceEdit, AMatchedExpectationWaitsForItsOwnOutputAndSetting) {
    const ChannelField& offset = *FieldOfCode(linkctl::protocol::code::OutputOffset);
    const ChannelField& length = *FieldOfCode(linkctl::protocol::code::Length);
    device.expectEcho(3, offset, std::int32_t(25));
    int matched = 0;
    bool keptAsSent = false;
    QObject::connect(&device, &Device::echoMatched, [&](const EchoExpectation&, const settings::Value&, bool same) {
        ++matched;
        keptAsSent = same;
    });
    device.echoArrived(4, offset, Variant(std::int32_t(25)));
    device.echoArrived(3, length, Variant(std::int32_t(25)));
    device.echoArrived(3, offset, Variant(u"twenty-five"));
    EXPECT_EQ(matched, 0);
    device.echoArrived(3, offset, Variant(std::int32_t(25)));
    EXPECT_EQ(matched, 1);
    EXPECT_TRUE(keptAsSent);
    EXPECT_TRUE(device.PendingEchoes.empty());
}

// A settings file's write takes its echoes for itself: a whole-record write's
// count still waiting would compare them with its own staging record and
// show a data error box for each.
TEST_F(DeviceEdit, AFileWriteDropsTheCountOfAWholeRecordWrite) {
    const ChannelField& offset = *FieldOfCode(linkctl::protocol::code::OutputOffset);
    device.SentSettings.OutputOffset = 1;
    device.expectCountedEchoes(Device::kWholeRecordEchoes);
    std::vector<DataError> boxes;
    {
        settings::SettingsWriter writer;
        boxes = BoxesOf(device, [&] {
            writer.Send(device, {{3, &offset, std::int32_t(0), std::int32_t(25)}});
            EXPECT_EQ(device.PendingEchoCount(), 0);
            device.echoArrived(3, offset, Variant(std::int32_t(25)));
        });
        ASSERT_EQ(writer.results().size(), 1u);
        EXPECT_TRUE(writer.results()[0].keptAsSent);
        EXPECT_EQ(writer.confirmed(), 1);
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(device.PendingEchoes.empty());
}

// The writer's expectations go with it: a later report of the same setting
// (a read) finds nothing waiting.
TEST_F(DeviceEdit, AFinishedFileWriteLeavesNoExpectation) {
    const ChannelField& offset = *FieldOfCode(linkctl::protocol::code::OutputOffset);
    settings::SettingsWriter writer;
    writer.Send(device, {{3, &offset, std::int32_t(0), std::int32_t(25)}});
    EXPECT_EQ(device.PendingEchoes.size(), 1u);
    writer.Finish();
    EXPECT_TRUE(device.PendingEchoes.empty());
    device.echoArrived(3, offset, Variant(std::int32_t(25)));
    EXPECT_EQ(writer.confirmed(), 0);
    EXPECT_EQ(writer.unconfirmed(), 1);
}

} // namespace
} // namespace vcfg::test
