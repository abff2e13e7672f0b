#include "buttonctl/caption.h"

#include <algorithm>

namespace pictile {

QString shortenCaption(const QString& caption, const QFontMetrics& metrics, int width) {
    const qsizetype whole = caption.size();
    // The lengths the caption takes as characters are dropped from its end
    // are every length not followed by a low surrogate, and inside a run of
    // low surrogates every second one counted back from the run's end. The
    // longest of them that is at most m: m itself, or the one before it.
    auto lengthAtMost = [&](qsizetype m) {
        if (m <= 0) return qsizetype{0};
        if (m >= whole || !caption.at(m).isLowSurrogate()) return m;
        qsizetype runEnd = m;
        while (runEnd < whole && caption.at(runEnd).isLowSurrogate()) ++runEnd;
        return (runEnd - m) % 2 == 0 ? m : m - 1;
    };
    auto widthOf = [&](qsizetype length) { return metrics.horizontalAdvance(caption.first(length)); };

    // Is the caption wider than the rectangle? A beginning that already is
    // answers it without measuring the rest. tooWide: a length (before
    // rounding down as above) whose beginning does not fit, even without
    // the dots.
    constexpr qsizetype kFirstProbe = 64;
    qsizetype tooWide = whole;
    for (qsizetype probe = kFirstProbe;; probe *= 2) {
        if (probe >= whole) {
            if (widthOf(whole) <= width) return caption;
            break;
        }
        if (widthOf(lengthAtMost(probe)) > width) {
            tooWide = probe;
            break;
        }
    }

    // The longest beginning below tooWide that fits with the dots; the
    // empty one when none does.
    const int dots = metrics.horizontalAdvance(QStringLiteral("..."));
    qsizetype fits = 0;
    while (tooWide - fits > 1) {
        const qsizetype mid = fits + (tooWide - fits) / 2;
        (widthOf(lengthAtMost(mid)) + dots <= width ? fits : tooWide) = mid;
    }
    return caption.first(lengthAtMost(fits)) + QStringLiteral("...");
}

} // namespace pictile
