// Device settings files: the strict reader's refusals (each names its line),
// what it accepts, exact round trips through both forms, and the difference
// against a device.
#include "configcore/settingsfile.h"
#include "configcore/settingsdiff.h"

#include "linkctl/protocol.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vcfg::settings {
namespace {

// Dereferenced unchecked, so a misspelt field name in a test is a null access, not a failed
// expectation.
const ChannelField& F(const char* name) { return *FieldNamed(QString::fromLatin1(name)); }

// An empty optional means that the settings do not name the field, which differs from an empty
// text or a zero. An output that is not named at all makes at() throw, which GoogleTest reports as
// a failure.
std::optional<Value> Get(const DeviceSettings& d, int output, const char* field) {
    return d.outputs.at(output).values[PositionOf(F(field))];
}

// ---------------------------------------------------------------------------
// Refusals: nothing of a damaged file is taken, and the error says where.

struct Bad {
    // Becomes part of the test's name unchanged, so only letters, digits and underscores, and no
    // name twice.
    const char* name;
    QByteArray text;
    int line;
    const char* reason; // a part of the reason
};

class Refused : public ::testing::TestWithParam<Bad> {};

// Text and JSON rows share this body. Each must give an error with the file name passed in, the
// line of the offending item and a reason that holds the row's text.
TEST_P(Refused, NamesFileLineAndReason) {
    const Bad& b = GetParam();
    // Parse tells the two forms apart by the content: the JSON rows are read as JSON although the
    // name ends in .txt.
    const ParseResult r = Parse(b.text, QStringLiteral("dev.txt"));
    // Must be an ASSERT, since the lines below dereference the error.
    ASSERT_FALSE(r.ok()) << b.name;
    EXPECT_EQ(r.error->file, QStringLiteral("dev.txt"));
    EXPECT_EQ(r.error->line, b.line) << r.error->toString().toStdString();
    EXPECT_TRUE(r.error->reason.contains(QString::fromUtf8(b.reason))) << r.error->toString().toStdString();
    // The printed form starts with file and line, as in "dev.txt:2: ", so a message can be traced
    // to its place.
    EXPECT_TRUE(r.error->toString().startsWith(QStringLiteral("dev.txt:%1: ").arg(b.line)));
}

const QByteArray kTooLongComment = "[Output 1]\nComments = \"" + QByteArray(250, 'a') + "\"\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Settings, Refused,
    ::testing::Values(
        Bad{"unknown_section", "# x\n[Outputs 1]\n", 2, "unknown section [Outputs 1]"},
        Bad{"output_17", "[Output 17]\n", 1, "unknown section"},
        Bad{"output_with_leading_zero", "[Output 01]\n", 1, "unknown section"},
        Bad{"section_without_bracket", "[Output 1\n", 1, "closing ]"},
        Bad{"repeated_section", "[Output 2]\nLength = 8\n[Output 2]\n", 3, "appears twice"},
        Bad{"key_before_section", "Name = \"x\"\n", 1, "before any section"},
        Bad{"unknown_key", "[Output 1]\nNmae = \"x\"\n", 2, "unknown key \"Nmae\" in [Output 1]"},
        Bad{"value_as_key", "[Output 1]\nValue = 5\n", 2, "unknown key \"Value\""},
        Bad{"duplicate_key", "[Output 3]\nLength = 8\n\nLength = 9\n", 4, "duplicate key \"Length\" in [Output 3]"},
        Bad{"no_equals_sign", "[Output 1]\nLength 8\n", 2, "expected \"Key = value\""},
        Bad{"fraction_for_whole", "[Output 1]\nLength = 8.5\n", 2, "Length needs a whole number, not 8.5"},
        Bad{"plus_sign_for_whole", "[Output 1]\nLength = +8\n", 2, "needs a whole number"},
        Bad{"whole_beyond_32_bits", "[Output 1]\nOutputOffset = 3000000000\n", 2, "does not fit a 32-bit"},
        Bad{"quoted_whole", "[Output 1]\nLength = \"8\"\n", 2, "needs a whole number"},
        Bad{"unquoted_text", "[Output 1]\nMessage = 7DF 02\n", 2, "Message needs a text in double quotes"},
        // A bare number is a scale's text (below); anything else is not.
        Bad{"unquoted_scale_not_a_number", "[Output 1]\nOutputScale = 0.25x\n", 2,
            "OutputScale needs a text in double quotes or a decimal number, not 0.25x"},
        Bad{"bare_scale_with_exponent", "[Output 1]\nDisplayScale = 1e3\n", 2, "DisplayScale needs a text"},
        // A key off by letter case or a slip of the fingers names the one meant.
        Bad{"key_in_other_case", "[Output 1]\noutputscale = \"1\"\n", 2,
            "unknown key \"outputscale\" in [Output 1]; did you mean OutputScale?"},
        Bad{"key_with_letters_swapped", "[Output 1]\nNmae = \"x\"\n", 2, "; did you mean Name?"},
        Bad{"key_with_a_letter_missing", "[Output 2]\nUpdateRte = 5\n", 2, "did you mean UpdateRate?"},
        Bad{"device_key_in_other_case", "[Device]\nfirmware = \"1\"\n", 2, "did you mean Firmware?"},
        Bad{"json_key_in_other_case", "{\"outputs\": {\"2\": {\n\"comments\": \"x\"}}}", 2,
            "unknown key \"comments\" in output 2; did you mean Comments?"},
        Bad{"rate_with_exponent", "[Output 1]\nUpdateRate = 1e3\n", 2, "UpdateRate needs a decimal number"},
        Bad{"rate_with_comma", "[Output 1]\nUpdateRate = 2,5\n", 2, "needs a decimal number"},
        Bad{"unclosed_quote", "[Output 1]\nName = \"abc\n", 2, "no closing quote"},
        Bad{"text_after_quote", "[Output 1]\nName = \"a\" b\n", 2, "follows the closing quote"},
        Bad{"unknown_escape", "[Output 1]\nName = \"a\\n\"\n", 2, "unknown escape \\n"},
        Bad{"short_hex_escape", "[Output 1]\nName = \"\\x4\"\n", 2, "two hexadecimal digits"},
        Bad{"line_end_by_escape", "[Output 1]\nComments = \"a\\x0Db\"\n", 2, "line end"},
        Bad{"nul_by_escape", "[Output 1]\nComments = \"a\\x00b\"\n", 2, "NUL"},
        Bad{"outside_windows_1252", "[Output 1]\nName = \"\xce\xa9hm\"\n", 2, "U+03A9 is not in Windows-1252"},
        Bad{"astral_character", "[Output 1]\nName = \"\xf0\x9f\x98\x80\"\n", 2, "U+1F600"},
        Bad{"longer_than_the_link", kTooLongComment, 2, "the link carries at most"},
        Bad{"invalid_utf8", "[Output 1]\nName = \"\xff\"\n", 2, "not valid UTF-8"},
        Bad{"unknown_device_key", "[Device]\nSerial = \"1\"\n", 2, "unknown key \"Serial\" in [Device]"},
        Bad{"unquoted_firmware", "[Device]\nFirmware = V2\n", 2, "Firmware: a text must be in double quotes"},
        Bad{"record_name_unquoted", "[Record Oil]\n", 1, "record name: a text must be in double quotes"},
        Bad{"record_twice_other_case", "[Record \"Oil\"]\n[Record \"OIL\"]\n", 2, "record \"OIL\" appears twice"},
        Bad{"record_key_unknown", "[Record \"Oil\"]\nNmae = \"x\"\n", 2, "unknown key \"Nmae\" in [Record \"Oil\"]"},
        Bad{"json_syntax", "{\n  \"outputs\": {\n    \"1\": {\"Length\": 8,}\n", 3, "not valid JSON"},
        Bad{"json_unknown_output", "{\n\"outputs\": {\n\"17\": {}\n}}", 3, "unknown output \"17\""},
        Bad{"json_quoted_whole", "{\"outputs\": {\"2\": {\n\"Name\": \"x\",\n\"Length\": \"8\"}}}", 3,
            "Length needs a whole number"},
        Bad{"json_fraction", "{\"outputs\": {\"2\": {\n\"Length\": 8.5}}}", 2, "Length needs a whole number"},
        Bad{"json_number_for_text", "{\"outputs\": {\"2\": {\n\"Name\": 5}}}", 2, "Name needs a JSON string"},
        Bad{"json_unknown_top_key", "{\"firmware\": \"V\",\n\"output\": {}}", 2, "unknown key \"output\""},
        // QJsonDocument alone would keep the second value without a word.
        Bad{"json_duplicate_field", "{\"outputs\": {\"2\": {\n\"Length\": 8,\n\"Length\": 9}}}", 3,
            "duplicate key \"Length\" in output 2"},
        Bad{"json_duplicate_field_spelt_with_escape", "{\"outputs\": {\"2\": {\"Length\": 8,\n\"\\u004cength\": 9}}}", 2,
            "duplicate key \"Length\" in output 2"},
        Bad{"json_duplicate_output", "{\"outputs\": {\"2\": {},\n\n\"2\": {\"Length\": 9}}}", 3,
            "duplicate key \"2\" in \"outputs\""},
        Bad{"json_duplicate_top_key", "{\"firmware\": \"A\", \"firmware\": \"B\"}", 1, "duplicate key \"firmware\""},
        Bad{"json_text_outside_1252", "{\"outputs\": {\"2\": {\n\"Name\": \"\\u03a9\"}}}", 2,
            "not in Windows-1252"}),
    [](const ::testing::TestParamInfo<Bad>& i) { return std::string(i.param.name); });
// clang-format on

// Records of the parameter library travel in the text form as named
// sections, in file order, with the names' quoting and escapes.
TEST(SettingsFile, RecordSectionsRoundTrip) {
    DeviceSettings d;
    // The name holds what could upset a section header: quotes, a closing bracket and a character
    // outside ASCII.
    RecordSettings oil{QStringLiteral("Oil \"hot\" [\u00e9]"), {}};
    oil.settings.values[PositionOf(F("Length"))] = std::int32_t{16};
    oil.settings.values[PositionOf(F("UpdateRate"))] = 0.5f;
    oil.settings.values[PositionOf(F("Message"))] = QStringLiteral("7DF 02 01 0C");
    // The second record has neither a name nor a setting and must still come back, in its place
    // after the first.
    d.records = {oil, RecordSettings{QString(), {}}};
    // The braces hold the writing program, the time and the source for the heading line; time and
    // source are left out here.
    const QByteArray text = WriteText(d, {QStringLiteral("test"), {}, {}});
    // Only the quotes are escaped; brackets and the accented letter, as UTF-8, stand as they are.
    // Message comes first although it was set last: fields follow the table's order, not that of
    // the assignments.
    EXPECT_TRUE(text.contains("\n[Record \"Oil \\\"hot\\\" [\xc3\xa9]\"]\nMessage = ")) << text.toStdString();
    const ParseResult back = ParseText(text, QStringLiteral("lib.txt"));
    ASSERT_TRUE(back.ok()) << back.error->toString().toStdString();
    EXPECT_EQ(back.settings, d);
    // Records are kept apart from outputs: reading a library must not make it look like settings
    // for a device.
    EXPECT_TRUE(back.settings.outputs.empty());
}

// The link carries one character less on outputs 10..16, whose number has
// two digits: the longest comment of output 1 does not fit output 10.
TEST(SettingsFile, TextLimitFollowsTheOutputsLine) {
    // The length is asked for rather than written as a number, so the test sits exactly on the
    // limit even if the limit changes.
    const auto max1 = linkctl::protocol::MaxTextLength(1, linkctl::protocol::code::Comments);
    const QByteArray comment = "Comments = \"" + QByteArray(static_cast<qsizetype>(max1), 'c') + "\"\n";
    // A comment of exactly the longest length is accepted; the same bytes under output 10 are one
    // character too long.
    EXPECT_TRUE(ParseText("[Output 1]\n" + comment, "f").ok());
    const ParseResult r = ParseText("[Output 10]\n" + comment, "f");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->line, 2);
}

// ---------------------------------------------------------------------------
// Accepted inputs

TEST(SettingsFile, PatchNamesOnlyWhatItSets) {
    // What editors leave in a file is accepted together: a byte order mark, CR LF line ends, blank
    // lines, indentation, blanks after a value and comment lines.
    const ParseResult r = ParseText("\xEF\xBB\xBF# a patch\r\n\r\n[Output 3]\r\n  OutputScale = \"0.25\"  \r\n"
                                    "OutputOffset = -25\r\n# end\r\n",
                                    "p.txt");
    ASSERT_TRUE(r.ok()) << r.error->toString().toStdString();
    // Without a [Device] section the firmware is absent, not empty.
    EXPECT_FALSE(r.settings.firmware);
    ASSERT_EQ(r.settings.outputs.size(), 1u);
    EXPECT_EQ(Get(r.settings, 3, "OutputScale"), Value(QStringLiteral("0.25")));
    EXPECT_EQ(Get(r.settings, 3, "OutputOffset"), Value(std::int32_t(-25)));
    // Counts the optionals that hold something. Two keys in the file must give two values; a field
    // filled with a default would count here and would later be written to a device.
    int named = 0;
    for (const auto& v : r.settings.outputs.at(3).values) named += v ? 1 : 0;
    EXPECT_EQ(named, 2);
}

// A scale is a number written as text; typed bare by hand it is taken as
// typed and written back quoted.
TEST(SettingsFile, BareScaleIsTakenAsItsTextAndWrittenQuoted) {
    const ParseResult r =
        ParseText("[Output 2]\nOutputScale = 0.3\nDisplayScale = -12.50\nOutputOffset = 7\n", "hand.txt");
    ASSERT_TRUE(r.ok()) << r.error->toString().toStdString();
    EXPECT_EQ(Get(r.settings, 2, "OutputScale"), Value(QStringLiteral("0.3")));
    // The trailing zero shows that the characters are kept: a detour through a number would give
    // -12.5.
    EXPECT_EQ(Get(r.settings, 2, "DisplayScale"), Value(QStringLiteral("-12.50")));
    const QByteArray written = WriteText(r.settings, {QStringLiteral("t"), QDateTime::currentDateTimeUtc(), {}});
    // The leading line end ties the match to a whole line, so the quotes are known to enclose the
    // entire value.
    EXPECT_TRUE(written.contains("\nOutputScale = \"0.3\"\n")) << written.constData();
    EXPECT_TRUE(written.contains("DisplayScale = \"-12.50\"\n")) << written.constData();
    // The quoted form must read back to the same settings as the bare one, or a file would change
    // by being loaded and saved.
    EXPECT_EQ(ParseText(written, "again.txt").settings, r.settings);
}

// One name mixes the ways to write a character: an escaped backslash and quote, a hexadecimal
// escape and plain UTF-8. The escape \xe9 gives U+00E9; the euro sign is U+20AC, so it shows that
// the limit is Windows-1252 and not Latin-1.
TEST(SettingsFile, EscapesAndWindows1252Characters) {
    const ParseResult r =
        ParseText("[Output 1]\nName = \"a\\\\b\\\"c\\xe9\xe2\x82\xac\"\nComments = \"\"\nUpdateRate = -1\n", "e.txt");
    ASSERT_TRUE(r.ok()) << r.error->toString().toStdString();
    EXPECT_EQ(Get(r.settings, 1, "Name"), Value(QString::fromUtf8("a\\b\"c\xc3\xa9\xe2\x82\xac")));
    // An empty text in quotes is a value that clears the comment, unlike a missing key, which
    // leaves it alone.
    EXPECT_EQ(Get(r.settings, 1, "Comments"), Value(QString()));
    EXPECT_EQ(Get(r.settings, 1, "UpdateRate"), Value(-1.0f));
}

// ---------------------------------------------------------------------------
// Round trips

DeviceSettings Awkward() {
    // Fills every field of every output with values that are hard to carry, so that a field
    // dropped or rounded by a writer or reader breaks the comparison in the round trips.
    DeviceSettings d;
    d.firmware = QStringLiteral("Vantor V2.10 \"beta\"");
    // Picked by n % 6, so output 1 gets 0.2 and output 6 gets 10. 1000 / 3 has no short decimal
    // form and needs enough digits to come back as the same float.
    const float rates[] = {10.0f, 0.2f, -1.0f, 1000.0f / 3.0f, 0.0f, 100.0f};
    for (int n = 1; n <= kOutputCount; ++n) {
        OutputSettings& o = d.outputs[n];
        for (const ChannelField& f : ChannelFields()) {
            Value v;
            switch (f.kind) {
            // Odd outputs get the smallest 32-bit number, even ones a number near the largest:
            // output 2 gets 2147483645. The smallest is written as a difference because 2147483648
            // alone does not fit an int.
            case FieldKind::Whole: v = std::int32_t(n % 2 ? -2147483647 - 1 : 2147483647 - n); break;
            case FieldKind::Real: v = rates[n % 6]; break;
            case FieldKind::Scale: v = QStringLiteral("19607.8"); break;
            case FieldKind::Text:
                // A tab, a backslash, quotes, two characters outside ASCII, a blank that trimming
                // would lose, and two codes that the text form has to escape.
                v = QString::fromUtf8("Tab\there \\ \"q\" \xc3\xa9\xe2\x82\xac ") + QChar(0x81) + QChar(0x01);
                break;
            }
            o.values[PositionOf(f)] = v;
        }
    }
    return d;
}

TEST(SettingsFile, TextRoundTripIsExact) {
    const DeviceSettings d = Awkward();
    // A fixed UTC time makes the heading line predictable, so it can be compared character by
    // character.
    const QByteArray text =
        WriteText(d, {QStringLiteral("vantorctl 2.0.0"), QDateTime(QDate(2026, 12, 15), QTime(10, 42), Qt::UTC),
                      QStringLiteral("/dev/ttyUSB0")});
    EXPECT_TRUE(text.startsWith("# Vantor device settings \xe2\x80\x94 written by vantorctl 2.0.0 on "
                                "2026-12-15T10:42:00Z from /dev/ttyUSB0\n[Device]\nFirmware = "));
    // One field a line, in the order of the table, with nothing that could
    // break a line or a diff: control characters are escaped.
    EXPECT_TRUE(text.contains("\n[Output 1]\nSourceChannel = -2147483648\nMessage = \"Tab\\x09here \\\\ \\\"q\\\" "));
    // The float nearest to 0.2 is written as 0.2, not with the digits of its exact binary value.
    EXPECT_TRUE(text.contains("UpdateRate = 0.2\nName = \"Tab"));
    // The text ends with the two escaped codes right before the closing quote, each as two
    // hexadecimal digits.
    EXPECT_TRUE(text.contains("\\x81\\x01\"\n"));
    EXPECT_TRUE(text.contains("UpdateRate = 0.2\n"));
    const ParseResult back = ParseText(text, "rt.txt");
    ASSERT_TRUE(back.ok()) << back.error->toString().toStdString();
    // Equality covers the floats bit for bit in effect: 333.33334 must be written with enough
    // digits to give the same float again.
    EXPECT_EQ(back.settings, d);
}

TEST(SettingsFile, JsonRoundTripIsExact) {
    const DeviceSettings d = Awkward();
    const QByteArray json = WriteJson(d);
    // SourceChannel stands first, so the fields keep the table's order. A QJsonObject would sort
    // its keys by name and put others, such as Message, before it.
    EXPECT_TRUE(json.contains("\"outputs\": {\n    \"1\": {\n      \"SourceChannel\": -2147483648,"));
    const ParseResult back = Parse(json, "rt.json");
    ASSERT_TRUE(back.ok()) << back.error->toString().toStdString();
    // JSON numbers have no 32-bit type, so the extremes of the whole fields show that none is
    // rounded or cut on the way.
    EXPECT_EQ(back.settings, d);
    // An empty set of settings is valid JSON too.
    EXPECT_TRUE(Parse(WriteJson({}), "e.json").ok());
}

// ---------------------------------------------------------------------------
// Differences

TEST(SettingsDiff, OnlyDifferingFieldsInWriteOrder) {
    // The device side is the awkward set: outputs 3 and 5 are odd, so their whole fields hold
    // -2147483648, and each scale is 19607.8.
    DeviceSettings device = Awkward();
    const ParseResult file = ParseText("[Output 3]\nComments = \"bank 1\"\nOutputScale = \"0.25\"\n"
                                       "SourceChannel = -2147483648\n[Output 5]\nLength = 8\n",
                                       "d.txt");
    ASSERT_TRUE(file.ok());
    const std::vector<Change> all = Diff(device, file.settings);
    // The file names four values and one equals the device's. The fields it does not name are no
    // differences, although the device holds values for them.
    ASSERT_EQ(all.size(), 3u); // SourceChannel of output 3 is already so
    // Output by output, each in the order a whole-record write sends.
    EXPECT_EQ(Describe(all[0]), QStringLiteral("Output 3 OutputScale: \"19607.8\" -> \"0.25\""));
    // Comments stands before OutputScale in the file but after it here. Only the first 22
    // characters are compared, since the old value is the long awkward text.
    EXPECT_EQ(Describe(all[1]).left(22), QStringLiteral("Output 3 Comments: \"Ta"));
    EXPECT_EQ(Describe(all[2]), QStringLiteral("Output 5 Length: -2147483648 -> 8"));
    // The third argument narrows the result to the outputs listed; the two changes of output 3
    // drop out.
    const std::vector<Change> five = Diff(device, file.settings, {5});
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].output, 5);
    EXPECT_TRUE(Diff(file.settings, file.settings).empty());
}

TEST(SettingsDiff, OutputLists) {
    QString why;
    // Both ends of a range belong to it: 5-8 gives 5, 6, 7 and 8.
    EXPECT_EQ(ParseOutputList(QStringLiteral("1,3,5-8"), &why), (std::set<int>{1, 3, 5, 6, 7, 8}));
    EXPECT_EQ(ParseOutputList(QStringLiteral("16"), &why), (std::set<int>{16}));
    // Numbers outside 1 to 16, a range running backwards, letters, an empty item, a second dash
    // and an empty list are refused whole; no part of the list is used.
    for (const char* bad : {"0", "17", "3-1", "a", "1,,2", "1-2-3", ""}) {
        EXPECT_FALSE(ParseOutputList(QLatin1String(bad), &why)) << bad;
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(SettingsFile, EveryFieldHasItsWireCode) {
    std::set<int> codes;
    for (const ChannelField& f : ChannelFields()) codes.insert(WireCode(f));
    // A set drops duplicates, so equal sizes mean that no two fields share a code. With a shared
    // code, an echo could not be matched to one field.
    EXPECT_EQ(codes.size(), ChannelFields().size());
    // The set is sorted: its first and last elements bound the codes to 0 and 18.
    EXPECT_EQ(*codes.begin(), 0);
    EXPECT_EQ(*codes.rbegin(), 18);
}

} // namespace
} // namespace vcfg::settings
