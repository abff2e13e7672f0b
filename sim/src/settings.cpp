/*
 * Decides which type a setting code's value has and builds the settings the device starts with
 * when nothing is stored. The factory table is constant data with one row per output;
 * InitialSettings copies it into a fresh Settings, keyed by setting code. The types it stores have
 * to agree with FormOf, because ReadValue types incoming text by FormOf while FormatValue prints
 * whichever type is held.
 */
#include "sim/settings.h"

namespace vantor::sim {

// Scales are texts although they hold numbers, so they are echoed as written; printed as a real
// with six decimals, "0.0000305" would lose digits. A code not listed here counts as Integer, so
// an answer from this function does not show that the code exists.
Form FormOf(int code) {
    switch (code) {
    case kMessage:
    case kFilter:
    case kOutputScale:
    case kDisplayScale:
    case kName:
    case kComments: return Form::Text;
    case kUpdateRate: return Form::Real;
    default: return Form::Integer;
    }
}

namespace {

// Rows are filled by position, and neighbouring integers can be swapped without an error. The
// "Mass Air Flow" row ends 20.0f, 1, 2, 1, 0, 0, 100: rate 20, options 1, type 2, mode 1, aux 0,
// default 0, timeout 100.
struct Row {
    const char* name;
    const char* comments;
    const char* message;
    const char* filter;
    std::int32_t source, index, length, storage;
    const char* outputScale;
    std::int32_t outputOffset;
    const char* displayScale;
    std::int32_t displayOffset;
    float rate;
    std::int32_t options, type, mode, aux, defaultValue, timeout;
};

// Offsets and defaults are in microvolts, scales in microvolts per bit,
// timeouts in milliseconds, rates in updates per second.
constexpr Row kFactory[kChannelCount] = {
    {"Engine Speed", "RPM, 0.25 per bit", "7DF 02 01 0C", "7E8 04 41 0C", 1, 24, 16, 1, "0.25", 0, "0.25", 0, 10.0f, 0,
     2, 1, 0, 0, 250},
    {"Vehicle Speed", "km/h", "7DF 02 01 0D", "7E8 03 41 0D", 1, 24, 8, 0, "19607.8", 0, "1", 0, 5.0f, 0, 4, 0, 0, 0,
     250},
    {"Coolant Temp", "deg C, 40 below zero at 0", "7DF 02 01 05", "7E8 03 41 05", 1, 24, 8, 0, "19607.8", 0, "1", -40,
     1.0f, 0, 8, 0, 0, 0, 500},
    {"Intake Air Temp", "deg C", "7DF 02 01 0F", "7E8 03 41 0F", 1, 24, 8, 0, "19607.8", 0, "1", -40, 2.0f, 0, 8, 0, 0,
     0, 500},
    {"Throttle Position", "percent", "7DF 02 01 11", "7E8 03 41 11", 1, 24, 8, 0, "19607.8", 0, "0.392157", 0, 0.5f, 0,
     4, 0, 0, 0, 250},
    {"Mass Air Flow", "g/s, 0.01 per bit", "7DF 02 01 10", "7E8 04 41 10", 1, 24, 16, 1, "76.2951", 0, "0.01", 0, 20.0f,
     1, 2, 1, 0, 0, 100},
    {"Fuel Level", "percent of tank", "7DF 02 01 2F", "7E8 03 41 2F", 1, 24, 8, 0, "19607.8", 0, "0.392157", 0, 1.0f, 0,
     8, 0, 0, 2500000, 1000},
    {"Engine Load", "calculated, percent", "7DF 02 01 04", "7E8 03 41 04", 1, 24, 8, 0, "19607.8", 0, "0.392157", 0,
     2.0f, 0, 4, 0, 0, 0, 250},
    {"Timing Advance", "degrees before TDC", "7DF 02 01 0E", "7E8 03 41 0E", 1, 24, 8, 2, "19607.8", -2500000, "0.5",
     -64, 5.0f, 0, 2, 2, 0, 0, 250},
    {"Manifold Pressure", "kPa absolute", "7DF 02 01 0B", "7E8 03 41 0B", 1, 24, 8, 0, "19607.8", 0, "1", 0, 1.0f, 0, 8,
     0, 0, 0, 500},
    {"Battery Voltage", "control module supply", "7DF 02 01 42", "7E8 04 41 42", 2, 24, 16, 1, "76.2951", 0, "0.001", 0,
     0.2f, 0, 4, 0, 0, 0, 1000},
    {"Ambient Temp", "deg C", "7DF 02 01 46", "7E8 03 41 46", 2, 24, 8, 0, "19607.8", 0, "1", -40, 2.0f, 0, 2, 0, 0, 0,
     1000},
    {"Oil Temp", "deg C", "7DF 02 01 5C", "7E8 03 41 5C", 2, 24, 8, 0, "19607.8", 0, "1", -40, 1.0f, 0, 8, 0, 0, 0,
     1000},
    {"Fuel Rate", "L/h, 0.05 per bit", "7DF 02 01 5E", "7E8 04 41 5E", 2, 24, 16, 1, "76.2951", 0, "0.05", 0, 0.0f, 0,
     1, 0, 0, 0, 500},
    {"Lambda", "bank 1 sensor 1", "7DF 02 01 24", "7E8 06 41 24", 2, 24, 16, 1, "76.2951", 0, "0.0000305", 0, 10.0f, 2,
     4, 3, 7, 0, 250},
    {"Spare", "not wired", ",", ",", 0, 0, 8, 0, "1", 0, "1", 0, 4.0f, 0, 2, 0, 0, 0, 250},
};

} // namespace

Settings InitialSettings() {
    Settings s;
    // The table needs a full row for every channel. With kChannelCount raised and no row added,
    // the texts of the new row would be null, which std::string cannot be built from.
    for (int i = 0; i < kChannelCount; ++i) {
        const Row& r = kFactory[i];
        auto& f = s[i].fields;
        f[kSourceChannel] = r.source;
        f[kMessage] = std::string(r.message);
        f[kFilter] = std::string(r.filter);
        f[kIndex] = r.index;
        f[kLength] = r.length;
        f[kStorageType] = r.storage;
        f[kOutputScale] = std::string(r.outputScale);
        f[kOutputOffset] = r.outputOffset;
        f[kDisplayScale] = std::string(r.displayScale);
        f[kDisplayOffset] = r.displayOffset;
        // Must stay a float: held as an integer, a rate of 10 would be reported as "10" until a
        // put replaced it, and as "10.000000" afterwards.
        f[kUpdateRate] = r.rate;
        f[kName] = std::string(r.name);
        f[kOptions] = r.options;
        f[kOutputType] = r.type;
        f[kOutputMode] = r.mode;
        f[kAuxValue] = r.aux;
        f[kDefaultValue] = r.defaultValue;
        f[kTimeout] = r.timeout;
        f[kComments] = std::string(r.comments);
    }
    return s;
}

} // namespace vantor::sim
