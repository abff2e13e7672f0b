/*
 * Compares echoed texts and scales with the sent ones, ignoring spaces at either end, and formats
 * rates for display.
 */
#include "configcore/echocheck.h"

#include <QLocale>

namespace vcfg::echo {

QString TrimSpaces(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.mid(b, e - b);
}

bool TextsMatch(const QString& sent, const QString& received) {
    return TrimSpaces(sent).compare(TrimSpaces(received), Qt::CaseInsensitive) == 0;
}

namespace {
void ReplaceFirstComma(QString& s) {
    const qsizetype i = s.indexOf(',');
    if (i >= 0) s[i] = '.';
}
} // namespace

ScaleCheck CompareScale(QString& sent, const QString& received, bool decimalIsDot) {
    ScaleCheck r;
    if (decimalIsDot) {
        r.shownReceived = received;
        const QString a = TrimSpaces(sent), b = TrimSpaces(received);
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        bool okA = false, okB = false;
        const float fa = c.toFloat(a, &okA);
        const float fb = c.toFloat(b, &okB);
        // Numbers match by value, so "1.50" equals "1.5"; if either side does not parse, as
        // "1,500" with group separators rejected, the trimmed texts must be identical.
        r.equal = (okA && okB) ? fa == fb : a == b;
        return r;
    }
    // This branch compares text only: "1,5" matches "1.5", but "1.50" does not. The caller's sent
    // text keeps the replaced separator.
    ReplaceFirstComma(sent);
    r.shownReceived = received;
    ReplaceFirstComma(r.shownReceived);
    r.equal = TrimSpaces(sent) == TrimSpaces(r.shownReceived);
    return r;
}

QString FormatRate(float rate) {
    QLocale l;
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l.toString(static_cast<double>(rate), 'g', 7);
}

} // namespace vcfg::echo
