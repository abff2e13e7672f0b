// End to end: the control against the device simulator on a pseudo-terminal,
// through the platform's serial backend.
#include "fakes.h"

#include "linkctl/control.h"
#include "linkctl/link_state.h"
#include "linkctl/protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this. It is handed to posix_spawn so that the
// simulator inherits the test's environment.
extern char** environ;

using namespace linkctl;
using namespace linkctl::testing;
using host::InvokeKind;
using host::Variant;
namespace fs = std::filesystem;

namespace {

// A running simulator: started with the given options, stopped by closing
// its standard input.
class Simulator {
public:
    // Starts the program and waits for its first output line, which names the pseudo-terminal. If
    // any step fails, path_ stays empty, and the fixture's start checks for that.
    explicit Simulator(std::vector<std::string> options) {
        std::vector<std::string> argv{VANTOR_SIM_EXE};
        argv.insert(argv.end(), options.begin(), options.end());
        // posix_spawn wants writable pointers with a null at the end. They point into argv, so
        // argv must not change from here on.
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        int in[2], out[2];
        // Close-on-exec keeps the original pipe ends out of the simulator. If it inherited the
        // write end of its own input, it would not see end of file when the destructor closes
        // stdin_. The copies made on 0 and 1 below do not carry the flag.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        const int rc = ::posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        // The child's two pipe ends have just been closed here. Otherwise fgets below would wait
        // forever if the simulator ended without printing a line.
        stdin_ = in[1];
        if (rc != 0) {
            // After a failed spawn the value of pid_ is not defined, so it is reset to keep the
            // destructor from waiting for a process that does not exist.
            pid_ = -1;
            ::close(out[0]);
            return;
        }
        FILE* f = ::fdopen(out[0], "r");
        char line[256] = {};
        if (std::fgets(line, sizeof line, f)) {
            std::string s = line;
            // Cuts off the prefix and the line end. In "PTY /dev/pts/7\n" the last wanted
            // character is at index 13, so the length is 13 - 3 = 10, which is "/dev/pts/7".
            if (s.starts_with("PTY ")) path_ = s.substr(4, s.find_last_not_of("\r\n") - 3);
        }
        std::fclose(f);
    }
    // Closing the input asks the simulator to end. It gets about two seconds, 200 polls of 10 ms,
    // before it is killed. Either way waitpid collects it, so no zombie remains.
    ~Simulator() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ <= 0) return;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& path() const { return path_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string path_;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears state that outlives a single control, so that an earlier test in the same process
        // cannot affect this one.
        ResetSharedState();
        SetSerialBackend(nullptr);
        nvram = fs::temp_directory_path() / ("linkctl-nvram-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The simulator must not find settings saved by an earlier run under the same name.
        fs::remove(nvram);
    }
    void TearDown() override {
        // The control goes first, while the simulator still holds the other end of the terminal.
        ctrl.reset();
        ResetSharedState();
        sim.reset();
        ::unsetenv("VANTOR_COM1");
        fs::remove(nvram);
    }
    // Can be called again within a test. The control and its event sink are then kept, while a new
    // simulator on the same memory file takes over and the control connects to its new path.
    void start(std::vector<std::string> options) {
        options.insert(options.end(), {"--nvram", nvram.string()});
        sim = std::make_unique<Simulator>(options);
        ASSERT_FALSE(sim->path().empty()) << "the simulator printed no PTY line";
        ::setenv("VANTOR_COM1", sim->path().c_str(), 1);
        if (!ctrl) {
            ctrl = std::make_unique<CQZ5ParserCtrl>();
            ctrl->SetSite(&host);
            ctrl->Advise(&host);
        }
        host.log.clear();
        ctrl->Connect();
        // Connect must report exactly one event before it returns. The log is cleared afterwards,
        // so a test sees only the events it causes itself.
        ASSERT_EQ(host.log, std::vector<std::string>{"Connect()"});
        host.log.clear();
    }
    // Calls ParseCommands as the host's timer would until `done` holds.
    bool pumpUntil(const std::function<bool()>& done) {
        // The steady clock is used because a change of the system time must not shorten or stretch
        // the ten-second limit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            ctrl->ParseCommands();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool logHas(const std::string& entry) {
        return std::find(host.log.begin(), host.log.end(), entry) != host.log.end();
    }
    // The channel comes first and the new value last. The function returns void because
    // ASSERT_TRUE needs that. The device's echo is not awaited here, so callers use pumpUntil for
    // it.
    void put(host::DispId id, std::int32_t channel, Variant v) {
        const std::vector<Variant> args{Variant(channel), std::move(v)};
        ASSERT_TRUE(ctrl->Invoke(id, InvokeKind::Put, args).ok());
    }

    // Every report event of a full read, by (event, channel).
    struct Settings {
        std::map<std::pair<host::DispId, std::int32_t>, int> count;
        std::map<std::pair<host::DispId, std::int32_t>, std::string> value;
    };
    // Asks for all settings and sorts the reports by event and channel. The wait ends at 16 * 19 =
    // 304 log entries, which may include repeats, so callers check the number of distinct keys
    // themselves.
    Settings readAll() {
        Settings s;
        host.log.clear();
        ctrl->ReadCurrentSettings();
        const bool complete = pumpUntil([&] { return host.log.size() >= 16 * 19; });
        EXPECT_TRUE(complete) << host.log.size() << " reports arrived";
        for (const auto& entry : host.log) {
            // "Name(\"Oil\", 2)": the channel is the number after the last ", ".
            const auto open = entry.find('(');
            // Searching from the end skips commas inside a name. Name("Oil, sump", 2) gives
            // channel 2 and the value "Oil, sump" with its quotes, and stoi stops at the closing
            // bracket.
            const auto comma = entry.rfind(", ");
            const host::EventInfo* e = nullptr;
            for (const auto& info : CQZ5ParserCtrl::TypeInfoOf().events)
                if (info.name == entry.substr(0, open)) e = &info;
            // Leaves out entries that are not channel reports, such as "Connect()", which has no
            // ", ".
            if (!e || comma == std::string::npos) continue;
            const auto key = std::pair(e->id, std::stoi(entry.substr(comma + 2)));
            // A repeated report raises the count and replaces the value, so the last one is kept.
            ++s.count[key];
            s.value[key] = entry.substr(open + 1, comma - open - 1);
        }
        return s;
    }

    fs::path nvram;
    std::unique_ptr<Simulator> sim;
    Recorder host;
    // Declared after host and so destroyed before it, because the control is given a pointer to
    // host.
    std::unique_ptr<CQZ5ParserCtrl> ctrl;
};

TEST_F(EndToEnd, PingIsAnsweredWithTheFirmwareRevision) {
    // Without --no-live, measured values would also land in the log and break the exact comparison
    // below.
    start({"--no-live", "--firmware", "QZ5 Firmware V9.99 test"});
    ctrl->PingIt();
    EXPECT_TRUE(pumpUntil([&] { return !host.log.empty(); }));
    EXPECT_EQ(host.log, std::vector<std::string>{"FirmwareRevision(\"QZ5 Firmware V9.99 test\")"});
}

TEST_F(EndToEnd, EveryPutIsEchoedWithTheValueKept) {
    start({"--no-live"});
    put(dispid::OutputOffset, 5, Variant(std::int32_t{-2500}));
    // The name contains ", ", the same characters that separate the arguments of an event.
    put(dispid::mName, 2, Variant(u"Oil, sump"));
    put(dispid::UpdateRate, 4, Variant(20.0f));
    put(dispid::OutputScale, 3, Variant(u"0.5"));
    EXPECT_TRUE(pumpUntil([&] { return host.log.size() >= 4; }));
    // The echoes must come back in the order of the puts. The float 20.0f is logged as 20, while
    // the scale is text and keeps its quotes.
    EXPECT_EQ(host.log, (std::vector<std::string>{"OutputOffset(-2500, 5)", "Name(\"Oil, sump\", 2)",
                                                  "UpdateRate(20, 4)", "OutputScale(\"0.5\", 3)"}));
    EXPECT_EQ(ctrl->GetSetting(dispid::mName, 2), Variant(u"Oil, sump"));
}

TEST_F(EndToEnd, ARefusedPutLeavesTheDevicesValueInTheStore) {
    start({"--no-live", "--reject-out-of-range"});
    put(dispid::UpdateRate, 4, Variant(5000.0f)); // more than the device takes
    EXPECT_TRUE(pumpUntil([&] { return !host.log.empty(); }));
    ASSERT_EQ(host.log.size(), 1u);
    // The test does not fix which value the device reports instead. It only requires that the
    // refused 5000 is not the one.
    EXPECT_NE(host.log[0], "UpdateRate(5000, 4)");
    EXPECT_NE(ctrl->GetSetting(dispid::UpdateRate, 4), Variant(5000.0f)); // the echo overwrote the put
}

TEST_F(EndToEnd, AFullReadReportsEverySettingOfSixteenChannels) {
    start({"--no-live"});
    const Settings s = readAll();
    // 304 distinct keys, together with a count of 1 for each below, mean that no setting is
    // missing and none came twice.
    ASSERT_EQ(s.count.size(), 16u * 19u);
    for (const auto& [key, n] : s.count) {
        EXPECT_EQ(n, 1) << "event " << key.first << " channel " << key.second;
        EXPECT_GE(key.second, 1);
        EXPECT_LE(key.second, 16);
    }
    // The store holds what the events carried.
    EXPECT_EQ("\"" + host::ToUtf8(ctrl->GetSetting(dispid::mName, 1).toText()) + "\"", s.value.at({eventid::Name, 1}));
    // The log holds event values as text, so the stored number is converted before the comparison.
    // The name above needs quotes added for the same reason.
    EXPECT_EQ(std::to_string(ctrl->GetSetting(dispid::OutputType, 3).toI4()), s.value.at({eventid::OutputType, 3}));
}

TEST_F(EndToEnd, SplitWritesAndGarbageLinesLoseNoSetting) {
    // The options make the simulator break up its writes and mix in garbage lines. The control has
    // to join the pieces and must not take garbage for a report on some other channel.
    start({"--no-live", "--split", "--garbage"});
    const Settings s = readAll();
    EXPECT_EQ(s.count.size(), 16u * 19u);
    for (const auto& [key, n] : s.count) {
        EXPECT_GE(key.second, 1);
        EXPECT_LE(key.second, 16);
    }
}

TEST_F(EndToEnd, SavedSettingsComeBackWithRestoreAndAfterPowerCycle) {
    start({"--no-live"});
    put(dispid::Length, 3, Variant(std::int32_t{12}));
    // Waits for the echo so that the device holds 12 before it is told to save.
    ASSERT_TRUE(pumpUntil([&] { return logHas("Length(12, 3)"); }));
    ctrl->SaveCurrentSettings();
    put(dispid::Length, 3, Variant(std::int32_t{20}));
    ASSERT_TRUE(pumpUntil([&] { return logHas("Length(20, 3)"); }));
    ctrl->RestoreSavedSettings();
    // The value is read back from the device: 12 was saved, 20 was put after that, and the restore
    // must bring back 12.
    EXPECT_EQ(readAll().value.at({eventid::Length, 3}), "12");

    // A new simulator on the same memory file starts from what was saved.
    put(dispid::Length, 3, Variant(std::int32_t{20}));
    ASSERT_TRUE(pumpUntil([&] { return logHas("Length(20, 3)"); }));
    // The 20 put just before was not saved, so the new simulator must start with 12 again.
    start({"--no-live"});
    EXPECT_EQ(readAll().value.at({eventid::Length, 3}), "12");
    EXPECT_TRUE(host.log.size() >= 16u * 19u);
}

TEST_F(EndToEnd, LiveValuesArriveUntilHushed) {
    start({});
    EXPECT_TRUE(pumpUntil([&] { return !host.log.empty(); }));
    for (const auto& e : host.log) EXPECT_TRUE(e.starts_with("Value(")) << e;
    ctrl->SetHush(true);
    // Takes in values that were sent before the hush took effect. They are then cleared from the
    // log and do not count.
    ctrl->ParseCommands();
    host.log.clear();
    // Leaves time for further values to arrive if the device were still sending. The next
    // ParseCommands would then log them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ctrl->ParseCommands();
    EXPECT_TRUE(host.log.empty());
}

} // namespace
