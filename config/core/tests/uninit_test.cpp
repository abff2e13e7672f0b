// Channel uninitialization and the channel-number dialogue it asks with.
#include "configcore/linksession.h"

#include "configcore/parserctl.h"
#include "fakeparser.h"
#include "recordingview.h"

#include <gtest/gtest.h>

namespace vcfg::test {
namespace {

namespace disp = qz5::disp;
using Ids = std::vector<host::DispId>;
using Answers = std::initializer_list<std::optional<QString>>;

const QString kWarningPrompt = "[Channel Uninitialization] Enter the Channel Number to Uninitialize.\r\n\r\nEnter 0 to "
                               "Unitialize ALL channels.\r\n\r\n"
                               "Warning! Entering zero clears all Channel settings from NVRAM.";
const QString kShortPrompt =
    "[Channel Uninitialization] Enter the Channel Number to Uninitialize.\r\n\r\nEnter 0 to Unitialize ALL channels.";

// Runs the session against a fake parser and a scripted view, so a test checks both what reached
// the device and what the user was shown.
class Uninit : public ::testing::Test {
protected:
    Uninit() {
        // Fills in fake, which is null until then, so this has to come before setControl.
        handle = MakeFakeHandle(&fake);
        device.setControl(fake);
    }
    // Runs one whole dialogue. The records of the view and the fake are emptied first, so a loop
    // can call this for each row and the counts cover that row alone. A nullopt answer is a
    // cancelled box.
    void Answer(Answers answers) {
        view.clear();
        view.setAnswers(answers);
        fake->clearCalls();
        session.UninitializeChannel();
    }
    // The log also holds entries such as "input default 1", so only the clear lines are picked
    // out, in their order.
    QStringList Cleared() const {
        QStringList l;
        for (const QString& line : view.log)
            if (line.startsWith("clear ")) l << line;
        return l;
    }

    // view and session are built from device, and members are initialized in declaration order, so
    // device stays first.
    Device device;
    RecordingView view{device};
    LinkSession session{device, view};
    FakeParser* fake = nullptr;
    std::unique_ptr<host::ControlHandle> handle;
};

TEST_F(Uninit, PromptsAsDesigned) {
    Answer({std::nullopt});
    EXPECT_EQ(view.inputs, QStringList{kWarningPrompt});
    // This being the only entry also shows that a cancel clears nothing in the view.
    EXPECT_EQ(view.log, QStringList{"input default 1"});
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(Uninit, ClearsOneOutput) {
    struct Row {
        const char* name;
        QString answer;
        int output;
    };
    // A leading blank and a trailing point still read as a number: " 5" gives 5 and "1." gives 1.
    const Row rows[] = {{"5", "5", 5}, {"blank then 5", " 5", 5}, {"16", "16", 16}, {"1.", "1.", 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Answer({r.answer});
        ASSERT_EQ(fake->puts().size(), 1u);
        EXPECT_EQ(fake->puts()[0].id, disp::SourceChannel);
        EXPECT_EQ(fake->puts()[0].channel, r.output);
        EXPECT_EQ(fake->puts()[0].value, host::Variant(std::int32_t{0}));
        // One output is followed by a read of the settings; nothing is saved to memory.
        EXPECT_EQ(fake->methods(), Ids{disp::ReadCurrentSettings});
        // Outputs count from 1 but the view's rows from 0, so output 16 logs "clear 15".
        EXPECT_EQ(Cleared(), QStringList{QStringLiteral("clear %1").arg(r.output - 1)});
    }
}

TEST_F(Uninit, ZeroClearsAllAndStoresThem) {
    Answer({"0"});
    const auto puts = fake->puts();
    // An assertion, since the loop below indexes puts up to 15.
    ASSERT_EQ(puts.size(), 16u);
    QStringList cleared;
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(puts[n - 1].channel, n);
        cleared << QStringLiteral("clear %1").arg(n - 1);
    }
    EXPECT_EQ(Cleared(), cleared);
    // The order matters: the zeros are stored first, so the restore brings back the cleared
    // settings and not the old ones.
    EXPECT_EQ(fake->methods(), (Ids{disp::SaveCurrentSettings, disp::RestoreSavedSettings}));
    EXPECT_FALSE(device.RestorePending) << "no automatic read follows";
}

TEST_F(Uninit, AnswersThatDoNothing) {
    struct Row {
        const char* name;
        Answers answers;
        int inputs;
    };
    // A number out of range, such as 17 or -1, ends the dialogue after one box, while letters
    // bring up a second one. Only the exact text "0" means all outputs, so "00" clears none.
    const Row rows[] = {
        {"cancel", {std::nullopt}, 1},
        {"empty", {QString()}, 1},
        {"17", {"17"}, 1},
        {"-1", {"-1"}, 1},
        {"00 is zero not written as 0", {"00"}, 1},
        {"letters then cancel", {"x", std::nullopt}, 2},
        {"letters then 17", {"x", "17"}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Answer(r.answers);
        EXPECT_TRUE(fake->calls.empty());
        EXPECT_EQ(view.inputs.size(), r.inputs);
        EXPECT_TRUE(view.warnings.isEmpty()) << "no message";
        EXPECT_TRUE(Cleared().isEmpty());
    }
}

TEST_F(Uninit, ThreeInvalidRetriesEndWithTheMessage) {
    // Letters, a three-digit number, letters again, then any fourth answer:
    // the fourth box is shown and answered, and the message follows.
    Answer({"x", "123", "abc", "5"});
    // Only the first box carries the NVRAM warning; each retry shows the short prompt.
    EXPECT_EQ(view.inputs, (QStringList{kWarningPrompt, kShortPrompt, kShortPrompt, kShortPrompt}));
    EXPECT_EQ(view.warnings, QStringList{"[Invalid Input.] User Entered an Invalid response."});
    // The 5 given in the fourth box would be valid, yet nothing is put.
    EXPECT_TRUE(fake->calls.empty());

    // A valid third answer is still used.
    Answer({"x", "y", "7"});
    EXPECT_EQ(view.inputs.size(), 3);
    ASSERT_EQ(fake->puts().size(), 1u);
    EXPECT_EQ(fake->puts()[0].channel, 7);
}

// The same dialogue with another number of attempts, as the database
// window's Assign asks it.
TEST(AskChannelNumber, GivesUpAfterTheLastAttemptItReads) {
    // Two answers are read here, against three in the uninitialization dialogue. The last text
    // becomes the bracketed part of the warning.
    const ChannelQuestion twice{"Which?", "Which?", "Assign", 2, "Invalid Channel."};
    struct Row {
        const char* name;
        Answers answers;
        std::optional<QString> result;
        int boxes;
        bool message;
    };
    // With "x", "123", "4" both reads fail, so the third box appears, its 4 is dropped and the
    // message follows. After "2.5" the script has no more answers, and the second box ends like a
    // cancel, without a message.
    const Row rows[] = {
        {"first answer", {"3"}, "3", 1, false},
        {"second answer", {"x", "12"}, "12", 2, false},
        {"third box is answered but not read", {"x", "123", "4"}, std::nullopt, 3, true},
        {"cancel on the second box", {"x", std::nullopt}, std::nullopt, 2, false},
        {"three characters are one too many", {"2.5"}, std::nullopt, 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RecordingView view;
        view.setAnswers(r.answers);
        EXPECT_EQ(AskChannelNumber(view, twice), r.result);
        EXPECT_EQ(view.inputs.size(), r.boxes);
        EXPECT_EQ(view.warnings,
                  r.message ? QStringList{"[Invalid Channel.] User Entered an Invalid response."} : QStringList{});
    }
}

} // namespace
} // namespace vcfg::test
