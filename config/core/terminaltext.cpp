/*
 * Makes text fit to print on a terminal by writing control characters as hex escapes, so ESC
 * appears as \x1B. TerminalText keeps line feeds, while QuotedValue escapes them too and shortens
 * long values.
 */
#include "configcore/terminaltext.h"

namespace vcfg {

namespace {

constexpr qsizetype kShownChars = 60;

bool IsControl(char16_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }

QString Escaped(QStringView text, bool keepLineEnds) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (IsControl(u) && !(keepLineEnds && u == u'\n'))
            out += QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else out += c;
    }
    return out;
}

} // namespace

QString TerminalText(const QString& text) { return Escaped(text, true); }

QString QuotedValue(const QString& value) {
    // The limit counts the characters before escaping, so the printed text can be longer than 60.
    if (value.size() <= kShownChars) return QLatin1Char('"') + Escaped(value, false) + QLatin1Char('"');
    return QStringLiteral("\"%1\u2026\" (%2 characters)")
        .arg(Escaped(QStringView(value).left(kShownChars), false))
        .arg(value.size());
}

} // namespace vcfg
