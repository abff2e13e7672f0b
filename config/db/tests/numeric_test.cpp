// The numeric test and the whole-number conversions every window uses.
#include "configdb/numeric.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const QLocale kDot(QLocale::English, QLocale::UnitedStates);
const QLocale kComma(QLocale::German, QLocale::Germany);

struct NumericCase {
    const char* name;
    const char* text;
    std::optional<double> dot;   // reading in the "." locale
    std::optional<double> comma; // reading in the "," locale
};

class NumericTable : public ::testing::TestWithParam<NumericCase> {};

TEST_P(NumericTable, ReadsAsTheLocaleWrites) {
    const NumericCase& c = GetParam();
    const QString t = QString::fromUtf8(c.text);
    EXPECT_EQ(vcfg::ReadNumber(t, kDot), c.dot);
    EXPECT_EQ(vcfg::IsNumeric(t, kDot), c.dot.has_value());
    EXPECT_EQ(vcfg::ReadNumber(t, kComma), c.comma);
    EXPECT_EQ(vcfg::IsNumeric(t, kComma), c.comma.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumericTable,
    ::testing::Values(
        NumericCase{"plain", "42", 42.0, 42.0},
        NumericCase{"negative", "-1", -1.0, -1.0},
        NumericCase{"plus_sign", "+5", 5.0, 5.0},
        NumericCase{"surrounding_blanks", "  7  ", 7.0, 7.0},
        NumericCase{"point_decimal", "1.5", 1.5, std::nullopt},
        NumericCase{"comma_decimal", "1,5", std::nullopt, 1.5},
        NumericCase{"grouping_dot_locale", "1,000", 1000.0, 1.0},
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

struct WholeCase {
    const char* name;
    const char* text;
    std::optional<std::int32_t> whole32;
    std::optional<std::int16_t> whole16;
};

class WholeTable : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeTable, RoundsHalfToEvenWithinRange) {
    const WholeCase& c = GetParam();
    EXPECT_EQ(vcfg::ToWhole32(QString::fromUtf8(c.text), kDot), c.whole32);
    EXPECT_EQ(vcfg::ToWhole16(QString::fromUtf8(c.text), kDot), c.whole16);
}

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

TEST(Whole, ReadsTheCommaLocale) {
    EXPECT_EQ(vcfg::ToWhole32(QStringLiteral("2,5"), kComma), 2);
    EXPECT_EQ(vcfg::ToWhole16(QStringLiteral("3,5"), kComma), 4);
    EXPECT_EQ(vcfg::ToWhole32(QStringLiteral("2.5"), kComma), std::nullopt);
}

TEST(TrimBlanks, RemovesSpacesOnly) {
    EXPECT_EQ(vcfg::TrimBlanks(QStringLiteral("  Pump  ")), QStringLiteral("Pump"));
    EXPECT_EQ(vcfg::TrimBlanks(QStringLiteral("   ")), QString());
    EXPECT_EQ(vcfg::TrimBlanks(QStringLiteral("\tPump ")), QStringLiteral("\tPump"));
    EXPECT_EQ(vcfg::TrimBlanks(QStringLiteral("a b")), QStringLiteral("a b"));
}

} // namespace
