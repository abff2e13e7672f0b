#pragma once
// Locale-aware number reading shared by every window of the configurator:
// the numeric test of an entry and its conversion to a whole number, both in
// the user's locale (QLocale(), the system's unless a test chose another).
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace vcfg {

// The text read as a number in the locale: surrounding blanks, a sign, digit
// grouping, the locale's decimal separator and an exponent are accepted. The
// empty text, letters, and infinities or NaN spelled out fail.
std::optional<double> ReadNumber(const QString& text, const QLocale& locale = QLocale());

// Whether ReadNumber succeeds.
bool IsNumeric(const QString& text, const QLocale& locale = QLocale());

// Nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);

// The text read as a number and rounded half to even into a signed 32-bit or
// 16-bit whole number; nullopt when the text is not a number or the rounded
// value does not fit.
std::optional<std::int32_t> ToWhole32(const QString& text, const QLocale& locale = QLocale());
std::optional<std::int16_t> ToWhole16(const QString& text, const QLocale& locale = QLocale());

// The text without leading and trailing blanks (the space character only;
// other white space stays).
QString TrimBlanks(const QString& text);

// A whole number as decimal text: digits, a minus sign when negative, no blanks.
QString DecimalText(std::int64_t value);

} // namespace vcfg
