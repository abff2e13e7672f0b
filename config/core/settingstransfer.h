#pragma once
// Settings files to and from the device through the live control
// (state().QZ5Parser1): the device's settings as the control's store holds
// them after a read, and the write of a difference with the check of every
// echo, as a whole-record write checks its echoes.
#include "settingsdiff.h"

#include "host/dispatch.h"

#include <span>
#include <vector>

namespace vcfg::settings {

// Every setting of outputs 1..16 as the control holds them (after a full
// read: as the device reported them), with the firmware text given.
DeviceSettings FromControl(const std::optional<QString>& firmware);

// Whether the device kept what was sent, by the rules of the echo checks:
// whole numbers equal, Message and Filter (and the other texts) trimmed and
// without regard to case, scales as the user's decimal separator decides,
// the update rate as the same period in whole milliseconds.
bool KeptAsSent(const ChannelField& field, const Value& sent, const Value& kept);

// One write of a difference: each change put on the device in the order
// given (Diff's order is the order a whole-record write uses), then each
// echo taken as it arrives.
class SettingsWriter {
public:
    struct Result {
        Change change;
        Value sent;                // what went on the wire
        std::optional<Value> kept; // the echo; nullopt while none arrived
        bool keptAsSent = false;
    };

    void Send(const std::vector<Change>& changes);
    // A control event, as LinkSession's observer sees it.
    void OnEvent(host::DispId id, std::span<const host::Variant> params);
    // Some put still waits for its echo.
    bool waiting() const;
    const std::vector<Result>& results() const { return results_; }
    // Puts the device refused or changed, or never answered.
    int refusals() const;

    // "Output 3 OutputOffset: sent 25, device kept 0", or "..., no echo from
    // the device"; for a kept value "Output 3 OutputOffset: 25 kept".
    static QString Describe(const Result& result);

private:
    std::vector<Result> results_;
};

} // namespace vcfg::settings
