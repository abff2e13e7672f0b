/*
 * Holds the one State shared by its callers and converts between update periods in milliseconds
 * and rates, passing -1 and 0 through unchanged.
 */
#include "configcore/configstate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vcfg {

namespace {
State& instance() {
    static State s;
    return s;
}
} // namespace

State& state() { return instance(); }

std::int32_t RateToPeriod(float rate) {
    if (rate == -1.0f || rate == 0.0f) return static_cast<std::int32_t>(rate);
    const double period = 1000.0 / static_cast<double>(rate);
    if (std::isnan(period)) return 0;
    // The default floating-point rounding mode is to nearest, ties to even.
    const double r = std::nearbyint(period);
    // Clamped before the cast, which is undefined outside the 32-bit range: a rate of 1e-9 gives
    // 1e12, hence the maximum.
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

float PeriodToRate(std::int32_t periodMs) {
    if (periodMs == -1) return -1.0f;
    if (periodMs < 1) return 0.0f;
    return static_cast<float>(1000.0 / static_cast<double>(periodMs));
}

// PeriodToRate turns -5 into rate 0, which reads back as 0, so 0 is what its echo must match.
std::int32_t SentPeriod(std::int32_t periodMs) { return periodMs == -1 ? -1 : std::max(periodMs, 0); }

} // namespace vcfg
