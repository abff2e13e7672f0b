// The serial layer's pure parts: error codes, the mode string, port names.
#include "linkctl/serial.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace linkctl;
namespace fs = std::filesystem;

namespace {

TEST(ErrorCodes, MapErrnoToTheCodesTheMessagesShow) {
    struct Case {
        const char* name;
        int e;
        int code;
    };
    // Several errno values share one code, so each row stands for one way a port can fail. EXDEV
    // covers the fallback for values without a code of their own.
    const Case cases[] = {
        {"port held by another opener", EBUSY, syserr::AccessDenied},
        // Missing permission is a setup problem, not a port in use.
        {"permission denied", EACCES, syserr::PrivilegeNotHeld},
        {"operation not permitted", EPERM, syserr::PrivilegeNotHeld},
        {"no such file", ENOENT, syserr::FileNotFound},
        {"no such device", ENXIO, syserr::FileNotFound},
        {"no device", ENODEV, syserr::FileNotFound},
        {"folder missing", ENOTDIR, syserr::PathNotFound},
        {"bad descriptor", EBADF, syserr::InvalidHandle},
        {"device gone", EIO, syserr::IoDevice},
        {"time-out", ETIMEDOUT, syserr::SemTimeout},
        {"not a terminal", ENOTTY, syserr::InvalidFunction},
        {"bad argument", EINVAL, syserr::InvalidParameter},
        {"anything else", EXDEV, syserr::GenFailure},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorFromErrno(c.e), c.code) << c.name;
    // Repeats the most important difference from the table: a missing permission must not read
    // like a port that another program holds.
    EXPECT_NE(ErrorFromErrno(EACCES), syserr::AccessDenied);
}

TEST(ModeString, FillsOnlyTheFieldsItNames) {
    LineSettings s;
    s.outxCtsFlow = true; // not named by the string: kept
    ASSERT_EQ(ParseModeString("baud=115200 parity=N data=8 stop=1", s), syserr::Success);
    EXPECT_EQ(s.baudRate, 115200u);
    EXPECT_EQ(s.parity, 'N');
    EXPECT_EQ(s.dataBits, 8);
    // Stop bits are kept in tenths, so stop=1 is stored as 10 and stop=2 as 20.
    EXPECT_EQ(s.stopBits, 10);
    EXPECT_TRUE(s.outxCtsFlow);

    // The same settings are parsed into again, so named fields are overwritten. The lower-case
    // parity letter must be stored as 'E'.
    ASSERT_EQ(ParseModeString("baud=9600 parity=e data=7 stop=2", s), syserr::Success);
    EXPECT_EQ(s.parity, 'E');
    EXPECT_EQ(s.stopBits, 20);
}

TEST(ModeString, RefusesBadStringsAndKeepsTheSettings) {
    // In order: a baud rate that is no number, a zero rate, an unknown parity letter, data and
    // stop bits out of range, an unknown key, a key without "=", and a key without a value.
    const char* bad[] = {"baud=abc", "baud=0", "parity=X", "data=9", "stop=3", "speed=9600", "baud", "baud="};
    for (const char* mode : bad) {
        LineSettings s;
        const LineSettings before = s;
        // A valid field stands before each bad one. In "baud=115200 parity=X" the rate is read
        // first, yet it must not reach s when the parity is refused: a string is applied whole or
        // not at all.
        EXPECT_EQ(ParseModeString(std::string("baud=115200 ") + mode, s), syserr::InvalidParameter) << mode;
        EXPECT_EQ(s, before) << mode;
    }
}

// Keeps the user's own profile and port variables out of the tests by pointing XDG_CONFIG_HOME at
// a temporary folder. The environment belongs to the whole process, so TearDown has to put it back
// for later tests.
class PortNames : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("linkctl-names-" + std::to_string(::getpid()));
        fs::create_directories(dir / "vantor");
        if (const char* x = std::getenv("XDG_CONFIG_HOME")) savedXdg = x;
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        for (const char* v : {"VANTOR_COM1", "VANTOR_COM2", "VANTOR_COM3"}) ::unsetenv(v);
    }
    void TearDown() override {
        // An empty saved value means the variable was not set before, so it is removed again
        // rather than set to an empty string.
        if (savedXdg.empty()) ::unsetenv("XDG_CONFIG_HOME");
        else ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
        for (const char* v : {"VANTOR_COM1", "VANTOR_COM2", "VANTOR_COM3"}) ::unsetenv(v);
        fs::remove_all(dir);
    }
    // Replaces the whole profile. The temporary stream is closed at the end of the statement, so
    // the text is on disk before the next lookup.
    void profile(const std::string& text) { std::ofstream(dir / "vantor" / "QZ5Parser.ini") << text; }
    fs::path dir;
    std::string savedXdg;
};

TEST_F(PortNames, ResolveThroughEnvironmentProfileAndDefault) {
    // COM2 appears in two sections, with a wrong path in the first, and has spaces around its "=".
    profile("; adapters\n[Other]\nCOM2=/dev/wrong\n[Serial Ports]\nCOM2 = /dev/ttyUSB0\ncom3=\"/dev/ttyACM0\"\n");
    ::setenv("VANTOR_COM2", "/dev/pts/9", 1);

    EXPECT_EQ(ModuleProfilePath(), dir / "vantor" / "QZ5Parser.ini");
    EXPECT_EQ(ResolvePortName("COM2"), "/dev/pts/9"); // environment first
    ::unsetenv("VANTOR_COM2");
    // The same name gives a new answer once the variable is gone, so a result must not be kept
    // between calls.
    EXPECT_EQ(ResolvePortName("COM2"), "/dev/ttyUSB0"); // then the profile, not another section
    EXPECT_EQ(ResolvePortName("COM3"), "/dev/ttyACM0"); // key case and quotes as profiles allow
    EXPECT_EQ(ResolvePortName("COM1"), "/dev/ttyS0");   // then the platform's own ports
    // The default device number is one less than the port number: COM1 gives ttyS0 and COM12 gives
    // ttyS11.
    EXPECT_EQ(ResolvePortName("COM12"), "/dev/ttyS11");
}

TEST_F(PortNames, ReadTheSectionAsQSettingsSpellsIt) {
    // QSettings writes the space in a section name as %20. This spelling must work as well as the
    // plain one used above.
    profile("[Serial%20Ports]\nCOM1=/dev/ttyUSB1\n");
    EXPECT_EQ(ResolvePortName("COM1"), "/dev/ttyUSB1");
}

TEST_F(PortNames, NumbersWithoutAPortResolveToNothing) {
    // Port numbers start at 1, so COM0 has no device. An empty result is how the function says
    // that there is no port.
    for (const char* name : {"COM0", "COM-1", "COMx", "COM", "LPT1", ""}) EXPECT_EQ(ResolvePortName(name), "") << name;
}

TEST(SerialPortWithoutHandle, EveryStepAnswersInvalidHandle) {
    SerialPort port(&PosixSerialBackend());
    LineSettings s;
    // Starts at 1 so that the check for 0 below proves that a failed read still sets the count.
    std::size_t got = 1;
    std::uint8_t buf[4];
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.write("QZ5 0,5\r\n"), syserr::InvalidHandle);
    EXPECT_EQ(port.read(buf, got), syserr::InvalidHandle);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(port.setQueueSizes(1, 1), syserr::InvalidHandle);
    EXPECT_EQ(port.buildLineSettings("baud=1", s), syserr::InvalidHandle);
    EXPECT_EQ(port.applyLineSettings(s), syserr::InvalidHandle);
    EXPECT_EQ(port.applyTimeouts({}), syserr::InvalidHandle);
    EXPECT_EQ(port.close(), syserr::Success); // nothing held, nothing to fail
}

} // namespace
