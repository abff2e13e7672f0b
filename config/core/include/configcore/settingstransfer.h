#pragma once
// Settings files to and from the device through its control
// (Device::control()): the device's settings as the control's store holds
// them after a read, and the write of a difference with the check of every
// echo, as a whole-record write checks its echoes.
#include "configcore/settingsdiff.h"

#include "host/dispatch.h"

#include <QObject>

#include <functional>
#include <span>
#include <vector>

namespace vcfg {
class Device;
}

namespace vcfg::settings {

// Every setting of outputs 1..16 as the device's control holds them (after
// a full read: as the device reported them), with the firmware text given.
DeviceSettings FromControl(Device& device, const std::optional<QString>& firmware);

// Whether the device kept what was sent, by the rules of the echo checks:
// whole numbers equal, Message and Filter (and the other texts) trimmed and
// without regard to case, scales as the user's decimal separator decides,
// the update rate as the same period in whole milliseconds.
bool KeptAsSent(const ChannelField& field, const Value& sent, const Value& kept);

// The outcome of sending `total` settings of which `sent` went out,
// `confirmed` were echoed and `refused` of those with another value.
QString SendSummary(bool linkLost, int sent, int total, int confirmed, int refused);

// One write of a difference: each change put on the device in the order
// given (Diff's order is the order a whole-record write uses), each put that
// went out a matched expectation of the device (Device::expectEcho), whose
// echo the device hands back as it arrives. Sending stops at the first put
// whose write ends the link (the control's Disconnect): what follows is not
// sent.
class SettingsWriter {
public:
    SettingsWriter() = default;
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;
    ~SettingsWriter() { Finish(); }

    struct Result {
        Change change;
        Value sent;                // what goes on the wire
        bool wentOut = false;      // the put was written to the device
        std::optional<Value> kept; // the echo; nullopt while none arrived
        bool keptAsSent = false;
    };

    // The puts go to device's control. keepSending, when given, is asked
    // after each put that went out; false stops the sending there (what
    // follows is not sent). The write takes its echoes for itself: a
    // whole-record write's counted expectations still waiting are dropped.
    void Send(Device& device, const std::vector<Change>& changes, const std::function<bool()>& keepSending = {});
    // A control event, as LinkSession's observer sees it: the link's end.
    void OnEvent(host::DispId id, std::span<const host::Variant> params);
    // No more echoes are taken: the device's matched expectations still
    // waiting are dropped. The results stay.
    void Finish();
    // Some put that went out still waits for its echo.
    bool waiting() const;
    // One per change given, in order, whether it went out or not.
    const std::vector<Result>& results() const { return results_; }
    // The link ended (the control's Disconnect) since Send began.
    bool linkLost() const { return linkLost_; }
    void setLinkLost() { linkLost_ = true; }
    int sentCount() const;
    // Puts the device echoed (confirmed), and puts that went out without an
    // echo (unconfirmed: not seen back, which says nothing of what the
    // device kept).
    int confirmed() const;
    int unconfirmed() const;
    // Puts the device echoed with another value: it refused or changed them.
    int refusals() const;

    // "Output 3 OutputOffset: sent 25, device kept 0", or "..., not seen
    // back", or "...: not sent"; for a kept value "Output 3 OutputOffset: 25
    // kept".
    static QString Describe(const Result& result);
    // The write's outcome in one line: "the link was lost after 48 of 63
    // settings were sent: 11 confirmed, 37 unconfirmed (not seen back)"
    // once the link ended, else "63 settings written, 2 refused or changed by
    // the device" (and ", 1 unconfirmed (not seen back)" when echoes are
    // missing).
    QString Summary() const;

private:
    std::vector<Result> results_;
    bool linkLost_ = false;
    Device* device_ = nullptr;
    QMetaObject::Connection echoes_;
};

} // namespace vcfg::settings
