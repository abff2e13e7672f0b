#pragma once
// The control's memory of the last known settings of every channel.
#include "linkctl/protocol.h"

#include <array>
#include <cstdint>
#include <string>

namespace linkctl {

// One channel's settings, in the field order the configurator's records share.
// Texts are kept as the single bytes that travel on the wire.
struct ChannelRecord {
    std::string Name;
    std::int32_t SourceChannel = 0;
    std::int32_t Value = 0;
    std::int32_t ChannelNumber = 0;
    std::int32_t Index = 0;
    std::int32_t Length = 0;
    std::int32_t StorageType = 0;
    std::string OutputScale;
    std::int32_t OutputOffset = 0;
    std::string DisplayScale;
    std::int32_t DisplayOffset = 0;
    float UpdateRate = 0.0f;
    std::int32_t Options = 0;
    std::int32_t OutputType = 0;
    std::string Message;
    std::string Filter;
    std::int32_t Timeout = 0;
    std::int32_t DefaultValue = 0;
    std::int32_t OutputMode = 0;
    std::int32_t AuxValue = 0;
    std::string Comments;
    friend bool operator==(const ChannelRecord&, const ChannelRecord&) = default;
};

// The field of a record that a code names; nullptr when the code has no
// field of that form.
std::int32_t* IntegerField(ChannelRecord& r, int code);
std::string* TextField(ChannelRecord& r, int code);
inline const std::int32_t* IntegerField(const ChannelRecord& r, int code) {
    return IntegerField(const_cast<ChannelRecord&>(r), code);
}
inline const std::string* TextField(const ChannelRecord& r, int code) {
    return TextField(const_cast<ChannelRecord&>(r), code);
}

// Entries for channels 0 to 24, never cleared.
class ChannelSettingsStore {
public:
    static constexpr std::size_t kEntries = protocol::kLastChannel + 1;
    // nullptr for a channel without an entry: nothing outside the table is
    // ever touched.
    ChannelRecord* entry(std::int32_t channel) {
        return protocol::ChannelInStore(channel) ? &records_[static_cast<std::size_t>(channel)] : nullptr;
    }
    const ChannelRecord* entry(std::int32_t channel) const {
        return protocol::ChannelInStore(channel) ? &records_[static_cast<std::size_t>(channel)] : nullptr;
    }
    bool inUse(std::int32_t channel) const {
        return protocol::ChannelInStore(channel) && inUse_[static_cast<std::size_t>(channel)];
    }
    // Sets the in-use mark and ChannelNumber of the entry the first time.
    void markInUse(std::int32_t channel) {
        if (!protocol::ChannelInStore(channel) || inUse_[static_cast<std::size_t>(channel)]) return;
        inUse_[static_cast<std::size_t>(channel)] = true;
        records_[static_cast<std::size_t>(channel)].ChannelNumber = channel;
    }
    void reset() { *this = ChannelSettingsStore(); }

private:
    std::array<ChannelRecord, kEntries> records_{};
    std::array<bool, kEntries> inUse_{};
};

} // namespace linkctl
