#pragma once
// How an echo of the device is compared with what was sent, by kind of
// setting. Pure functions; the handlers decide when to check.
#include <QString>

namespace vcfg::echo {

// Removes leading and trailing blanks (spaces only, as the texts travel).
QString TrimSpaces(const QString& s);

// Message and Filter: trimmed, without regard to letter case.
bool TextsMatch(const QString& sent, const QString& received);

// OutputScale and DisplayScale.
// With a "." locale both trimmed texts are read as single-precision numbers
// and compared as numbers; when either side is no number, the trimmed texts
// must be equal character for character (such a comparison never throws).
// Otherwise the first "," of sent (kept changed: it is the caller's staging
// record) and of received is replaced by "." and the trimmed texts must be
// equal. shownReceived is the received text as the error box shows it.
struct ScaleCheck {
    bool equal = false;
    QString shownReceived;
};
ScaleCheck CompareScale(QString& sent, const QString& received, bool decimalIsDot);

// A single-precision rate as the user's number format writes it: up to
// seven significant digits, no trailing zeros ("10", "2.5", "0,25").
QString FormatRate(float rate);

} // namespace vcfg::echo
