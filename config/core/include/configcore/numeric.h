#pragma once
// The one place where the configurator reads the numbers a user types, and
// the conversions every window uses: the editor's scale, offset and period,
// the whole-number and scale fields of the parameter table, and the answers
// that name an output. All in the user's locale (QLocale(), the system's
// unless a test chose another).
//
// One reading everywhere: the locale's decimal separator is accepted, digit
// grouping is not ("1,000" is no number where "." is the decimal separator,
// "1.000" none where "," is), surrounding blanks, a sign and an exponent are.
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace vcfg {

// The text read as a number in the locale, as above. The empty text,
// letters, group separators, and infinities or NaN spelled out fail.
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

// A whole number typed by the user, and what is wrong with it when it is not
// one. Checked in this order: the locale's decimal separator anywhere
// (NotWhole: "2,5" and "2,0" where "," is the separator, "12.0" where "."
// is); not a number (NotNumeric, group separators included); a value with a
// fraction, as an exponent can give (NotWhole); outside [min, max]
// (OutOfRange). value is the number as read, never rounded.
enum class WholeFault { None, NotWhole, NotNumeric, OutOfRange };
struct WholeEntry {
    WholeFault fault = WholeFault::NotNumeric;
    std::int64_t value = 0;
    bool ok() const { return fault == WholeFault::None; }
};
WholeEntry ReadWhole(const QString& text, std::int64_t min, std::int64_t max, const QLocale& locale = QLocale());
inline WholeEntry ReadWhole32(const QString& text, const QLocale& locale = QLocale()) {
    return ReadWhole(text, INT32_MIN, INT32_MAX, locale);
}
inline WholeEntry ReadWhole16(const QString& text, const QLocale& locale = QLocale()) {
    return ReadWhole(text, INT16_MIN, INT16_MAX, locale);
}

// A scale typed by the user as the device gets it and the table keeps it:
// with "." as the decimal separator whatever the locale. A text that reads
// in the locale gets its decimal separator replaced by "."; where the locale
// does not use ".", a text written with "." (as the device reports scales)
// is taken as it is. nullopt when the text is no number either way.
std::optional<QString> ScaleText(const QString& typed, const QLocale& locale = QLocale());

// Whether a text is a scale as it travels and is stored: a number with "."
// as the decimal separator and no grouping, whatever the user's locale.
bool IsScaleText(const QString& text);

// The text without leading and trailing blanks (the space character only;
// other white space stays).
QString TrimBlanks(const QString& text);

// A whole number as decimal text: digits, a minus sign when negative, no blanks.
QString DecimalText(std::int64_t value);

} // namespace vcfg
