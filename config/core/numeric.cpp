#include "configcore/numeric.h"

#include <cmath>
#include <limits>

namespace vcfg {

std::optional<double> ReadNumber(const QString& text, const QLocale& locale) {
    // A group separator would let "1,000" pass as 1000 here and reach the
    // device, which reads it as 1.
    QLocale strict = locale;
    strict.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = strict.toDouble(text, &ok);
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

WholeEntry ReadWhole(const QString& text, std::int64_t min, std::int64_t max, const QLocale& locale) {
    WholeEntry e;
    if (text.contains(locale.decimalPoint())) {
        e.fault = WholeFault::NotWhole;
        return e;
    }
    const std::optional<double> v = ReadNumber(text, locale);
    if (!v) {
        e.fault = WholeFault::NotNumeric;
        return e;
    }
    if (std::trunc(*v) != *v) {
        e.fault = WholeFault::NotWhole;
        return e;
    }
    // The bounds in use (16 and 32 bits) are exact in a double.
    if (*v < static_cast<double>(min) || *v > static_cast<double>(max)) {
        e.fault = WholeFault::OutOfRange;
        return e;
    }
    e.fault = WholeFault::None;
    e.value = static_cast<std::int64_t>(*v);
    return e;
}

std::optional<QString> ScaleText(const QString& typed, const QLocale& locale) {
    const QString point = QStringLiteral(".");
    const QString separator = locale.decimalPoint();
    if (IsNumeric(typed, locale)) {
        QString t = typed;
        if (const qsizetype i = t.indexOf(separator); separator != point && i >= 0)
            t.replace(i, separator.size(), point);
        return t;
    }
    if (separator != point && IsScaleText(typed)) return typed;
    return std::nullopt;
}

bool IsScaleText(const QString& text) { return ReadNumber(text, QLocale::c()).has_value(); }

QString TrimBlanks(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' ')) ++b;
    while (e > b && text[e - 1] == QLatin1Char(' ')) --e;
    return text.mid(b, e - b);
}

QString DecimalText(std::int64_t value) { return QString::number(value); }

} // namespace vcfg
