// What a link counts as put into the device's working settings but not
// stored in its memory, step by step as the session and the control helpers
// report puts, saves, restores and reads.
#include "configcore/unsaved.h"

#include "linkctl/dispids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace disp = linkctl::dispid;

enum class Step { PutOffset5, PutOffset6, PutName5, Save, Restore, ReadAsked, WholeRead, LinkA, LinkB };

struct Case {
    const char* name;
    std::vector<Step> steps;
    int count;
};

void Apply(vcfg::UnsavedSettings& u, Step s) {
    switch (s) {
    case Step::PutOffset5: u.put(5, disp::OutputOffset); break;
    case Step::PutOffset6: u.put(6, disp::OutputOffset); break;
    case Step::PutName5: u.put(5, disp::mName); break;
    case Step::Save: u.saved(); break;
    case Step::Restore: u.restored(); break;
    case Step::ReadAsked: u.readAsked(); break;
    case Step::WholeRead: u.wholeRead(); break;
    case Step::LinkA: u.linkTo(QStringLiteral("/dev/pts/1")); break;
    case Step::LinkB: u.linkTo(QStringLiteral("/dev/pts/2")); break;
    }
}

class Unsaved : public ::testing::TestWithParam<Case> {};

TEST_P(Unsaved, CountsWhatTheDeviceMemoryDoesNotHold) {
    vcfg::UnsavedSettings u;
    for (Step s : GetParam().steps) Apply(u, s);
    EXPECT_EQ(u.count(), GetParam().count);
}

using S = Step;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, Unsaved, ::testing::Values(
    Case{"nothing_put", {S::LinkA}, 0},
    // One per output and setting, however often it is put.
    Case{"same_setting_twice", {S::LinkA, S::PutOffset5, S::PutOffset5}, 1},
    Case{"two_settings_two_outputs", {S::LinkA, S::PutOffset5, S::PutName5, S::PutOffset6}, 3},
    Case{"save_clears", {S::LinkA, S::PutOffset5, S::PutOffset6, S::Save}, 0},
    Case{"put_after_save", {S::LinkA, S::PutOffset5, S::Save, S::PutName5}, 1},
    // The device may not have gone back: only a read asked for after the
    // restore and whole shows that it did.
    Case{"restore_without_read", {S::LinkA, S::PutOffset5, S::Restore}, 1},
    Case{"restore_read_not_whole", {S::LinkA, S::PutOffset5, S::Restore, S::ReadAsked}, 1},
    Case{"restore_then_whole_read", {S::LinkA, S::PutOffset5, S::Restore, S::ReadAsked, S::WholeRead}, 0},
    Case{"whole_read_of_a_read_asked_before_the_restore",
         {S::LinkA, S::PutOffset5, S::ReadAsked, S::Restore, S::WholeRead}, 1},
    Case{"whole_read_without_restore", {S::LinkA, S::PutOffset5, S::ReadAsked, S::WholeRead}, 1},
    // Put after the restore: not what the restore took back.
    Case{"put_between_restore_and_read", {S::LinkA, S::PutOffset5, S::Restore, S::PutOffset6, S::ReadAsked,
                                          S::WholeRead}, 1},
    Case{"same_setting_before_and_after_restore", {S::LinkA, S::PutOffset5, S::Restore, S::PutOffset5}, 1},
    // The same port again is the same device; another port another one.
    Case{"same_port_again", {S::LinkA, S::PutOffset5, S::LinkA}, 1},
    Case{"another_port", {S::LinkA, S::PutOffset5, S::LinkB}, 0}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
// clang-format on

TEST(UnsavedLine, SaysHowManyAndHowToStoreThem) {
    EXPECT_EQ(vcfg::UnsavedLine(2),
              "2 setting(s) are in the device's working settings only; \"vantorctl save\" stores them");
}

} // namespace
