// The real vantor-sim on a real pseudo-terminal: what a host sees on the wire.
#include "testing/ordinaryuser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Reads from fd until `want` bytes arrived or the deadline passed.
std::string ReadFor(int fd, std::size_t want, std::chrono::milliseconds limit = 5000ms) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= 0ms) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - got.size()));
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// Reads until `marker` has arrived (or the deadline).
std::string ReadUntil(int fd, const std::string& marker, std::chrono::milliseconds limit = 5000ms) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.find(marker) == std::string::npos && std::chrono::steady_clock::now() < end)
        got += ReadFor(fd, 1, 100ms);
    return got;
}

// A running vantor-sim (or the copy `program` of it) with its standard
// streams on pipes, started through `prefix` when one is given (setpriv, to
// run it as an ordinary user).
class Sim {
public:
    explicit Sim(std::vector<std::string> args, std::vector<std::string> prefix = {}, std::string program = SIM_EXE) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            std::vector<char*> argv;
            for (auto& a : prefix) argv.push_back(a.data());
            argv.push_back(program.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }
    ~Sim() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {stdin_, stdout_, stderr_})
            if (fd >= 0) ::close(fd);
    }

    // The first line it prints.
    std::string firstLine() { return ReadUntil(stdout_, "\n"); }
    std::string ptyPath() {
        const std::string line = firstLine();
        if (line.rfind("PTY ", 0) != 0 || line.back() != '\n') return {};
        return line.substr(4, line.size() - 5);
    }
    std::string errors() { return ReadFor(stderr_, 1 << 16, 2000ms); }
    void closeStdin() {
        ::close(stdin_);
        stdin_ = -1;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    // Exit status, or -1 if it does not end within the limit.
    int wait(std::chrono::milliseconds limit = 5000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10'000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int OpenPort(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return fd;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

void Send(int fd, const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

class SimPty : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantor-sim-pty-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(SimPty, PutAndPingGetTheirExactReplies) {
    const fs::path link = dir_ / "com1";
    Sim sim({"--no-live", "--link", link.string()});
    const std::string path = sim.ptyPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::read_symlink(link), path);

    const int fd = OpenPort(link.string());
    ASSERT_GE(fd, 0) << std::strerror(errno);
    Send(fd, "QZ5 3,7,-2500\r\nQZ5 0,5\r\n");
    const std::string want = "QZ5 3,7,-2500\r\nQZ5 0,5,QZ5 Firmware V2.10\r\n";
    EXPECT_EQ(ReadFor(fd, want.size()), want);
    // Nothing else follows with live values off.
    EXPECT_EQ(ReadFor(fd, 1, 300ms), "");
    ::close(fd);

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link goes with the simulator";
}

TEST_F(SimPty, TheDeviceOutlivesTheHostClosingAndReopeningThePort) {
    Sim sim({"--no-live", "--firmware", "Rev 7"});
    const std::string path = sim.ptyPath();
    ASSERT_FALSE(path.empty());

    int fd = OpenPort(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0); // as the link control holds its port
    Send(fd, "QZ5 2,11,Oil\r\n");
    EXPECT_EQ(ReadFor(fd, 14), "QZ5 2,11,Oil\r\n");
    // An answer the host never reads is lost with the connection, as on a real line.
    Send(fd, "QZ5 2,4,9\r\n");
    ::usleep(100'000);
    ::close(fd);
    ::usleep(100'000);

    fd = OpenPort(path);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // The simulator learns of the close a moment later; as root the reopen
    // does not wait for it, a normal user's would be refused until then.
    int exclusive = 1;
    for (int i = 0; i < 200 && exclusive; ++i) {
        ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        if (exclusive) ::usleep(10'000);
    }
    EXPECT_EQ(exclusive, 0) << "exclusive use ends with the host's close, as on a real port";
    Send(fd, "QZ5 0,5\r\n");
    const std::string revision = "QZ5 0,5,Rev 7\r\n";
    EXPECT_EQ(ReadFor(fd, revision.size()), revision);
    Send(fd, "QZ5 0,1\r\n");
    const std::string report = ReadUntil(fd, "QZ5 16,18,");
    EXPECT_NE(report.find("QZ5 2,11,Oil\r\n"), std::string::npos) << "settings survive the reconnection";
    EXPECT_EQ(report.rfind("QZ5 1,0,", 0), 0u) << report.substr(0, 40);
    ::close(fd);

    sim.closeStdin();
    EXPECT_EQ(sim.wait(), 0) << "end of standard input ends the simulator";
}

TEST_F(SimPty, StoredSettingsSurviveARestart) {
    const fs::path nvram = dir_ / "nvram.txt";
    {
        Sim sim({"--no-live", "--nvram", nvram.string()});
        const int fd = OpenPort(sim.ptyPath());
        ASSERT_GE(fd, 0);
        Send(fd, "QZ5 4,7,1500\r\nQZ5 0,0\r\nQZ5 4,7,99\r\n");
        const std::string echoes = "QZ5 4,7,1500\r\nQZ5 4,7,99\r\n";
        EXPECT_EQ(ReadFor(fd, echoes.size()), echoes);
        ::close(fd);
        sim.signal(SIGINT);
        EXPECT_EQ(sim.wait(), 0);
    }
    ASSERT_TRUE(fs::exists(nvram));
    Sim sim({"--no-live", "--nvram", nvram.string()});
    const int fd = OpenPort(sim.ptyPath());
    ASSERT_GE(fd, 0);
    Send(fd, "QZ5 0,1\r\n");
    EXPECT_NE(ReadUntil(fd, "QZ5 16,18,").find("QZ5 4,7,1500\r\n"), std::string::npos);
    ::close(fd);
}

// A store goes to a new file beside the memory and is renamed over it: when
// it cannot be written whole the operator is told, the old memory stays as it
// was and nothing is left beside it. Tests run as root, who may write
// anywhere, so the read-only folder is met as an ordinary user and the full
// disk is a small tmpfs.
TEST_F(SimPty, AFailedStoreSaysSoAndLeavesTheOldMemory) {
    const std::string old = "QZ5 4,7,1500\n";
    // Puts a new offset, stores it, and returns what the simulator said on
    // its error stream by the time it ended.
    const auto store = [](const fs::path& nvram, const testsupport::OrdinaryUserCopy* ordinary = nullptr) {
        Sim sim({"--no-live", "--nvram", nvram.string()}, ordinary ? ordinary->prefix() : std::vector<std::string>{},
                ordinary ? (*ordinary)[SIM_EXE].string() : std::string(SIM_EXE));
        const int fd = OpenPort(sim.ptyPath());
        if (fd < 0) return std::string("no port");
        const std::string lines = "QZ5 4,7,99\r\nQZ5 0,0\r\nQZ5 0,5\r\n";
        if (::write(fd, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()))
            return std::string("no write");
        ReadUntil(fd, "Firmware"); // the ping after the store is answered: the store is done
        ::close(fd);
        sim.closeStdin();
        if (sim.wait() != 0) return std::string("no clean end");
        return sim.errors();
    };
    const auto entries = [](const fs::path& dir) {
        return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    };

    const fs::path nvram = dir_ / "nvram.txt";
    { std::ofstream(nvram, std::ios::binary) << old; }
    fs::permissions(dir_, fs::perms(0755)); // readable by all, writable by root alone
    fs::permissions(nvram, fs::perms(0666));
    const testsupport::OrdinaryUserCopy ordinary({SIM_EXE});
    ASSERT_TRUE(ordinary.ready()) << ordinary.error();
    const std::string readOnly = store(nvram, &ordinary);
    EXPECT_NE(readOnly.find("cannot store non-volatile memory: cannot write " + nvram.string() + ": Permission denied"),
              std::string::npos)
        << readOnly;
    EXPECT_EQ(ReadFile(nvram), old);
    EXPECT_EQ(entries(dir_), 1);

    // A tmpfs of a few pages, filled to the last block.
    const fs::path disk = dir_ / "disk";
    fs::create_directory(disk);
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k"), 0)
        << "mounting a tmpfs needs root: " << std::strerror(errno);
    const fs::path onDisk = disk / "nvram.txt";
    { std::ofstream(onDisk, std::ios::binary) << old; }
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 16 && filler; ++i) filler << block << std::flush;
    }
    const std::string full = store(onDisk);
    EXPECT_NE(
        full.find("cannot store non-volatile memory: cannot write " + onDisk.string() + ": No space left on device"),
        std::string::npos)
        << full;
    EXPECT_EQ(ReadFile(onDisk), old);
    EXPECT_EQ(entries(disk), 2); // the memory and the filler, no temporary
    // Room again: the same store goes through.
    fs::remove(disk / "filler");
    EXPECT_EQ(store(onDisk), "");
    EXPECT_NE(ReadFile(onDisk).find("QZ5 4,7,99\n"), std::string::npos);
    EXPECT_EQ(::umount(disk.c_str()), 0);
}

TEST_F(SimPty, LiveValuesFlowAtTheChannelsRates) {
    Sim sim({});
    const int fd = OpenPort(sim.ptyPath());
    ASSERT_GE(fd, 0);
    Send(fd, "QZ5 1,10,50.000000\r\n");
    const std::string got = ReadFor(fd, 1 << 20, 600ms);
    std::size_t ch1 = 0;
    for (std::size_t at = got.find("QZ5 1,100,"); at != std::string::npos; at = got.find("QZ5 1,100,", at + 1)) ++ch1;
    // 50 per second over about half a second; generous bounds for a busy machine.
    EXPECT_GE(ch1, 10u) << got.substr(0, 200);
    EXPECT_LE(ch1, 40u);
    ::close(fd);
}

// The host's reading rules: CR ends a line, LF and NUL are dropped; only
// "QZ5 c,k,..." with c 1..24 and k 0..18 or 100, and the revision, count.
std::vector<std::string> LinesAHostActsOn(const std::string& bytes) {
    std::vector<std::string> acted;
    std::string line;
    for (char c : bytes) {
        if (c != '\r') {
            if (c != '\n' && c != '\0') line.push_back(c);
            continue;
        }
        int ch = 0, k = 0;
        if (!line.empty() && line[0] != '!' && std::sscanf(line.c_str(), "QZ5 %d,%d,", &ch, &k) == 2 &&
            ((ch == 0 && k == 5) || (ch >= 1 && ch <= 24 && ((k >= 0 && k <= 18) || k == 100))))
            acted.push_back(line);
        line.clear();
    }
    return acted;
}

TEST_F(SimPty, FaultSwitchesDisturbTheWireButNotWhatAHostReads) {
    std::string plain;
    {
        Sim sim({"--no-live"});
        const int fd = OpenPort(sim.ptyPath());
        ASSERT_GE(fd, 0);
        Send(fd, "QZ5 0,1\r\n");
        plain = ReadUntil(fd, "QZ5 16,18,not wired\r\n");
        ::close(fd);
    }
    const auto expected = LinesAHostActsOn(plain);
    ASSERT_EQ(expected.size(), 16u * 19u);

    Sim sim({"--no-live", "--split", "--garbage", "--pace", "--silent-after", "1", "--reject-out-of-range"});
    const int fd = OpenPort(sim.ptyPath());
    ASSERT_GE(fd, 0);
    Send(fd, "QZ5 0,1\r\n");
    const std::string noisy = ReadUntil(fd, "QZ5 16,18,not wired\r\n", 15000ms);
    EXPECT_EQ(LinesAHostActsOn(noisy), expected);
    EXPECT_GT(noisy.size(), plain.size()) << "noise lines were added";

    // Refused value: the echo shows what the device kept. Second ping: silence.
    Send(fd, "QZ5 3,4,99\r\nQZ5 0,5\r\nQZ5 0,5\r\nQZ5 3,4,12\r\n");
    const auto replies = LinesAHostActsOn(ReadUntil(fd, "QZ5 3,4,12\r\n"));
    EXPECT_EQ(replies, (std::vector<std::string>{"QZ5 3,4,8", "QZ5 0,5,QZ5 Firmware V2.10", "QZ5 3,4,12"}));
    ::close(fd);
}

TEST_F(SimPty, BadCommandLinesAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* say;
    };
    const fs::path regular = dir_ / "plain-file";
    { std::ofstream(regular) << "keep me"; }
    const Case cases[] = {
        {"unknown option", {"--frobnicate"}, 2, "usage:"},
        {"stray argument", {"extra"}, 2, "usage:"},
        {"silent-after needs a number", {"--silent-after", "many"}, 2, "usage:"},
        {"missing option value", {"--nvram"}, 2, "usage:"},
        {"link over a regular file", {"--link", regular.string()}, 1, "not a symbolic link"},
    };
    for (const auto& c : cases) {
        Sim sim(c.args);
        EXPECT_EQ(sim.wait(), c.status) << c.name;
        EXPECT_NE(sim.errors().find(c.say), std::string::npos) << c.name;
    }
    std::ifstream in(regular);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST_F(SimPty, AStaleLinkIsReplaced) {
    const fs::path link = dir_ / "com2";
    fs::create_symlink("/dev/pts/does-not-exist", link);
    Sim sim({"--no-live", "--link", link.string()});
    const std::string path = sim.ptyPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::read_symlink(link), path);
}

} // namespace
