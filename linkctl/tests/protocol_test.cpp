// The line protocol byte for byte: command lines, line assembly, report
// reading and the code page on the wire.
#include "linkctl/protocol.h"
#include "linkctl/codepage.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace linkctl;
using namespace linkctl::protocol;

namespace {

// The encoders run while the table is built, so `produced` already holds the finished line and the
// loop has nothing left to do but compare. `name` is printed when a row fails.
struct LineCase {
    const char* name;
    std::string produced;
    std::string expected;
};

TEST(CommandLines, AreByteExact) {
    // Each row pins the whole line: prefix, channel, code and value separated by commas, then CR
    // LF. Integers go out in plain decimal down to INT_MIN, and rates have six decimals even when
    // whole (10.0f gives 10.000000). Texts are neither quoted nor escaped, so a receiver has to
    // take everything after the second comma as the text.
    const LineCase cases[] = {
        {"display offset 0 on channel 16", EncodeInteger(16, code::DisplayOffset, 0), "QZ5 16,9,0\r\n"},
        {"negative offset", EncodeInteger(3, code::OutputOffset, -2500), "QZ5 3,7,-2500\r\n"},
        {"smallest whole number", EncodeInteger(1, code::DefaultValue, INT_MIN), "QZ5 1,16,-2147483648\r\n"},
        {"channel 0 put", EncodeInteger(0, code::Length, 16), "QZ5 0,4,16\r\n"},
        {"rate written with six decimals", EncodeReal(3, code::UpdateRate, 10.0f), "QZ5 3,10,10.000000\r\n"},
        {"quarter rate", EncodeReal(1, code::UpdateRate, 0.25f), "QZ5 1,10,0.250000\r\n"},
        {"negative rate", EncodeReal(1, code::UpdateRate, -1.0f), "QZ5 1,10,-1.000000\r\n"},
        // The float is widened, not re-read as a decimal: 1234.5678f is 1234.5677490234375.
        {"rate widened from single precision", EncodeReal(2, code::UpdateRate, 1234.5678f), "QZ5 2,10,1234.567749\r\n"},
        {"large rate in fixed notation", EncodeReal(2, code::UpdateRate, 3.0e10f), "QZ5 2,10,30000001024.000000\r\n"},
        {"text with a comma is sent unchanged", EncodeText(2, code::Name, "a,b"), "QZ5 2,11,a,b\r\n"},
        {"leading blanks kept", EncodeText(2, code::Comments, "  x"), "QZ5 2,18,  x\r\n"},
        {"single comma for an empty name", EncodeText(5, code::Name, ","), "QZ5 5,11,,\r\n"},
        {"empty text", EncodeText(5, code::Message, ""), "QZ5 5,1,\r\n"},
        {"scale text", EncodeText(4, code::OutputScale, "0.5"), "QZ5 4,6,0.5\r\n"},
        // One put is one line: line ends inside a text become blanks.
        {"CR LF inside a text", EncodeText(1, code::Comments, "a\r\nreset"), "QZ5 1,18,a  reset\r\n"},
        {"NUL inside a text", EncodeText(1, code::Name, std::string("a\0b", 3)), "QZ5 1,11,a b\r\n"},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows after it.
    for (const auto& c : cases) EXPECT_EQ(c.produced, c.expected) << c.name;
}

TEST(CommandLines, WholeDeviceLinesHaveTheirExactLength) {
    EXPECT_EQ(kSaveLine, "QZ5 0,0\r\n");
    EXPECT_EQ(kReadAllLine, "QZ5 0,1\r\n");
    EXPECT_EQ(kRestoreLine, "reset\r\n");
    EXPECT_EQ(kPingLine, "QZ5 0,5\r\n");
    // The sizes are pinned apart from the contents, because a terminating NUL counted by mistake
    // would go out on the wire: seven characters and CR LF make 9, and "reset" with CR LF makes 7.
    EXPECT_EQ(kSaveLine.size(), 9u);
    EXPECT_EQ(kRestoreLine.size(), 7u);
}

// A text is cut so that the device's echo of it, "QZ5 <channel>,<code>,"
// and the text, fits the 250 characters a received line keeps; the command
// line with its CR LF then fits the sending buffer as well.
TEST(CommandLines, ATooLongTextIsCutSoItsEchoIsKeptWhole) {
    struct Case {
        const char* name;
        std::int32_t channel;
        int code;
        std::size_t textLength;
        // The smaller of textLength and 250 minus the length of the head. The loop also compares
        // it with MaxTextLength, so a row needs a text at least as long as the room available; a
        // shorter one would fail that check.
        std::size_t keptLength;
    };
    // The room depends on how many digits the channel and the code take. For channel 3 and code 1
    // the head "QZ5 3,1," has 8 characters and leaves 242; INT_MIN has 11 characters with its sign
    // and leaves 231.
    const Case cases[] = {
        // "QZ5 16,18," is 10 characters: 240 of text fit exactly.
        {"fits exactly", 16, code::Comments, 240, 240},
        {"one character too many", 16, code::Comments, 241, 240},
        {"as long as the sending buffer once took", 16, code::Comments, 243, 240},
        {"far too long", 16, code::Comments, 1000, 240},
        {"shorter head leaves more room", 3, code::Message, 300, 242},
        {"widest head", INT_MIN, code::Comments, 300, 250 - 19}, // "QZ5 -2147483648,18,"
    };
    for (const auto& c : cases) {
        const std::string text(c.textLength, 'x');
        const std::string line = EncodeText(c.channel, c.code, text);
        EXPECT_LE(line.size(), kMaxCommandLine) << c.name;
        EXPECT_TRUE(line.ends_with("\r\n")) << c.name;
        EXPECT_EQ(FitText(c.channel, c.code, text).size(), c.keptLength) << c.name;
        EXPECT_EQ(MaxTextLength(c.channel, c.code), c.keptLength) << c.name;
        // The encoder must cut exactly where FitText does: encoding the full text and encoding the
        // text already cut have to give the same line. A caller can therefore use FitText to learn
        // beforehand what the device will be sent.
        EXPECT_EQ(line, EncodeText(c.channel, c.code, FitText(c.channel, c.code, text))) << c.name;
        // The same line sent back by the device is received whole.
        LineAssembler echo;
        // The result of feed is ignored on purpose: after the CR the finished line stays readable
        // through line() until it is taken, and the LF that follows adds nothing to it. The cast
        // keeps bytes from 0x80 up from turning negative where char is signed.
        for (char ch : line) echo.feed(static_cast<std::uint8_t>(ch));
        // The last two characters, CR and LF, are part of the command but not of an assembled
        // line, so they are taken off before comparing.
        EXPECT_EQ(echo.line(), line.substr(0, line.size() - 2)) << c.name;
    }
}

// Feeds chunks one after another, as separate reads, and returns every line
// completed on the way (empty ones included).
std::vector<std::string> assemble(LineAssembler& a, std::initializer_list<std::string> chunks) {
    // The assembler belongs to the caller and keeps its state between chunks: "QZ5 2,4,1" followed
    // by "6\r\n" yields a single line. Whatever is unfinished at the end can still be read from it
    // with line().
    std::vector<std::string> lines;
    for (const auto& chunk : chunks)
        for (char c : chunk)
            if (a.feed(static_cast<std::uint8_t>(c))) lines.push_back(a.take());
    return lines;
}

TEST(LineAssembly, EndsLinesAtCrAndDropsLfAndNul) {
    struct Case {
        const char* name;
        // An initializer_list does not own its strings. They live as long as `cases` because the
        // rows are brace-initialised in place; a Case copied out of the table would be left
        // pointing at dead strings once the table is gone.
        std::initializer_list<std::string> chunks;
        std::vector<std::string> lines;
        std::string pending;
    };
    // The row with a NUL gives its length, 11, since a string built from a plain literal would
    // stop at the NUL. In "\0004" the octal escape takes three digits at most, so it is a NUL
    // followed by the character 4.
    const Case cases[] = {
        {"CR LF", {"QZ5 1,4,8\r\nQZ5 1,5,2\r\n"}, {"QZ5 1,4,8", "QZ5 1,5,2"}, ""},
        {"LF CR", {"a\n\rb\n\r"}, {"a", "b"}, ""},
        {"bare CR", {"a\rb\r"}, {"a", "b"}, ""},
        {"LF alone does not end a line", {"QZ5 2,4,16\nQZ5 2,5,1\r"}, {"QZ5 2,4,16QZ5 2,5,1"}, ""},
        {"NUL dropped", {std::string("QZ5 1,\0004,8\r", 11)}, {"QZ5 1,4,8"}, ""},
        {"split over two reads", {"QZ5 2,4,1", "6\r\n"}, {"QZ5 2,4,16"}, ""},
        {"partial line kept", {"QZ5 2,4,16\r\nQZ5 2,"}, {"QZ5 2,4,16"}, "QZ5 2,"},
        {"empty lines", {"\r\r"}, {"", ""}, ""},
    };
    for (const auto& c : cases) {
        LineAssembler a;
        EXPECT_EQ(assemble(a, c.chunks), c.lines) << c.name;
        // An empty `pending` also shows that taking a line clears the assembler and that an LF
        // after the CR does not start the next line.
        EXPECT_EQ(a.line(), c.pending) << c.name;
    }
}

TEST(LineAssembly, KeepsTheFirst250CharactersOfALongLine) {
    LineAssembler a;
    const std::string head = "QZ5 3,18,";
    // The head has 9 characters, so the first line is 300 long and keeps 241 of its 291 x. The
    // excess is discarded while reading goes on to the CR, which still ends the line.
    const auto lines = assemble(a, {head + std::string(291, 'x') + "\r", "QZ5 1,4,8\r"});
    // ASSERT, because the checks below index both lines and would read past the end if one were
    // absent.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], head + std::string(250 - head.size(), 'x'));
    EXPECT_EQ(lines[1], "QZ5 1,4,8"); // the cut does not leak into the next line
}

struct ReportCase {
    const char* name;
    std::string line;
    ReportKind kind;
    // The defaults are what a report carries in fields its kind does not use, so a row spells out
    // just the fields that matter to it.
    std::int32_t channel = 0;
    std::int32_t code = 0;
    std::int32_t number = 0;
    float rate = 0.0f;
    std::string text = {};
};

void expectReport(const ReportCase& c) {
    const Report r = ParseReport(c.line);
    EXPECT_EQ(r.kind, c.kind) << c.name;
    // The reader may fill in a channel and code even for a line it drops, and the rows for dropped
    // lines do not state them, so comparison ends here. If only one side is Dropped, the check of
    // the kind has already failed.
    if (r.kind == ReportKind::Dropped || c.kind == ReportKind::Dropped) return;
    EXPECT_EQ(r.channel, c.channel) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
    // Unused fields are compared as well: a text report must leave the number at 0, and an integer
    // report must leave the text empty.
    EXPECT_EQ(r.number, c.number) << c.name;
    // Exact comparison of floats works because the rates in the tables, such as 2.5, -0.25 and
    // 1000, have exact binary forms. A rate like 0.1 would need its expected value written as a
    // float too.
    EXPECT_EQ(r.rate, c.rate) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
}

TEST(Reports, EveryIntegerCodeStoresItsNumber) {
    // With the text codes of the next test, code 10 (rate) and code 11 (name), these cover 0 to 18
    // without a gap. The channel must not be 0, where code 5 is the firmware revision and code 4
    // is dropped.
    for (int k : {0, 3, 4, 5, 7, 9, 12, 13, 14, 15, 16, 17}) {
        const std::string line = "QZ5 7," + std::to_string(k) + ",-12";
        // The name borrows the characters of `line`, which outlives the call.
        expectReport({line.c_str(), line, ReportKind::Integer, 7, k, -12});
    }
    expectReport({"live value", "QZ5 5,100,512", ReportKind::LiveValue, 5, 100, 512});
}

TEST(Reports, EveryTextCodeKeepsItsTextVerbatim) {
    for (int k : {1, 2, 6, 8, 18}) {
        // The blanks at both ends and the comma inside catch a reader that trims the text or
        // splits it at further commas.
        const std::string line = "QZ5 4," + std::to_string(k) + ", Hello, world ";
        expectReport({line.c_str(), line, ReportKind::Text, 4, k, 0, 0.0f, " Hello, world "});
    }
}

TEST(Reports, FollowTheFormattedInputRules) {
    // The rules are those of scanf: blanks before a number are skipped, and a blank in the pattern
    // also matches none or a tab, but a comma must follow its number directly, so "QZ5 4 ,5,6" is
    // dropped. Out-of-range numbers saturate instead of wrapping: 4294967297 is 2^32 + 1 and would
    // wrap to channel 1, but saturated it lies beyond 24, the last entry. An empty name is
    // replaced by a fixed text, while an empty message or comment drops the line.
    const ReportCase cases[] = {
        {"extra blanks before the numbers", "QZ5  7, 4,12", ReportKind::Integer, 7, 4, 12},
        {"no blank after the prefix", "QZ57,4,12", ReportKind::Integer, 7, 4, 12},
        {"tab after the prefix", "QZ5\t7,4,12", ReportKind::Integer, 7, 4, 12},
        {"plus sign", "QZ5 3,4,+12", ReportKind::Integer, 3, 4, 12},
        {"not a number counts as 0", "QZ5 3,4,abc", ReportKind::Integer, 3, 4, 0},
        {"missing value counts as 0", "QZ5 3,4", ReportKind::Integer, 3, 4, 0},
        {"number before trailing letters", "QZ5 3,4, 12abc", ReportKind::Integer, 3, 4, 12},
        {"value too large saturates", "QZ5 3,4,99999999999", ReportKind::Integer, 3, 4, INT_MAX},
        {"value too small saturates", "QZ5 3,4,-99999999999", ReportKind::Integer, 3, 4, INT_MIN},
        {"LF-joined reports keep the first", "QZ5 2,4,16QZ5 2,5,1", ReportKind::Integer, 2, 4, 16},
        {"rate", "QZ5 5,10,2.5", ReportKind::Rate, 5, 10, 0, 2.5f},
        {"rate with blanks and sign", "QZ5 5,10, -0.25", ReportKind::Rate, 5, 10, 0, -0.25f},
        {"rate with exponent", "QZ5 5,10,1e3", ReportKind::Rate, 5, 10, 0, 1000.0f},
        {"unreadable rate counts as 0", "QZ5 5,10,x", ReportKind::Rate, 5, 10, 0, 0.0f},
        {"missing rate counts as 0", "QZ5 5,10", ReportKind::Rate, 5, 10, 0, 0.0f},
        {"comma in a name", "QZ5 2,11,a,b", ReportKind::Name, 2, 11, 0, 0.0f, "a,b"},
        {"leading blank of a name kept", "QZ5 3,11, Left", ReportKind::Name, 3, 11, 0, 0.0f, " Left"},
        {"empty name", "QZ5 3,11,", ReportKind::Name, 3, 11, 0, 0.0f, "Uninitialized Output"},
        {"name without comma", "QZ5 3,11", ReportKind::Name, 3, 11, 0, 0.0f, "Uninitialized Output"},
        {"empty message", "QZ5 3,1,", ReportKind::Dropped},
        {"empty comments", "QZ5 5,18,", ReportKind::Dropped},
        {"firmware revision", "QZ5 0,5,2.10", ReportKind::FirmwareRevision, 0, 5, 0, 0.0f, "2.10"},
        {"firmware revision with blanks", "QZ5 0,5,QZ5 Firmware V2.10", ReportKind::FirmwareRevision, 0, 5, 0, 0.0f,
         "QZ5 Firmware V2.10"},
        {"firmware revision without text", "QZ5 0,5,", ReportKind::FirmwareRevision, 0, 5},
        {"firmware revision without comma", "QZ5 0,5", ReportKind::FirmwareRevision, 0, 5},
        {"read-all echoed by the device", "QZ5 0,1", ReportKind::Dropped},
        {"other channel 0 code", "QZ5 0,4,12", ReportKind::Dropped},
        {"code 19", "QZ5 5,19,7", ReportKind::Dropped},
        {"code 99", "QZ5 5,99,7", ReportKind::Dropped},
        {"code 101", "QZ5 5,101,7", ReportKind::Dropped},
        {"negative code", "QZ5 5,-1,7", ReportKind::Dropped},
        {"device comment line", "!QZ5 2,4,16", ReportKind::Dropped},
        {"prefix in lower case", "qz5 7,4,12", ReportKind::Dropped},
        {"channel without code", "QZ5 4", ReportKind::Dropped},
        {"blank before the comma", "QZ5 4 ,5,6", ReportKind::Dropped},
        {"empty line", "", ReportKind::Dropped},
        {"noise", "garbage", ReportKind::Dropped},
        {"last entry", "QZ5 24,4,5", ReportKind::Integer, 24, 4, 5},
        {"channel past the store", "QZ5 25,4,5", ReportKind::Dropped},
        {"negative channel", "QZ5 -1,4,5", ReportKind::Dropped},
        {"huge channel saturates out of the store", "QZ5 4294967297,4,5", ReportKind::Dropped},
        {"NUL ends the line", std::string("QZ5 3,4,1\0002", 11), ReportKind::Integer, 3, 4, 1},
    };
    for (const auto& c : cases) expectReport(c);
}

TEST(Reports, HeaderIsKnownForDroppedLinesThatNameAChannel) {
    // The first report for a channel marks its entry even when the code is unknown.
    EXPECT_TRUE(ParseReport("QZ5 5,99,7").hasHeader);
    // The header needs both channel and code; a channel alone does not mark an entry.
    EXPECT_FALSE(ParseReport("QZ5 4").hasHeader);
    EXPECT_FALSE(ParseReport("!QZ5 5,4,7").hasHeader);
}

TEST(CodePage, WideTextsTravelAsWindows1252) {
    struct Case {
        const char* name;
        std::u16string wide;
        std::string bytes;
    };
    // "\x80" and "5" are separate literals because a hex escape takes as many hex digits as
    // follow; written together they would be read as one escape. Whatever has no byte in the code
    // page becomes a single question mark, even a surrogate pair made of two code units.
    const Case cases[] = {
        {"ASCII", u"Oil Temp", "Oil Temp"},
        {"Latin-1 letter", u"Caf\u00e9", "Caf\xe9"},
        {"euro sign", u"\u20ac5",
         "\x80"
         "5"},
        {"typographic quotes", u"\u201cx\u201d", "\x93x\x94"},
        {"character outside the code page", u"a\u6f22b", "a?b"},
        {"letter with no Windows-1252 form", u"\u0100", "?"},
        {"surrogate pair is one character", u"a\U0001F600b", "a?b"},
        {"lone surrogate", u"a\xd800", "a?"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToWindows1252(c.wide), c.bytes) << c.name;
    // In the other direction 0xe9 keeps its number as a character, but 0x80 has to be looked up
    // and becomes U+20AC.
    EXPECT_EQ(FromWindows1252("Caf\xe9 \x80"), u"Caf\u00e9 \u20ac");
}

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    // NUL is left out. The range does include the five bytes to which Windows-1252 assigns no
    // character, such as 0x81; they too must become distinct characters, or they could not be
    // turned back.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(ToWindows1252(FromWindows1252(all)), all);
}

// ---- the decoder of the conversation ----

struct DecodeCase {
    const char* name;
    // The same bytes mean different things each way: "QZ5 0,5" is a ping when sent and a ping
    // answer when received.
    Direction direction;
    std::string line;
    LineKind kind;
    std::string described; // DescribeLine with its default separator
    // Channel and code stay 0 where the line names neither, as for "reset". Lines not understood
    // still report them if they could be read, as 5 and 99 for "QZ5 5,99,7".
    std::int32_t channel = 0;
    std::int32_t code = 0;
    // The value keeps its Windows-1252 bytes, while `described` is UTF-8: "caf\xe9 \x80" here is
    // shown as "café €" there.
    std::string value = {};
};

TEST(DecodeLine, NamesEveryKindAndBadLines) {
    const auto S = Direction::Sent;
    const auto R = Direction::Received;
    // Sent values are shown as written, so 20.000000 keeps its zeros, but received ones are shown
    // as the report reader understood them: 2.500000 becomes 2.5 and abc becomes 0. In the row
    // with LF and NUL the literal is split before the 6, since "\06" would be a single octal
    // escape; its 13 characters assemble to "QZ5 2,4,16".
    const DecodeCase cases[] = {
        {"ping", S, "QZ5 0,5\r\n", LineKind::Ping, "Device · Ping", 0, 5},
        {"ping answer", R, "QZ5 0,5,QZ5 Firmware V2.10\r\n", LineKind::PingAnswer,
         "Device · FirmwareRevision = QZ5 Firmware V2.10", 0, 5, "QZ5 Firmware V2.10"},
        {"ping answer without text", R, "QZ5 0,5\r", LineKind::PingAnswer, "Device · FirmwareRevision = ", 0, 5},
        {"save", S, "QZ5 0,0\r\n", LineKind::WholeDevice, "Device · SaveCurrentSettings", 0, 0},
        {"read all", S, "QZ5 0,1\r\n", LineKind::WholeDevice, "Device · ReadCurrentSettings", 0, 1},
        {"restore", S, "reset\r\n", LineKind::WholeDevice, "Device · RestoreSavedSettings"},
        {"text put", S, "QZ5 3,6,0.25\r\n", LineKind::Setting, "Output 3 · OutputScale = 0.25", 3, 6, "0.25"},
        {"rate put keeps its six decimals", S, "QZ5 4,10,20.000000\r\n", LineKind::Setting,
         "Output 4 · UpdateRate = 20.000000", 4, 10, "20.000000"},
        {"name put with a comma", S, "QZ5 2,11,a,b\r\n", LineKind::Setting, "Output 2 · Name = a,b", 2, 11, "a,b"},
        {"integer report", R, "QZ5 3,7,-2500\r\n", LineKind::Setting, "Output 3 · OutputOffset = -2500", 3, 7, "-2500"},
        {"report read as the control reads it", R, "QZ5 3,4,abc\r\n", LineKind::Setting, "Output 3 · Length = 0", 3, 4,
         "0"},
        {"rate report in shortest form", R, "QZ5 5,10,2.500000\r\n", LineKind::Setting, "Output 5 · UpdateRate = 2.5",
         5, 10, "2.5"},
        {"empty name report", R, "QZ5 5,11,\r\n", LineKind::Setting, "Output 5 · Name = Uninitialized Output", 5, 11,
         "Uninitialized Output"},
        {"Windows-1252 text shown as such", R, "QZ5 1,18,caf\xe9 \x80\r\n", LineKind::Setting,
         "Output 1 · Comments = café €", 1, 18, "caf\xe9 \x80"},
        {"control character in a text stays visible", R, "QZ5 1,18,a\tb\r\n", LineKind::Setting,
         "Output 1 · Comments = a\\tb", 1, 18, "a\tb"},
        {"LF and NUL inside a report are dropped as the control drops them", R,
         std::string("QZ5 2,4,1\n\0"
                     "6\r",
                     13),
         LineKind::Setting, "Output 2 · Length = 16", 2, 4, "16"},
        {"live value", R, "QZ5 5,100,512\r\n", LineKind::LiveValue, "Output 5 · Value = 512", 5, 100, "512"},
        {"empty text report counts for nothing", R, "QZ5 3,1,\r\n", LineKind::Unknown,
         "Output 3 · code 1 not understood", 3, 1},
        {"unknown code", R, "QZ5 5,99,7\r\n", LineKind::Unknown, "Output 5 · code 99 not understood", 5, 99},
        {"device comment", R, "!QZ5 2,4,16\r\n", LineKind::Unknown, "Not understood"},
        {"garbage", R, "\x01\xff\r", LineKind::Unknown, "Not understood"},
        {"empty line", R, "\r\n", LineKind::Unknown, "Not understood"},
        {"ping with a value is no ping", S, "QZ5 0,5,x\r\n", LineKind::Unknown, "Device · code 5 not understood", 0, 5},
        {"live value is never put", S, "QZ5 5,100,1\r\n", LineKind::Unknown, "Output 5 · code 100 not understood", 5,
         100},
        {"sent line the control never writes", S, "hello\r\n", LineKind::Unknown, "Not understood"},
    };
    for (const auto& c : cases) {
        // The line goes in with its line end, as it appears on the wire; the decoder has to strip
        // it itself.
        const DecodedLine d = DecodeLine(c.direction, c.line);
        EXPECT_EQ(d.direction, c.direction) << c.name;
        EXPECT_EQ(d.kind, c.kind) << c.name;
        EXPECT_EQ(DescribeLine(d), c.described) << c.name;
        EXPECT_EQ(d.channel, c.channel) << c.name;
        EXPECT_EQ(d.code, c.code) << c.name;
        EXPECT_EQ(d.value, c.value) << c.name;
    }
}

TEST(DecodeLine, RawBytesAreShownWithEveryControlCharacterVisible) {
    // The length of 19 carries the text past the NUL in its middle. A backslash is doubled so that
    // one present in the data cannot be mistaken for the start of an escape.
    EXPECT_EQ(VisibleBytes(std::string("QZ5 3,6,0.25\r\n\0\x7f\xe9\t\\", 19)),
              "QZ5 3,6,0.25\\r\\n\\x00\\x7f\\xe9\\t\\\\");
    // The separator stands just between the output and the setting's name; the " = " before the
    // value does not change with it.
    EXPECT_EQ(DescribeLine(DecodeLine(Direction::Sent, "QZ5 3,6,0.25\r\n"), " "), "Output 3 OutputScale = 0.25");
}

} // namespace
