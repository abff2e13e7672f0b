// The device model: echoes, full report, non-volatile memory, refusals,
// silence, live values.
#include "sim/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace vantor::sim;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Only names the file. Nothing is read until the test calls powerUp(), and nothing is written
// until a "QZ5 0,0" line asks for a store.
DeviceOptions WithFile(const fs::path& file) {
    DeviceOptions o;
    o.nvramFile = file;
    return o;
}
// All other options keep their defaults, so a device built with these differs from a plain Device
// in refusal alone. The refusal test relies on that when it compares the two side by side.
DeviceOptions Refusing() {
    DeviceOptions o;
    o.rejectOutOfRange = true;
    return o;
}
// Setting n to 0 is not the same as leaving silentAfter unset: 0 silences the very first ping,
// unset puts no limit on them.
DeviceOptions SilentAfter(unsigned n, std::string firmware = kDefaultFirmware) {
    DeviceOptions o;
    o.silentAfter = n;
    o.firmware = std::move(firmware);
    return o;
}

// Binary mode keeps CR and LF bytes as they are on disk, which the malformed-file cases need for
// their byte-for-byte comparison. A file that cannot be opened reads as an empty string, so check
// existence separately where that matters.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A fresh temporary folder per test, removed afterwards.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() replaces the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vantor-sim-test-XXXXXX";
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with an empty
        // dir_.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST(DeviceEcho, EveryCodeEchoesTheKeptValueInItsForm) {
    struct Case {
        const char* name;
        std::string put;
        std::string echo;
    };
    // Code 10 is kept as a float and reported with six decimals, so 2.5 comes back as 2.500000.
    // Codes 6 and 8 are texts and come back as typed, 1.50 included. The value starts after the
    // second comma and runs to the end, so "a,b" is one name and "QZ5 3,18,," carries a single
    // comma as its text.
    const Case cases[] = {
        {"0 source channel", "QZ5 3,0,2", "QZ5 3,0,2\r\n"},
        {"1 message", "QZ5 3,1,7df 02 01 0c", "QZ5 3,1,7df 02 01 0c\r\n"},
        {"2 filter", "QZ5 3,2,7E8 03 41 0C", "QZ5 3,2,7E8 03 41 0C\r\n"},
        {"3 index", "QZ5 3,3,16", "QZ5 3,3,16\r\n"},
        {"4 length", "QZ5 3,4,16", "QZ5 3,4,16\r\n"},
        {"5 storage type", "QZ5 3,5,2", "QZ5 3,5,2\r\n"},
        {"6 output scale, text as sent", "QZ5 3,6,1.50", "QZ5 3,6,1.50\r\n"},
        {"7 negative offset", "QZ5 3,7,-2500", "QZ5 3,7,-2500\r\n"},
        {"8 display scale", "QZ5 3,8,0.25", "QZ5 3,8,0.25\r\n"},
        {"9 display offset zero", "QZ5 16,9,0", "QZ5 16,9,0\r\n"},
        {"10 rate, six decimals", "QZ5 3,10,20.000000", "QZ5 3,10,20.000000\r\n"},
        {"10 rate written short", "QZ5 3,10,2.5", "QZ5 3,10,2.500000\r\n"},
        {"11 name with comma", "QZ5 2,11,a,b", "QZ5 2,11,a,b\r\n"},
        {"11 name with leading blank", "QZ5 3,11, Left", "QZ5 3,11, Left\r\n"},
        {"12 options", "QZ5 3,12,3", "QZ5 3,12,3\r\n"},
        {"13 output type", "QZ5 3,13,4", "QZ5 3,13,4\r\n"},
        {"14 output mode", "QZ5 3,14,1", "QZ5 3,14,1\r\n"},
        {"15 aux value", "QZ5 3,15,-7", "QZ5 3,15,-7\r\n"},
        {"16 default value", "QZ5 3,16,2500000", "QZ5 3,16,2500000\r\n"},
        {"17 timeout", "QZ5 3,17,500", "QZ5 3,17,500\r\n"},
        {"18 comments, single comma", "QZ5 3,18,,", "QZ5 3,18,,\r\n"},
        {"18 comments, empty", "QZ5 3,18,", "QZ5 3,18,\r\n"},
        {"blanks around the number", "QZ5 3,4, 12 ", "QZ5 3,4,12\r\n"},
    };
    for (const auto& c : cases) {
        // A new device for each case, so no echo can depend on an earlier put.
        Device d;
        // Comparing the whole vector also checks that the put is answered by exactly one line.
        EXPECT_EQ(d.handleLine(c.put), Lines{c.echo}) << c.name;
    }
}

// The device here has default options, so these refusals come from reading the value, not from
// rejectOutOfRange. A refused put is still answered: the host learns from the echo that its value
// was not taken.
TEST(DeviceEcho, AnUnreadableValueIsRefusedAndTheKeptValueEchoed) {
    Device d;
    // Output 3 sits at index 2. The kept values are read from the device first, so the test does
    // not depend on particular factory numbers.
    const std::string lengthBefore = FormatValue(d.settings()[2].fields[kLength]);
    const std::string rateBefore = FormatValue(d.settings()[2].fields[kUpdateRate]);
    EXPECT_EQ(d.handleLine("QZ5 3,4,abc"), Lines{"QZ5 3,4," + lengthBefore + "\r\n"});
    // An empty value is unreadable for an integer code, while a text code accepts it, as the empty
    // comment in the echo table shows.
    EXPECT_EQ(d.handleLine("QZ5 3,4,"), Lines{"QZ5 3,4," + lengthBefore + "\r\n"});
    EXPECT_EQ(d.handleLine("QZ5 3,10,fast"), Lines{"QZ5 3,10," + rateBefore + "\r\n"});
    // "inf" is a form common float parsers accept, but ReadReal() takes finite values only.
    EXPECT_EQ(d.handleLine("QZ5 3,10,inf"), Lines{"QZ5 3,10," + rateBefore + "\r\n"});
    // A text with a line end in it is no text the device can report back.
    const std::string nameBefore = FormatValue(d.settings()[2].fields[kName]);
    // handleLine() is called directly, so the CR reaches it inside the value. From the byte stream
    // this could not happen, because LineAssembler ends the line at CR or LF.
    EXPECT_EQ(d.handleLine("QZ5 3,11,a\rb"), Lines{"QZ5 3,11," + nameBefore + "\r\n"});
    EXPECT_EQ(d.handleLine("QZ5 3,11,a\nb"), Lines{"QZ5 3,11," + nameBefore + "\r\n"});
}

TEST(DeviceEcho, LinesNamingNoSettingAreNotAnswered) {
    // Each line breaks one rule: channels 17 and -1 lie outside 1..16, channel 0 has no command 4,
    // code 19 is one past the last setting, and 100 is the live value, which is reported but
    // cannot be put. The rest lack a value, the exact prefix or the commas.
    const char* lines[] = {
        "QZ5 17,4,8", "QZ5 0,4,8", "QZ5 -1,4,8", "QZ5 3,19,8", "QZ5 3,100,8",
        "QZ5 3,4",    "qz5 3,4,8", "",           "!QZ5 3,4,8", "QZ5 3 4 8",
    };
    for (const char* l : lines) {
        Device d;
        EXPECT_TRUE(d.handleLine(l).empty()) << l;
        // Comparing the serialized form covers all the settings at once, so a line that changed
        // some other output would show up too.
        EXPECT_EQ(SerializeSettings(d.settings()), SerializeSettings(InitialSettings())) << l;
    }
}

TEST(DeviceReport, FullReportGivesEverySettingOfEveryOutputInOrder) {
    Device d;
    // These puts are never stored, so finding them in the report below shows that it gives the
    // current settings, not those in non-volatile memory.
    d.handleLine("QZ5 5,11,Boost");
    d.handleLine("QZ5 5,10,0.5");
    const Lines report = d.handleLine("QZ5 0,1");
    // 16 outputs times 19 settings make 304 lines. This is an ASSERT because the loop and the
    // fixed indices below would read past a shorter report.
    ASSERT_EQ(report.size(), static_cast<std::size_t>(kChannelCount * kSettingCount));
    std::size_t i = 0;
    for (int c = 1; c <= kChannelCount; ++c)
        for (int k = 0; k < kSettingCount; ++k, ++i) {
            // A report line has the same shape as a put, so the host-side parser can read it back
            // once the two bytes of CR LF are cut off.
            const Command cmd = ParseCommand(report[i].substr(0, report[i].size() - 2));
            ASSERT_EQ(cmd.kind, CommandKind::Put) << report[i];
            EXPECT_EQ(cmd.channel, c) << report[i];
            EXPECT_EQ(cmd.code, k) << report[i];
            EXPECT_EQ(report[i].substr(report[i].size() - 2), "\r\n");
        }
    // Four outputs of 19 lines come before output 5, so its name is at 4 * 19 + 11 = 87 and its
    // rate at 86.
    EXPECT_EQ(report[4 * kSettingCount + kName], "QZ5 5,11,Boost\r\n");
    EXPECT_EQ(report[4 * kSettingCount + kUpdateRate], "QZ5 5,10,0.500000\r\n");
    EXPECT_EQ(report[0], "QZ5 1,0,1\r\n");
}

// A line lost on the way: left out of the full reports it is meant for,
// while the echo of a put of the same setting still comes.
TEST(DeviceReport, ADroppedReportLineIsLeftOutOfTheReportsItIsMeantFor) {
    DeviceOptions o;
    // The fields are channel, code and number of reports. The 0 in the first entry means every
    // report, the 1 in the second means the first report alone.
    o.dropReports = {{5, 6, 0}, {16, 18, 1}};
    Device d(o);
    // An undisturbed device gives the complete report to compare with. This works because d has
    // taken no puts before its two reports.
    const Lines all = Device().fullReport();
    // Prefixes passed in must end with the comma after the code. Without it, a prefix for code 1
    // would also remove codes 10 to 18.
    auto without = [&](std::set<std::string> lost) {
        Lines l;
        std::copy_if(all.begin(), all.end(), std::back_inserter(l), [&](const std::string& x) {
            return std::none_of(lost.begin(), lost.end(), [&](const std::string& p) { return x.starts_with(p); });
        });
        return l;
    };
    EXPECT_EQ(d.handleLine("QZ5 0,1"), without({"QZ5 5,6,", "QZ5 16,18,"}));
    EXPECT_EQ(d.handleLine("QZ5 0,1"), without({"QZ5 5,6,"})); // 16,18 only from the first
    EXPECT_EQ(d.handleLine("QZ5 5,6,0.5"), Lines{"QZ5 5,6,0.5\r\n"});
}

// A device that hangs in the middle of a write: the puts it took are kept
// and echoed, nothing after them is acted on or answered.
TEST(DeviceHang, AfterItsPutsNothingIsAnswered) {
    DeviceOptions o;
    o.hangAfterPuts = 2;
    Device d(o);
    // A ping does not use up the allowance of two puts: both puts after it are still taken.
    EXPECT_EQ(d.handleLine("QZ5 0,5"), Lines{"QZ5 0,5,QZ5 Firmware V2.10\r\n"});
    EXPECT_EQ(d.handleLine("QZ5 3,7,25"), Lines{"QZ5 3,7,25\r\n"});
    EXPECT_EQ(d.handleLine("QZ5 3,17,300"), Lines{"QZ5 3,17,300\r\n"});
    // The third put is neither echoed nor kept; the display offset check below compares it with a
    // factory-fresh device.
    EXPECT_TRUE(d.handleLine("QZ5 3,9,4").empty());
    EXPECT_TRUE(d.handleLine("QZ5 0,5").empty());
    EXPECT_TRUE(d.handleLine("QZ5 0,1").empty());
    EXPECT_EQ(d.settings()[2].integer(kDisplayOffset), Device().settings()[2].integer(kDisplayOffset));
    EXPECT_EQ(d.settings()[2].integer(kTimeout), 300);
}

TEST(DeviceReport, FactorySettingsArePlausible) {
    const Settings s = InitialSettings();
    std::set<int> types;
    for (int c = 1; c <= kChannelCount; ++c) {
        const Channel& ch = s[c - 1];
        types.insert(ch.integer(kOutputType));
        EXPECT_FALSE(ch.text(kName).empty()) << c;
        EXPECT_FALSE(ch.text(kComments).empty()) << c;
        // Scales travel with "." whatever the host's locale.
        EXPECT_TRUE(ReadReal(ch.text(kOutputScale))) << c;
        // ReadReal() returns an optional, so this checks that the text reads as a number, not that
        // the number is nonzero.
        EXPECT_TRUE(ReadReal(ch.text(kDisplayScale))) << c;
        // The factory must survive its own refusal rules.
        for (int k = 0; k < kSettingCount; ++k) EXPECT_TRUE(IsPlausible(k, ch.fields[k])) << c << "," << k;
    }
    for (int t : {2, 4, 8}) EXPECT_TRUE(types.count(t)) << "output type " << t;
}

TEST(DeviceRefusal, OutOfRangeValuesAreKeptOnlyWhenRefusalIsOff) {
    struct Case {
        const char* name;
        std::string put;
        int code;
        bool plausible;
    };
    // The cases sit on both sides of the limits: length 32 passes and 33 does not, and -10000000
    // microvolts passes while 10000001 does not. In "QZ5 3,6,1,5" the value is the text "1,5",
    // which can be kept as text but is not a number.
    const Case cases[] = {
        {"length zero", "QZ5 3,4,0", kLength, false},
        {"length 32", "QZ5 3,4,32", kLength, true},
        {"length 33", "QZ5 3,4,33", kLength, false},
        {"offset beyond 10 V", "QZ5 3,7,10000001", kOutputOffset, false},
        {"offset -10 V", "QZ5 3,7,-10000000", kOutputOffset, true},
        {"negative rate", "QZ5 3,10,-1.000000", kUpdateRate, false},
        {"rate 100", "QZ5 3,10,100.000000", kUpdateRate, true},
        {"rate above 100", "QZ5 3,10,250.000000", kUpdateRate, false},
        {"scale that is no number", "QZ5 3,6,1,5", kOutputScale, false},
        {"scale with point", "QZ5 3,6,1.5", kOutputScale, true},
        {"name too long", "QZ5 3,11," + std::string(33, 'n'), kName, false},
        {"output type 16", "QZ5 3,13,16", kOutputType, false},
        {"timeout negative", "QZ5 3,17,-5", kTimeout, false},
    };
    for (const auto& c : cases) {
        Device strict(Refusing());
        Device lenient;
        // This must be a copy, since the put may overwrite the field. A new plausible case needs a
        // value other than the factory one of output 3, or the check for a change fails.
        const Value before = strict.settings()[2].fields[c.code];
        const Lines strictEcho = strict.handleLine(c.put);
        const Lines lenientEcho = lenient.handleLine(c.put);
        ASSERT_EQ(strictEcho.size(), 1u) << c.name;
        if (c.plausible) {
            EXPECT_EQ(strictEcho, lenientEcho) << c.name;
            EXPECT_NE(strict.settings()[2].fields[c.code], before) << c.name;
        } else {
            // Built with ReportLine() from the old value, so the refusal has to echo what was kept
            // and not what was sent.
            EXPECT_EQ(strictEcho[0], ReportLine(3, c.code, before)) << c.name;
            EXPECT_EQ(strict.settings()[2].fields[c.code], before) << c.name;
            // The lenient device takes the same value, which proves that it was readable and that
            // the range rule alone refused it.
            EXPECT_NE(lenient.settings()[2].fields[c.code], before) << c.name;
        }
    }
}

TEST(DevicePing, AnswersWithTheRevisionUntilSilenced) {
    Device d(SilentAfter(2, "Rev 3"));
    EXPECT_EQ(d.handleLine("QZ5 0,5"), Lines{"QZ5 0,5,Rev 3\r\n"});
    EXPECT_EQ(d.handleLine("QZ5 0,5"), Lines{"QZ5 0,5,Rev 3\r\n"});
    EXPECT_TRUE(d.handleLine("QZ5 0,5").empty());
    EXPECT_TRUE(d.handleLine("QZ5 0,5").empty());
    // Silence is for pings only; the device still takes settings.
    EXPECT_EQ(d.handleLine("QZ5 1,4,8"), Lines{"QZ5 1,4,8\r\n"});

    // With a count of 0 even the first ping goes unanswered, while the plain device below, with no
    // count set, keeps answering.
    Device mute(SilentAfter(0));
    EXPECT_TRUE(mute.handleLine("QZ5 0,5").empty());
    Device plain;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(plain.handleLine("QZ5 0,5"), Lines{"QZ5 0,5,QZ5 Firmware V2.10\r\n"});
}

using DeviceMemory = TempDir;

TEST_F(DeviceMemory, SaveKeepsAndResetRestoresThroughTheFile) {
    const fs::path file = dir_ / "nvram.txt";
    {
        Device d(WithFile(file));
        // A missing file is not an error: the device starts from the factory settings. A null
        // error pointer is accepted.
        ASSERT_TRUE(d.powerUp(nullptr));
        EXPECT_FALSE(fs::exists(file)) << "created on the first store, not before";
        d.handleLine("QZ5 2,11, Oil, hot");
        d.handleLine("QZ5 2,10,0.5");
        // A store sends no answer, so success has to be seen in the file and in the absence of
        // warnings.
        EXPECT_TRUE(d.handleLine("QZ5 0,0").empty());
        ASSERT_TRUE(fs::exists(file));
        // Lines in the file end in LF alone, unlike report lines, and the blank before "Oil" is
        // part of the name.
        EXPECT_NE(ReadFile(file).find("QZ5 2,11, Oil, hot\n"), std::string::npos);
        d.handleLine("QZ5 2,11,Changed");
        d.handleLine("QZ5 2,7,-5");
        EXPECT_TRUE(d.handleLine("reset").empty());
        EXPECT_EQ(d.settings()[1].text(kName), " Oil, hot");
        // The offset of -5 was put after the store, so reset drops it and brings back the stored
        // value, which was still the factory one.
        EXPECT_EQ(d.settings()[1].integer(kOutputOffset), InitialSettings()[1].integer(kOutputOffset));
        EXPECT_TRUE(d.takeWarnings().empty());
    }
    // Power cycle: the device starts from what it stored.
    Device again(WithFile(file));
    ASSERT_TRUE(again.powerUp(nullptr));
    EXPECT_EQ(again.settings()[1].text(kName), " Oil, hot");
    // 0.5 is exact in binary, so comparing floats for equality holds after the trip through text.
    EXPECT_EQ(again.settings()[1].real(kUpdateRate), 0.5f);
    const Lines report = again.handleLine("QZ5 0,1");
    EXPECT_NE(std::find(report.begin(), report.end(), "QZ5 2,11, Oil, hot\r\n"), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), "QZ5 2,10,0.500000\r\n"), report.end());
}

TEST_F(DeviceMemory, WithoutAFileResetGoesBackToTheLastStoreInMemory) {
    Device d;
    // Nothing has been stored yet, so the first reset goes back to the factory length. After the
    // store of 12, the second reset must undo the 3 and return to 12.
    d.handleLine("QZ5 1,4,12");
    d.handleLine("reset");
    EXPECT_EQ(d.settings()[0].integer(kLength), InitialSettings()[0].integer(kLength));
    d.handleLine("QZ5 1,4,12");
    d.handleLine("QZ5 0,0");
    d.handleLine("QZ5 1,4,3");
    d.handleLine("reset");
    EXPECT_EQ(d.settings()[0].integer(kLength), 12);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(DeviceMemory, AMalformedFileStopsPowerUpAndIsLeftAlone) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"not a setting line", "hello\n", "line 1"},
        {"channel 17", "# ok\nQZ5 17,4,8\n", "line 2"},
        {"code 19", "QZ5 1,19,8\n", "line 1"},
        {"unreadable integer", "QZ5 1,4,x\n", "line 1"},
        // A stored CR would go out inside a report and read as two lines.
        {"CR inside a text", "QZ5 1,11,Engine\rSpeed\n", "line 1: holds a CR"},
        {"two CRs before the line end", "# ok\nQZ5 1,12,note\r\r\n", "line 2: holds a CR"},
        {"CR alone as a line end", "QZ5 1,11,a\rQZ5 1,12,b\n", "line 1: holds a CR"},
    };
    for (const auto& c : cases) {
        // The same name serves every case; opening it for output truncates what the previous case
        // left.
        const fs::path file = dir_ / "bad.txt";
        { std::ofstream(file, std::ios::binary) << c.text; }
        Device d(WithFile(file));
        std::string error;
        EXPECT_FALSE(d.powerUp(&error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(ReadFile(file), c.text) << c.name;
    }
    // A folder exists but cannot be read as a settings file, so power-up has to fail instead of
    // falling back to the factory settings.
    Device onDir(WithFile(dir_));
    EXPECT_FALSE(onDir.powerUp(nullptr));
}

TEST_F(DeviceMemory, AFailedStoreIsReportedAndLeavesNothingBehind) {
    const fs::path file = dir_ / "sub" / "nvram.txt"; // folder missing: the store cannot be written
    Device d(WithFile(file));
    // Power-up succeeds because an absent file just means a first start. The missing folder
    // matters only once the device tries to store.
    ASSERT_TRUE(d.powerUp(nullptr));
    d.handleLine("QZ5 0,0");
    // takeWarnings() empties the list, so the result is held in a variable for both checks.
    const auto warnings = d.takeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("cannot store"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "sub"));
}

TEST(DeviceMemoryFormat, RoundTripsEveryValueForm) {
    Settings s = InitialSettings();
    // The values chosen are those a text format loses easily: blanks at both ends, a comma inside,
    // an empty text and the lowest 32-bit integer.
    s[0].fields[kName] = std::string(" lead, and trail ");
    s[1].fields[kComments] = std::string();
    s[2].fields[kUpdateRate] = 0.25f;
    s[3].fields[kOutputOffset] = INT32_MIN;
    const std::string text = SerializeSettings(s);
    Settings back; // every field starts unset (integer 0): all must be filled
    std::string error;
    ASSERT_TRUE(ParseSettings(text, back, &error)) << error;
    EXPECT_EQ(SerializeSettings(back), text);
    // text() and real() use std::get, which throws when the field holds another form, so these
    // lines also check that each value came back in the form of its code.
    EXPECT_EQ(back[0].text(kName), " lead, and trail ");
    EXPECT_EQ(back[2].real(kUpdateRate), 0.25f);
}

TEST(DeviceLive, ValuesFollowTheOutputsSettings) {
    Device d;
    d.handleLine("QZ5 1,0,0");
    d.handleLine("QZ5 1,16,1234");
    // An output without a source holds its default value.
    for (double t : {0.0, 0.3, 7.7}) EXPECT_EQ(d.liveValue(1, t), 1234);

    d.handleLine("QZ5 2,0,1");
    d.handleLine("QZ5 2,13,2"); // square wave: two levels only
    std::set<std::int32_t> square;
    // 200 samples, 0.05 s apart, cover 0 to 9.95 s. The set keeps each distinct value once, so its
    // size is the number of levels seen.
    for (int i = 0; i < 200; ++i) square.insert(d.liveValue(2, i * 0.05));
    EXPECT_EQ(square.size(), 2u);

    d.handleLine("QZ5 3,0,1");
    d.handleLine("QZ5 3,13,4"); // sine: many levels, all within ±10 V
    // An offset of 9 V leaves 1 V below the upper limit, so a larger upward swing would break the
    // bound checked below unless the device holds it back.
    d.handleLine("QZ5 3,7,9000000");
    std::set<std::int32_t> sine;
    for (int i = 0; i < 200; ++i) {
        const auto v = d.liveValue(3, i * 0.05);
        EXPECT_LE(v, 10'000'000);
        EXPECT_GE(v, -10'000'000);
        sine.insert(v);
    }
    EXPECT_GT(sine.size(), 20u);
    // Channel 17 is outside 1..16 and must give 0 instead of indexing past the sixteen outputs.
    EXPECT_EQ(d.liveValue(17, 1.0), 0);
}

} // namespace
