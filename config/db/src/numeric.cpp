#include "configdb/numeric.h"

#include <cmath>
#include <limits>

namespace vcfg {

std::optional<double> ReadNumber(const QString& text, const QLocale& locale) {
    bool ok = false;
    const double v = locale.toDouble(text, &ok);
    // QLocale reads "inf" and "nan"; a word is not a number to a user.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool IsNumeric(const QString& text, const QLocale& locale) { return ReadNumber(text, locale).has_value(); }

double RoundHalfEven(double value) {
    // nearbyint follows the current rounding mode; the program never changes
    // it from the default, which is to nearest with ties to even.
    return std::nearbyint(value);
}

namespace {
template <typename T>
std::optional<T> ToWhole(const QString& text, const QLocale& locale) {
    const auto v = ReadNumber(text, locale);
    if (!v) return std::nullopt;
    const double r = RoundHalfEven(*v);
    if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
        r > static_cast<double>(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(r);
}
} // namespace

std::optional<std::int32_t> ToWhole32(const QString& text, const QLocale& locale) {
    return ToWhole<std::int32_t>(text, locale);
}

std::optional<std::int16_t> ToWhole16(const QString& text, const QLocale& locale) {
    return ToWhole<std::int16_t>(text, locale);
}

QString TrimBlanks(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' ')) ++b;
    while (e > b && text[e - 1] == QLatin1Char(' ')) --e;
    return text.mid(b, e - b);
}

QString DecimalText(std::int64_t value) { return QString::number(value); }

} // namespace vcfg
