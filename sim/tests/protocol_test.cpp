// Reading command lines and writing report lines, byte for byte.
#include "sim/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantor::sim;

namespace {

// Checks the byte-level functions and LineAssembler on their own, without a device. Each test
// walks a table of named cases, and the name is printed when a case fails. The pieces follow the
// path of the data: LineAssembler cuts raw bytes into lines, ParseCommand takes such a line
// without its end, and the report functions build lines that do carry CR LF.
struct CommandCase {
    const char* name;
    std::string line;
    CommandKind kind;
    int channel;
    int code;
    std::string value;
};

TEST(ParseCommand, ReadsEveryLineFormTheHostSends) {
    // Only the first two commas separate fields, so "QZ5 4,1,," is a put of the text ",". The
    // prefix is the three characters QZ5 alone, which is why "QZ53,4,5" means channel 3. Just a
    // put carries a value: the x after a ping is read past and left out.
    const CommandCase cases[] = {
        {"integer put", "QZ5 3,7,-2500", CommandKind::Put, 3, 7, "-2500"},
        {"real put", "QZ5 1,10,0.250000", CommandKind::Put, 1, 10, "0.250000"},
        {"text with a comma stays whole", "QZ5 2,11,a,b", CommandKind::Put, 2, 11, "a,b"},
        {"text keeps leading and trailing blanks", "QZ5 3,11, Left ", CommandKind::Put, 3, 11, " Left "},
        {"empty text", "QZ5 4,18,", CommandKind::Put, 4, 18, ""},
        {"single comma text", "QZ5 4,1,,", CommandKind::Put, 4, 1, ","},
        {"blanks around the numbers", "QZ5  7 , 4 ,12", CommandKind::Put, 7, 4, "12"},
        {"no blank after the prefix", "QZ53,4,5", CommandKind::Put, 3, 4, "5"},
        {"blanks before the prefix", "  QZ5 3,4,5", CommandKind::Put, 3, 4, "5"},
        {"save", "QZ5 0,0", CommandKind::Save, 0, 0, ""},
        {"read all", "QZ5 0,1", CommandKind::ReadAll, 0, 1, ""},
        {"ping", "QZ5 0,5", CommandKind::Ping, 0, 5, ""},
        {"ping with a value still pings", "QZ5 0,5,x", CommandKind::Ping, 0, 5, ""},
        {"reset", "reset", CommandKind::Reset, 0, 0, ""},
        {"reset among blanks", " reset\t", CommandKind::Reset, 0, 0, ""},
        {"blank line", " \t", CommandKind::Blank, 0, 0, ""},
        {"empty line", "", CommandKind::Blank, 0, 0, ""},
        {"channel 0 with another code", "QZ5 0,3,1", CommandKind::Other, 0, 3, ""},
        {"lower-case prefix", "qz5 3,4,5", CommandKind::Other, 0, 0, ""},
        {"no field code", "QZ5 4", CommandKind::Other, 0, 0, ""},
        {"put without a value", "QZ5 3,4", CommandKind::Other, 3, 4, ""},
        {"double sign", "QZ5 --3,4,5", CommandKind::Other, 0, 0, ""},
        {"channel too big for 32 bits", "QZ5 99999999999,4,5", CommandKind::Other, 0, 0, ""},
        {"reset with more after it", "reset now", CommandKind::Other, 0, 0, ""},
        {"garbage", "\x80\xff!", CommandKind::Other, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const Command cmd = ParseCommand(c.line);
        EXPECT_EQ(cmd.kind, c.kind) << c.name;
        // For a line the device ignores, channel and code are compared only if the table names a
        // channel. "QZ5 3,4" is therefore still checked for 3 and 4, while lines such as "QZ5 4"
        // leave the parser free in what it puts there.
        if (cmd.kind == CommandKind::Other && c.channel == 0) continue;
        EXPECT_EQ(cmd.channel, c.channel) << c.name;
        EXPECT_EQ(cmd.code, c.code) << c.name;
        EXPECT_EQ(cmd.value, c.value) << c.name;
    }
}

TEST(ReadNumbers, AcceptNumbersAmongBlanksAndNothingElse) {
    struct IntCase {
        const char* name;
        const char* text;
        std::optional<std::int32_t> v;
    };
    // -2147483648 is the lowest int32 and still readable; 2147483648 is one above the highest and
    // is not.
    const IntCase ints[] = {
        {"plain", "16", 16},
        {"negative", "-2500", -2500},
        {"plus sign", "+7", 7},
        {"blanks around", "  12 ", 12},
        {"lowest", "-2147483648", INT32_MIN},
        {"too big", "2147483648", std::nullopt},
        {"letters", "abc", std::nullopt},
        {"trailing letters", "12abc", std::nullopt},
        {"empty", "", std::nullopt},
        {"sign alone", "-", std::nullopt},
    };
    // Comparing the optionals themselves keeps an unreadable text apart from a readable 0.
    for (const auto& c : ints) EXPECT_EQ(ReadInteger(c.text), c.v) << c.name;

    struct RealCase {
        const char* name;
        const char* text;
        std::optional<float> v;
    };
    // The readable values all have exact float forms, so plain equality works. 1e60 would fit a
    // double but is far above the largest float, about 3.4e38, so reading through a double needs a
    // range check of its own. "0,5" is refused because only a point separates decimals.
    const RealCase reals[] = {
        {"six decimals", "10.000000", 10.0f},
        {"quarter", "0.250000", 0.25f},
        {"negative", "-1.000000", -1.0f},
        {"no leading digit", ".5", 0.5f},
        {"whole", "20", 20.0f},
        {"exponent", "1e2", 100.0f},
        {"decimal comma", "0,5", std::nullopt},
        {"infinity", "inf", std::nullopt},
        {"not a number", "nan", std::nullopt},
        {"too big for a float", "1e60", std::nullopt},
        {"letters", "x", std::nullopt},
    };
    for (const auto& c : reals) EXPECT_EQ(ReadReal(c.text), c.v) << c.name;
}

TEST(ReportLine, WritesEachFormAsTheHostReadsIt) {
    struct Case {
        const char* name;
        int channel;
        int code;
        Value v;
        const char* line;
    };
    // The type inside Value decides how it is written: Value(10.0f) holds a float and becomes
    // 10.000000, Value(0) holds an integer and becomes 0.
    const Case cases[] = {
        {"integer", 16, 9, Value(0), "QZ5 16,9,0\r\n"},
        {"negative integer", 3, 7, Value(-2500), "QZ5 3,7,-2500\r\n"},
        {"rate, six decimals", 3, 10, Value(10.0f), "QZ5 3,10,10.000000\r\n"},
        {"negative rate", 1, 10, Value(-1.0f), "QZ5 1,10,-1.000000\r\n"},
        {"fractional rate", 1, 10, Value(0.25f), "QZ5 1,10,0.250000\r\n"},
        {"text verbatim", 2, 11, Value(std::string(" a,b ")), "QZ5 2,11, a,b \r\n"},
        {"empty text", 5, 18, Value(std::string()), "QZ5 5,18,\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReportLine(c.channel, c.code, c.v), c.line) << c.name;
    // LiveLine takes no code because live values always go out under code 100.
    EXPECT_EQ(LiveLine(5, 512), "QZ5 5,100,512\r\n");
    EXPECT_EQ(FirmwareLine("QZ5 Firmware V2.10"), "QZ5 0,5,QZ5 Firmware V2.10\r\n");
}

std::vector<std::string> Assemble(LineAssembler& a, const std::vector<std::string>& chunks) {
    std::vector<std::string> lines;
    // The view points into the assembler's own buffer, which is cleared as soon as the callback
    // returns, so each line has to be copied into a string here. All chunks go through the same
    // assembler, so a partial line carries over from one to the next.
    for (const auto& c : chunks) a.feed(c, [&](std::string_view l) { lines.emplace_back(l); });
    return lines;
}

TEST(LineAssembler, CutsLinesTheWayAToleratingDeviceDoes) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    // One byte over the limit: 255 bytes are stored, the 256th sets the overflow mark, and the CR
    // then clears both without passing a line on. The command after it arrives unharmed.
    const std::string longLine(LineAssembler::kMaxLine + 1, 'x');
    // In the first case CR passes on the command and LF passes on the empty rest. The case with a
    // NUL gives the length 9 explicitly, since a string built from the bare literal would stop at
    // the NUL.
    const Case cases[] = {
        {"CR LF gives the line and an empty one", {"QZ5 0,5\r\n"}, {"QZ5 0,5", ""}},
        {"bare LF ends a line", {"QZ5 0,5\nreset\n"}, {"QZ5 0,5", "reset"}},
        {"line spread over reads", {"QZ5 1,", "4,1", "6\r"}, {"QZ5 1,4,16"}},
        {"NUL bytes dropped", {std::string("QZ5 0\0,5\r", 9)}, {"QZ5 0,5"}},
        {"partial line waits", {"QZ5 1,4,16"}, {}},
        {"too long a line is dropped whole", {longLine + "\rQZ5 0,5\r"}, {"QZ5 0,5"}},
        {"longest line kept",
         {std::string(LineAssembler::kMaxLine, 'y') + "\r"},
         {std::string(LineAssembler::kMaxLine, 'y')}},
    };
    for (const auto& c : cases) {
        // A new assembler per case, so the partial line one case leaves waiting cannot run into
        // the next.
        LineAssembler a;
        EXPECT_EQ(Assemble(a, c.chunks), c.lines) << c.name;
    }
}

TEST(LineAssembler, ResetForgetsAPartialLine) {
    LineAssembler a;
    EXPECT_TRUE(Assemble(a, {"QZ5 1,4,1"}).empty());
    // Without this the next bytes would be added to the waiting ones and come out as the single
    // line "QZ5 1,4,1QZ5 0,5".
    a.reset();
    EXPECT_EQ(Assemble(a, {"QZ5 0,5\r"}), std::vector<std::string>{"QZ5 0,5"});
}

} // namespace
