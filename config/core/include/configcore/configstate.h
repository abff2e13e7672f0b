#pragma once
// What the configurator still keeps process-wide: the user's decimal
// separator. What belongs to a connection (the outputs' settings, the link's
// state, what waits for echoes) is its Device's (device.h); the record names
// and the library's flags are its RecordLibrary's (config/db). Everything
// here is touched from the one user-interface thread only; nothing is
// locked.
#include "host/dispatch.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace vcfg {

// One output's settings. Texts are kept exactly as received or entered; the
// two scales stay texts so the device's digits and separator survive.
// UpdateRate is a period in whole milliseconds, not a rate.
struct ChannelSettings {
    QString Name;
    std::int32_t SourceChannel = 0; // 0: the output was cleared
    std::int32_t Value = 0;
    std::int32_t Index = 0;
    std::int32_t Length = 0;
    std::int32_t StorageType = 0;
    QString OutputScale;
    std::int32_t OutputOffset = 0;
    QString DisplayScale;
    std::int32_t DisplayOffset = 0;
    std::int32_t UpdateRate = 0; // period, ms
    std::int32_t Options = 0;
    std::int32_t OutputType = 0;
    QString Message;
    QString Filter;
    std::int32_t Timeout = 0;
    std::int32_t DefaultValue = 0;
    std::int32_t OutputMode = 0;
    std::int32_t AuxValue = 0;
    QString Comments;

    friend bool operator==(const ChannelSettings&, const ChannelSettings&) = default;
};

inline constexpr int kOutputCount = 16;

struct State {
    // Shared scalars.
    bool DecimalIsDot = true; // the user's decimal separator is "."
};

// The process's state.
State& state();

// Rate (updates per second) -> period in whole milliseconds: -1 and 0 stay
// as they are, anything else is 1000 / rate rounded half to even. A rate so
// small that the period does not fit clamps to the 32-bit range; a rate that
// is not a number gives 0.
std::int32_t RateToPeriod(float rate);
// Period in milliseconds -> the rate sent for it, the one rule of every
// writer (the editor, Assign and Load, vantorctl's records assign and
// export): -1 goes as -1, a period below 1 as 0, any other as 1000 / period
// in single precision.
float PeriodToRate(std::int32_t periodMs);
// The period staged for what PeriodToRate sends: -1, 0 for any period below
// 1, else the period itself.
std::int32_t SentPeriod(std::int32_t periodMs);

} // namespace vcfg
