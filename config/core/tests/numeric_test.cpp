// The numeric test and the whole-number conversions every window uses.
#include "configcore/numeric.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The locales are fixed rather than taken from the machine, so the expected readings do not depend
// on where the tests run. The two give "." and "," opposite roles: what is the decimal separator
// in one is the grouping mark in the other.
const QLocale kDot(QLocale::English, QLocale::UnitedStates);
const QLocale kComma(QLocale::German, QLocale::Germany);

// One text with the reading expected under each locale; std::nullopt means the text must be
// refused there. The two columns differ exactly where a separator is involved: "1.5" is 1.5 with
// kDot and refused with kComma, and "1,5" the other way round.
struct NumericCase {
    const char* name;
    // Gtest builds the test's name from this, so it may hold only letters, digits and underscores
    // and must not repeat within its table.
    const char* text;
    std::optional<double> dot;   // reading in the "." locale
    std::optional<double> comma; // reading in the "," locale
};

class NumericTable : public ::testing::TestWithParam<NumericCase> {};

// ReadNumber and IsNumeric are checked side by side on the same text, so a change that makes one
// accept what the other refuses fails here. The doubles are compared exactly, which works because
// the table's values, such as 1.5, have exact binary forms.
TEST_P(NumericTable, ReadsAsTheLocaleWrites) {
    const NumericCase& c = GetParam();
    const QString t = QString::fromUtf8(c.text);
    EXPECT_EQ(vcfg::ReadNumber(t, kDot), c.dot);
    EXPECT_EQ(vcfg::IsNumeric(t, kDot), c.dot.has_value());
    EXPECT_EQ(vcfg::ReadNumber(t, kComma), c.comma);
    EXPECT_EQ(vcfg::IsNumeric(t, kComma), c.comma.has_value());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, NumericTable,
    ::testing::Values(
        NumericCase{"plain", "42", 42.0, 42.0},
        NumericCase{"negative", "-1", -1.0, -1.0},
        NumericCase{"plus_sign", "+5", 5.0, 5.0},
        NumericCase{"surrounding_blanks", "  7  ", 7.0, 7.0},
        NumericCase{"point_decimal", "1.5", 1.5, std::nullopt},
        NumericCase{"comma_decimal", "1,5", std::nullopt, 1.5},
        // Digit grouping is refused: "1,000" would reach the device as 1.
        NumericCase{"grouping_dot_locale", "1,000", std::nullopt, 1.0},
        NumericCase{"grouping_comma_locale", "1.000", 1.0, std::nullopt},
        NumericCase{"grouped_with_decimals", "1,000.5", std::nullopt, std::nullopt},
        NumericCase{"grouped_with_decimal_comma", "1.000,5", std::nullopt, std::nullopt},
        NumericCase{"exponent", "1e3", 1000.0, 1000.0},
        NumericCase{"empty", "", std::nullopt, std::nullopt},
        NumericCase{"blank", " ", std::nullopt, std::nullopt},
        NumericCase{"letters", "abc", std::nullopt, std::nullopt},
        NumericCase{"digits_then_letters", "12a", std::nullopt, std::nullopt},
        // The locale reader knows these words; a user does not mean a number.
        NumericCase{"infinity_word", "inf", std::nullopt, std::nullopt},
        NumericCase{"nan_word", "nan", std::nullopt, std::nullopt},
        NumericCase{"two_commas", "1,5,6", std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<NumericCase>& i) { return std::string(i.param.name); });
// clang-format on

struct WholeCase {
    const char* name;
    const char* text;
    // The 32-bit and 16-bit results stand apart because the same text can fit one and not the
    // other: "32768" is a valid whole32 but has no whole16.
    std::optional<std::int32_t> whole32;
    std::optional<std::int16_t> whole16;
};

class WholeTable : public ::testing::TestWithParam<WholeCase> {};

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The range is judged
// on the rounded result, not on the typed number: "32767.5" becomes 32768, which the 32-bit
// conversion returns and the 16-bit one refuses. Out of range gives std::nullopt, neither a
// clamped nor a wrapped value.
TEST_P(WholeTable, RoundsHalfToEvenWithinRange) {
    const WholeCase& c = GetParam();
    EXPECT_EQ(vcfg::ToWhole32(QString::fromUtf8(c.text), kDot), c.whole32);
    EXPECT_EQ(vcfg::ToWhole16(QString::fromUtf8(c.text), kDot), c.whole16);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeTable,
    ::testing::Values(
        WholeCase{"half_down_to_even", "2.5", 2, 2},
        WholeCase{"half_up_to_even", "3.5", 4, 4},
        WholeCase{"negative_half", "-2.5", -2, -2},
        WholeCase{"below_half", "2.49", 2, 2},
        WholeCase{"short_max", "32767", 32767, 32767},
        WholeCase{"short_overflow", "32768", 32768, std::nullopt},
        WholeCase{"short_min", "-32768", -32768, -32768},
        WholeCase{"rounds_into_short_overflow", "32767.5", 32768, std::nullopt},
        WholeCase{"long_max", "2147483647", 2147483647, std::nullopt},
        WholeCase{"long_overflow", "2147483648", std::nullopt, std::nullopt},
        WholeCase{"long_min", "-2147483648", std::numeric_limits<std::int32_t>::min(), std::nullopt},
        WholeCase{"huge_exponent", "1e300", std::nullopt, std::nullopt},
        WholeCase{"not_a_number", "x", std::nullopt, std::nullopt},
        WholeCase{"empty", "", std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<WholeCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST(Whole, ReadsTheCommaLocale) {
    // Rounding follows the reading, so the tie rule holds for a decimal comma too: "2,5" goes down
    // to 2 and "3,5" goes up to 4.
    EXPECT_EQ(vcfg::ToWhole32(QStringLiteral("2,5"), kComma), 2);
    EXPECT_EQ(vcfg::ToWhole16(QStringLiteral("3,5"), kComma), 4);
    // The point is this locale's grouping mark, so the text is refused instead of being taken as
    // 25 or as 2.5.
    EXPECT_EQ(vcfg::ToWhole32(QStringLiteral("2.5"), kComma), std::nullopt);
}

// One typed entry, the width it is read at and the fault expected. Unlike ToWhole32 and ToWhole16,
// these readers do not round: a fraction is a NotWhole fault, as "15e-1" (1.5) shows, while "1e3"
// passes as 1000.
struct WholeEntryCase {
    const char* name;
    bool comma;
    // 16 selects ReadWhole16; the test sends any other number to ReadWhole32.
    int bits;
    const char* text;
    vcfg::WholeFault fault;
    // Compared only when fault is None; the 0 in the refused rows is a filler and says nothing
    // about what the entry holds then.
    std::int64_t value;
};

class WholeEntryTable : public ::testing::TestWithParam<WholeEntryCase> {};

// The locale's decimal separator alone makes an entry NotWhole, even where the value would be
// whole: "12.0" with kDot and "2,0" with kComma. The other locale's separator gives NotNumeric
// instead, as "2.5" does with kComma.
TEST_P(WholeEntryTable, TypedWholeNumbersAreReadOneWay) {
    const WholeEntryCase& c = GetParam();
    const QString t = QString::fromUtf8(c.text);
    const QLocale& l = c.comma ? kComma : kDot;
    const vcfg::WholeEntry e = c.bits == 16 ? vcfg::ReadWhole16(t, l) : vcfg::ReadWhole32(t, l);
    EXPECT_EQ(e.fault, c.fault);
    // ok() must say the same as fault, since callers may test either one.
    EXPECT_EQ(e.ok(), c.fault == vcfg::WholeFault::None);
    if (e.ok()) {
        EXPECT_EQ(e.value, c.value);
    }
}

using vcfg::WholeFault;
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeEntryTable,
    ::testing::Values(
        WholeEntryCase{"plain", false, 32, "25", WholeFault::None, 25},
        WholeEntryCase{"blanks_and_sign", false, 32, " -7 ", WholeFault::None, -7},
        WholeEntryCase{"exponent_gives_whole", false, 32, "1e3", WholeFault::None, 1000},
        WholeEntryCase{"point_in_dot_locale", false, 32, "12.0", WholeFault::NotWhole, 0},
        WholeEntryCase{"comma_in_comma_locale", true, 32, "2,5", WholeFault::NotWhole, 0},
        WholeEntryCase{"whole_written_with_comma", true, 32, "2,0", WholeFault::NotWhole, 0},
        // The separator is looked for first, as the editor always judged it.
        WholeEntryCase{"separator_before_letters", false, 32, "abc.d", WholeFault::NotWhole, 0},
        WholeEntryCase{"exponent_gives_fraction", false, 32, "15e-1", WholeFault::NotWhole, 0},
        WholeEntryCase{"grouping_dot_locale", false, 32, "1,000", WholeFault::NotNumeric, 0},
        WholeEntryCase{"grouping_comma_locale", true, 32, "1.000", WholeFault::NotNumeric, 0},
        WholeEntryCase{"point_in_comma_locale", true, 32, "2.5", WholeFault::NotNumeric, 0},
        WholeEntryCase{"letters", false, 32, "abc", WholeFault::NotNumeric, 0},
        WholeEntryCase{"empty", false, 32, "", WholeFault::NotNumeric, 0},
        WholeEntryCase{"long_min", false, 32, "-2147483648", WholeFault::None, INT32_MIN},
        WholeEntryCase{"long_overflow", false, 32, "2147483648", WholeFault::OutOfRange, 0},
        WholeEntryCase{"huge_exponent", true, 32, "1e99", WholeFault::OutOfRange, 0},
        WholeEntryCase{"short_max", false, 16, "32767", WholeFault::None, 32767},
        WholeEntryCase{"short_overflow", true, 16, "40000", WholeFault::OutOfRange, 0}),
    [](const ::testing::TestParamInfo<WholeEntryCase>& i) { return std::string(i.param.name); });
// clang-format on

struct ScaleTextCase {
    const char* name;
    bool comma;
    const char* typed;
    // The exact text expected, not just its value: blanks and trailing zeros count, so " 2 " stays
    // " 2 " and "1.000" stays "1.000".
    const char* sent; // nullptr: no number
};

class ScaleTextTable : public ::testing::TestWithParam<ScaleTextCase> {};

// With kComma a decimal comma is rewritten as a point, "1,5" to "1.5", and a text already written
// with a point passes unchanged. Mixing both, as in "1.000,5", is refused. With kDot a comma is
// refused, so "1,5" gives no text at all.
TEST_P(ScaleTextTable, ScalesTravelWithAPoint) {
    const ScaleTextCase& c = GetParam();
    const std::optional<QString> sent = vcfg::ScaleText(QString::fromUtf8(c.typed), c.comma ? kComma : kDot);
    if (c.sent) {
        EXPECT_EQ(sent, QString::fromUtf8(c.sent));
    } else {
        EXPECT_EQ(sent, std::nullopt);
    }
    // Whatever ScaleText hands out must also pass IsScaleText, which takes no locale; this ties
    // the two functions together for the accepted rows.
    if (sent) {
        EXPECT_TRUE(vcfg::IsScaleText(*sent));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, ScaleTextTable,
    ::testing::Values(ScaleTextCase{"dot_decimal", false, "1.5", "1.5"},
                      ScaleTextCase{"dot_blanks_kept", false, " 2 ", " 2 "},
                      ScaleTextCase{"dot_comma_is_grouping", false, "1,5", nullptr},
                      ScaleTextCase{"dot_grouped", false, "1,000", nullptr},
                      ScaleTextCase{"dot_letters", false, "abc", nullptr},
                      ScaleTextCase{"dot_empty", false, "", nullptr},
                      ScaleTextCase{"comma_decimal", true, "1,5", "1.5"},
                      ScaleTextCase{"comma_whole", true, "2", "2"},
                      // As the device reports scales and the editor shows them.
                      ScaleTextCase{"comma_locale_point", true, "1.5", "1.5"},
                      ScaleTextCase{"comma_locale_device_text", true, "1.000", "1.000"},
                      ScaleTextCase{"comma_grouped", true, "1.000,5", nullptr},
                      ScaleTextCase{"comma_two_commas", true, "1,2,3", nullptr},
                      ScaleTextCase{"comma_letters_with_comma", true, "abc,def", nullptr}),
    [](const ::testing::TestParamInfo<ScaleTextCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST(TrimBlanks, RemovesSpacesOnly) {
    EXPECT_EQ(vcfg::TrimBlanks(QStringLiteral("  Pump  ")), QStringLiteral("Pump"));
    // QString compares a null and an empty string as equal, so this row asks only for no
    // characters and does not fix which of the two comes back.
    EXPECT_EQ(vcfg::TrimBlanks(QStringLiteral("   ")), QString());
    // The leading tab stays while the trailing space goes. QString::trimmed() would remove both,
    // so it cannot stand in for TrimBlanks.
    EXPECT_EQ(vcfg::TrimBlanks(QStringLiteral("\tPump ")), QStringLiteral("\tPump"));
    // Only the ends are trimmed; a space between words is part of the text.
    EXPECT_EQ(vcfg::TrimBlanks(QStringLiteral("a b")), QStringLiteral("a b"));
}

} // namespace
