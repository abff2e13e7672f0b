#pragma once
// The simulated device's channel settings: sixteen outputs, each with the
// nineteen settings named by field codes 0 to 18.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace vantor::sim {

inline constexpr int kChannelCount = 16; // outputs 1..16 on the wire
inline constexpr int kSettingCount = 19; // field codes 0..18
inline constexpr int kLiveCode = 100;    // live output value, reported only

// Field codes with a meaning of their own in the device model.
enum Code : int {
    kSourceChannel = 0,
    kMessage = 1,
    kFilter = 2,
    kIndex = 3,
    kLength = 4,
    kStorageType = 5,
    kOutputScale = 6,
    kOutputOffset = 7,
    kDisplayScale = 8,
    kDisplayOffset = 9,
    kUpdateRate = 10,
    kName = 11,
    kOptions = 12,
    kOutputType = 13,
    kOutputMode = 14,
    kAuxValue = 15,
    kDefaultValue = 16,
    kTimeout = 17,
    kComments = 18,
};

enum class Form { Integer, Real, Text };

// One setting's value in the form of its code: Integer → int32, Real → float,
// Text → bytes (never CR, LF or NUL).
using Value = std::variant<std::int32_t, float, std::string>;

struct Channel {
    std::array<Value, kSettingCount> fields;

    std::int32_t integer(int code) const { return std::get<std::int32_t>(fields[code]); }
    float real(int code) const { return std::get<float>(fields[code]); }
    const std::string& text(int code) const { return std::get<std::string>(fields[code]); }
};

// Index = channel number - 1.
using Settings = std::array<Channel, kChannelCount>;

constexpr bool IsSettingCode(int code) { return code >= 0 && code < kSettingCount; }
constexpr bool IsOutputChannel(int channel) { return channel >= 1 && channel <= kChannelCount; }

// Form of a setting code; code must satisfy IsSettingCode.
Form FormOf(int code);

// The settings a factory-fresh device starts with: every output configured
// with plausible bus messages, scales and rates; output types 2, 4, 8 and 1.
Settings InitialSettings();

} // namespace vantor::sim
