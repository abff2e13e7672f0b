// Shared state, rate/period conversion, the configuration file, start-up
// parsing and the echo comparisons: everything below the windows.
#include "configcore/configstate.h"
#include "configcore/device.h"
#include "configcore/echocheck.h"
#include "configcore/parserctl.h"
#include "configcore/profile.h"
#include "configcore/startup.h"
#include "fakeparser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vcfg {
namespace {

TEST(RateToPeriod, ConvertsAsTheDeviceReports) {
    struct Row {
        // Printed when a row fails, since all rows run in the same test.
        const char* name;
        float rate;
        std::int32_t period;
    };
    // The period is 1000 / rate, rounded to the nearest whole number and at a tie to the even one:
    // 1000 / 80 = 12.5 gives 12. The values -1 and 0 pass unchanged, not a number gives 0, and
    // 1000 / 1e-30 is held at the largest 32-bit number instead of overflowing.
    const Row rows[] = {
        {"minus one stays", -1.0f, -1},
        {"zero stays", 0.0f, 0},
        {"400 per second is 2.5 ms, half to even", 400.0f, 2},
        {"10 per second", 10.0f, 100},
        {"80 per second is 12.5 ms, half to even", 80.0f, 12},
        {"2000 per second is 0.5 ms, half to even", 2000.0f, 0},
        {"3 per second rounds down", 3.0f, 333},
        {"0.25 per second", 0.25f, 4000},
        {"negative rate", -400.0f, -2},
        {"tiny rate clamps", 1e-30f, std::numeric_limits<std::int32_t>::max()},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Row& r : rows) EXPECT_EQ(RateToPeriod(r.rate), r.period) << r.name;
}

TEST(PeriodToRate, ConvertsBackForSending) {
    struct Row {
        const char* name;
        std::int32_t period;
        float rate;
        // The period that stands for what was really sent, which differs from the one entered for
        // negatives other than -1.
        std::int32_t staged;
    };
    // clang-format off
    const Row rows[] = {
        {"most negative", -32768, 0.0f,   0},
        {"negative",      -5,     0.0f,   0}, // once sent as 0 but exported as -200
        {"minus one",     -1,     -1.0f, -1},
        {"zero",          0,      0.0f,   0},
        {"one",           1,      1000.0f, 1},
        {"two",           2,      500.0f,  2},
        {"hundred",       100,    10.0f,   100},
        {"four seconds",  4000,   0.25f,   4000},
        {"most positive", 32767,  static_cast<float>(1000.0 / 32767), 32767},
    };
    // clang-format on
    for (const Row& r : rows) {
        // Compared without a tolerance: the expected value of 32767 is computed in double and then
        // narrowed to float, and the function must arrive at the same float.
        EXPECT_EQ(PeriodToRate(r.period), r.rate) << r.name;
        // A period of -5 goes out as rate 0, so it has to be staged as 0 too; otherwise the echo
        // would seem to disagree with what was sent.
        EXPECT_EQ(SentPeriod(r.period), r.staged) << r.name;
        // What is sent reads back as the period staged.
        EXPECT_EQ(RateToPeriod(PeriodToRate(r.period)), r.staged) << r.name;
    }
}

// Each test starts with an empty folder, so no key written by one test is seen by another.
class ProfileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The folder "sub" does not exist at first, so a test that writes without making it also
    // checks that WriteString creates it.
    QString file() const { return dir.filePath("sub/VantorConfig.ini"); }
    QString text() const {
        QFile f(file());
        // A file that cannot be opened reads as an empty text, so a comparison with the expected
        // content fails instead of stopping the test.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(ProfileTest, WritesValueExactlyAndReadsItBackTrimmed) {
    ASSERT_TRUE(profile::WriteString(file(), "Communications", "COM Port", " 3"));
    // The key keeps its blank and the value its leading blank, as other
    // readers of the file expect.
    EXPECT_EQ(text(), "[Communications]\nCOM Port= 3\n");
    // The leading blank is in the file, as the text above shows, and only the reader takes it off.
    EXPECT_EQ(profile::ReadString(file(), "Communications", "COM Port"), "3");
    EXPECT_EQ(profile::ReadString(file(), "communications", "com port"), "3") << "names are case-blind";
}

TEST_F(ProfileTest, ReplacesTheKeyAndKeepsEverythingElse) {
    // QFile creates a file but not its folder, so the folder is made here before the file is
    // written by hand.
    QDir().mkpath(dir.filePath("sub"));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The same key stands in another section first, and the wanted section is spelt in lower case:
    // a search by key alone, or one that minds case, would change the wrong place.
    f.write("; kept\n[Other]\nCOM Port=9\n\n[communications]\nCOM Port = 2\nBaud=115200\n");
    // Closing flushes the text to disk; WriteString opens the file on its own and would otherwise
    // not find it.
    f.close();
    ASSERT_TRUE(profile::WriteString(file(), "Communications", "COM Port", " 4"));
    // Just one line differs, and on it the blank before the equals sign goes too. The comment, the
    // blank line, the section's spelling and its other key stay.
    EXPECT_EQ(text(), "; kept\n[Other]\nCOM Port=9\n\n[communications]\nCOM Port= 4\nBaud=115200\n");
    // A key the section lacks is added to it; the check reads it back and leaves open on which
    // line it lands.
    ASSERT_TRUE(profile::WriteString(file(), "Communications", "Parity", "N"));
    EXPECT_EQ(profile::ReadString(file(), "Communications", "Parity"), "N");
    EXPECT_EQ(profile::ReadString(file(), "Other", "COM Port"), "9");
}

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(profile::ReadString(file(), "Communications", "COM Port", "dflt"), "dflt");
    // Makes the file with a different section, so the next two reads miss first the section and
    // then only the key.
    ASSERT_TRUE(profile::WriteString(file(), "Other", "X", "1"));
    EXPECT_EQ(profile::ReadString(file(), "Communications", "COM Port", "dflt"), "dflt");
    EXPECT_EQ(profile::ReadString(file(), "Other", "Y", "dflt"), "dflt");
}

TEST_F(ProfileTest, LongValueIsCutToTheBuffer) {
    ASSERT_TRUE(profile::WriteString(file(), "Communications", "COM Port", QString(80, '7')));
    // Of the 80 digits, 49 come back. The write itself succeeded, so a value too long is shortened
    // and not reported as a failure.
    EXPECT_EQ(profile::ReadString(file(), "Communications", "COM Port").size(), 49);
}

TEST_F(ProfileTest, UnwritablePlaceFails) {
    // A plain file where the folder should be.
    QFile blocker(dir.filePath("sub"));
    // With a plain file named "sub", the folder cannot be created, and the write has to return
    // false.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(profile::WriteString(file(), "Communications", "COM Port", " 1"));
}

TEST(Startup, StoredPortValues) {
    struct Row {
        const char* name;
        QString stored;
        std::optional<int> port;
    };
    // The whole text must be a number, apart from blanks: "3x" gives nothing rather than 3. Zero
    // and -2 are handed on as they are, so a result is a number but not yet a usable port, and no
    // result is distinct from port 0.
    const Row rows[] = {
        {"leading blank", " 3", 3},
        {"bare digit", "3", 3},
        {"zero", "0", 0},
        {"negative", "-2", -2},
        {"decimal rounds half to even", "2.5", 2},
        {"empty", "", std::nullopt},
        {"letters", "COM3", std::nullopt},
        {"digits then letters", "3x", std::nullopt},
        {"too large for a port number", "99999", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(startup::ParseStoredPort(r.stored), r.port) << r.name;
    // Written with the leading blank that the first row reads, so a stored port comes back as the
    // same number.
    EXPECT_EQ(startup::StoredPortText(3), " 3");
    EXPECT_EQ(startup::StoredPortText(0), " 0");
}

// The locale is passed in, so the result does not depend on the settings of the machine running
// the test.
TEST(Startup, DecimalSeparatorTest) {
    EXPECT_TRUE(startup::DecimalSeparatorIsDot(QLocale(QLocale::English, QLocale::UnitedStates)));
    EXPECT_TRUE(startup::DecimalSeparatorIsDot(QLocale::c()));
    EXPECT_FALSE(startup::DecimalSeparatorIsDot(QLocale(QLocale::German, QLocale::Germany)));
    EXPECT_FALSE(startup::DecimalSeparatorIsDot(QLocale(QLocale::French, QLocale::France)));
}

// Walks the sources from the weakest to the strongest: the built-in default, then the profile,
// then the environment. Each step adds a source while the weaker ones remain.
TEST(Startup, PortResolutionOrder) {
    QTemporaryDir dir;
    // Kept to be put back at the end, because the environment is shared by all tests of the
    // process.
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    // Moves the control's profile into the temporary folder, so the test neither reads nor changes
    // the one of the user running it.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    // Variables set outside the test would win over the other sources and hide them.
    qunsetenv("VANTOR_COM2");
    qunsetenv("VANTOR_COM3");

    // Without any setting, port 3 becomes ttyS2: ports count from 1, the device nodes from 0.
    EXPECT_EQ(startup::ResolvePort(3).path, "/dev/ttyS2");
    EXPECT_EQ(startup::ResolvePort(3).origin, "default");

    ASSERT_TRUE(profile::WriteString(profile::ControlProfileFile(), "Serial Ports", "COM3", dir.filePath("node")));
    startup::PortTarget t = startup::ResolvePort(3);
    EXPECT_EQ(t.path, dir.filePath("node"));
    EXPECT_EQ(t.origin, "QZ5Parser.ini");
    // A path that does not exist is still returned, with its origin, so a message can say which
    // node is missing and where it was named.
    EXPECT_FALSE(t.exists);
    QFile node(dir.filePath("node"));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    // Resolved anew, the same path now exists: the answer follows the file system at the time of
    // the call.
    EXPECT_TRUE(startup::ResolvePort(3).exists);

    // The environment wins over the module profile.
    qputenv("VANTOR_COM3", "/dev/null");
    // The profile still names the node here, so this result can only come from the variable.
    t = startup::ResolvePort(3);
    EXPECT_EQ(t.path, "/dev/null");
    EXPECT_EQ(t.origin, "VANTOR_COM3");
    EXPECT_TRUE(t.exists);
    qunsetenv("VANTOR_COM3");

    // qgetenv gives a null array for a variable that was not set and an empty one for a variable
    // set to nothing; only the first case may unset it.
    if (savedXdg.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", savedXdg);
}

TEST(EchoCheck, MessageAndFilterTexts) {
    EXPECT_TRUE(echo::TextsMatch("7e0 01 0c", "7E0 01 0C")) << "case-blind";
    EXPECT_TRUE(echo::TextsMatch("  abc ", "abc")) << "trimmed";
    EXPECT_FALSE(echo::TextsMatch("abc", "abd"));
    EXPECT_FALSE(echo::TextsMatch("a b", "ab")) << "inner blanks count";
}

TEST(EchoCheck, ScalesInBothDecimalSeparatorLocales) {
    struct Row {
        const char* name;
        QString sent;
        QString received;
        // True for a locale that writes a decimal point, false for one that writes a comma.
        bool dot;
        bool equal;
        QString sentAfter;
        QString shown;
    };
    // With a dot, numbers are compared as numbers, so 1.50 equals 1.5. With a comma, the first
    // comma of each text becomes a point and the texts are then compared, so "1,5" matches "1.5"
    // but "1.50" does not.
    const Row rows[] = {
        {"dot: 1.50 sent, 1.5 kept", "1.50", "1.5", true, true, "1.50", "1.5"},
        {"dot: blanks around", " 2.25 ", "2.25", true, true, " 2.25 ", "2.25"},
        {"dot: different number", "1.5", "1.25", true, false, "1.5", "1.25"},
        {"dot: texts that are no number compare as texts", "abc", "abc", true, true, "abc", "abc"},
        {"dot: no number against a number", "abc", "1.5", true, false, "abc", "1.5"},
        {"comma: 1,5 sent, 1.5 kept", "1,5", "1.5", false, true, "1.5", "1.5"},
        {"comma: 1.50 sent, 1.5 kept is reported", "1.50", "1.5", false, false, "1.50", "1.5"},
        {"comma: received comma replaced for the box", "2,5", "2,75", false, false, "2.5", "2.75"},
        {"comma: only the first comma", "1,5,0", "1,5,0", false, true, "1.5,0", "1.5,0"},
    };
    for (const Row& r : rows) {
        // A copy, because CompareScale changes its first argument in place and the rows are
        // constant.
        QString sent = r.sent;
        const echo::ScaleCheck c = echo::CompareScale(sent, r.received, r.dot);
        EXPECT_EQ(c.equal, r.equal) << r.name;
        EXPECT_EQ(sent, r.sentAfter) << r.name << ": the staging record keeps the replacement";
        EXPECT_EQ(c.shownReceived, r.shown) << r.name;
    }
}

TEST(EchoCheck, RateInTheUsersNumberFormat) {
    // The default locale belongs to the whole process, which is why the last line of the test sets
    // it back to the system's.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(echo::FormatRate(10.0f), "10");
    EXPECT_EQ(echo::FormatRate(2.5f), "2.5");
    // Seven digits come out in full, with neither group separators nor an exponent.
    EXPECT_EQ(echo::FormatRate(1234567.0f), "1234567");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(echo::FormatRate(0.25f), "0,25");
    QLocale::setDefault(QLocale::system());
}

TEST(ParserHelpers, CallTheLiveControlByNumber) {
    Device device;
    EXPECT_EQ(device.control(), nullptr) << "a device starts without a control";
    // Without a control the helpers return false, so callers need no check of their own before a
    // call.
    EXPECT_FALSE(qz5::Call(device, qz5::disp::PingIt)) << "no control: nothing to call";
    EXPECT_FALSE(qz5::PutLong(device, qz5::disp::SourceChannel, 1, 0));

    test::FakeParser* fake = nullptr;
    // The fake's address is handed out through the argument, while the handle is held until the
    // test ends.
    auto handle = test::MakeFakeHandle(&fake);
    device.setControl(fake);
    EXPECT_TRUE(qz5::PutLong(device, qz5::disp::Timeout, 4, 250));
    EXPECT_TRUE(qz5::PutText(device, qz5::disp::mName, 2, "Oil"));
    EXPECT_TRUE(qz5::PutRate(device, 16, 20.0f));
    // An ASSERT, since the next lines index the first three calls.
    ASSERT_EQ(fake->calls.size(), 3u);
    // Timeout and UpdateRate take a 16-bit index.
    EXPECT_EQ(fake->calls[0].args[0].type(), host::VarType::I2);
    // The first argument is the output number. Most of the difference between the helpers is its
    // type: a 32-bit index for the name, 16-bit ones for the two others.
    EXPECT_EQ(fake->calls[1].args[0].type(), host::VarType::I4);
    EXPECT_EQ(fake->calls[2].args[0].type(), host::VarType::I2);
    EXPECT_EQ(qz5::GetText(device, qz5::disp::mName, 2), QString("Oil"));
    EXPECT_EQ(qz5::GetLong(device, qz5::disp::Timeout, 4), 250);
    EXPECT_EQ(qz5::GetRate(device, 16), 20.0f);
    EXPECT_TRUE(qz5::PutByName(device, "OutputScale", 5, host::Variant(u"1.5")));
    // Written as OutputScale and read as outputscale: members are found by name without regard to
    // case.
    EXPECT_EQ(qz5::GetByName(device, "outputscale", 5), host::Variant(u"1.5"));
    // An unknown name gives false, like a missing control, and is no crash.
    EXPECT_FALSE(qz5::PutByName(device, "NoSuchMember", 5, host::Variant(std::int32_t{1})));
}

} // namespace
} // namespace vcfg
