#pragma once
// The main window's device connection without the window: the tick that
// parses, pings, counts down a connection attempt, keeps the link alive and
// times it out; the control's events into the device's ChannelTable with its
// echo checks;
// the Read, Save, Restore and Connect commands and the channel
// uninitialization dialogue. It works on its Device (the connection's state),
// its control (Device::control()) and the process state (state()),
// asks the user through Prompts and shows everything through its Device's
// signals.
// Whoever owns the session calls Tick every kTickMs milliseconds.
#include "configcore/channelprompt.h"
#include "configcore/configstate.h"
#include "configcore/device.h"
#include "configcore/hotplug.h"
#include "configcore/reporttap.h"

#include "host/dispatch.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace vcfg {

struct ChannelField;

// The firmware revision as the configurator shows it: "QZ5 Firmware" reads
// "Vantor".
QString FirmwareText(const QString& version);

// "the read is incomplete: Output 5 OutputScale did not arrive", naming at
// most ten settings ("Output 1 Name, Output 1 Message and 3 more did not
// arrive"); `missing` as "Output 5 OutputScale".
QString IncompleteReadText(const QStringList& missing);

// Advised to the control, it receives the control's events.
class LinkSession : public host::EventSink {
public:
    static constexpr int kTickMs = 100;
    static constexpr std::int16_t kMenuConnectTicks = 50;   // Device, Connect
    static constexpr std::int16_t kButtonConnectTicks = 10; // the Connect button
    static constexpr std::int16_t kPingRetries = 3;
    static constexpr std::int16_t kTicksPerKeepAlive = 10;

    // Echoes are checked by the device's rules and staging; what there is to
    // show goes out as the device's signals; prompts asks the user.
    LinkSession(Device& device, Prompts& prompts);
    Device& device() { return device_; }

    // Rebuilds the record-name list from the parameter table; false when the
    // table cannot be read. The tick runs it while *stale (the library's
    // RecordListStale) is set, and clears that; without them that step does
    // nothing and succeeds.
    using RecordListRebuild = std::function<bool()>;
    void setRecordList(bool* stale, RecordListRebuild rebuild) {
        recordListStale_ = stale;
        rebuildRecordList_ = std::move(rebuild);
    }

    // Sees every event of the control after the session has handled it
    // (a write that waits for its echoes, a read that waits for its end).
    using EventObserver = std::function<void(host::DispId id, std::span<const host::Variant> params)>;
    void setEventObserver(EventObserver observer) { observer_ = std::move(observer); }

    // Sees every live value (code 100) of outputs 1..16 as it arrives, index
    // 0..15, whether or not a read was asked for (the tile's number waits for
    // one; trends and recordings do not).
    using LiveObserver = std::function<void(int index, std::int32_t value)>;
    void setLiveObserver(LiveObserver observer) { liveObserver_ = std::move(observer); }

    // The initial connection state of a freshly loaded main window: idle,
    // "Not Connected", link commands disabled, no countdown, full retries.
    void Load();

    // One tick. A tick that falls due while an earlier one waits on a modal
    // box returns at once, so the steps of one tick keep their order.
    void Tick();

    // Connect: the port number and Connect to the control, then a countdown
    // of that many ticks for the device's first answer.
    void Connect(std::int16_t countdown);
    void ReadSettings();    // hides the tiles' texts, asks for every setting
    void SaveSettings();    // hides the tiles' texts, stores, then reads back
    void RestoreSettings(); // hides the tiles' texts; the read follows the next answer
    // Asks which output to clear (0: all, stored and reloaded).
    void UninitializeChannel();
    // The user ends the link: the control's port is released (ClosePort,
    // Hush left as it is) so another port may be chosen, the window goes
    // back to idle, and no reconnect is tried. A new Connect opens again.
    void Disconnect();
    // Connected, connecting, or waiting to connect again: Disconnect has
    // something to end.
    bool linkActive() const { return device_.DeviceConnected || awaitingReplug_; }

    // The ping; every ping of the session goes through here. The device
    // answers in order, so once it has answered a ping sent after a read was
    // asked for, its report is over. The read is whole when every setting of
    // outputs 1..16 has been reported since it was asked for (an empty text
    // counts, seen on the wire); else the full report is asked for again, at
    // most kReadRetries times, and then the read has failed.
    void Ping();
    static constexpr int kReadRetries = 2;
    // The last read asked for has been reported whole, and no read was asked
    // for since.
    bool readComplete() const { return readComplete_; }
    // The last read asked for failed: settings were still missing after its
    // last report. readFailure() says which (IncompleteReadText).
    bool readIncomplete() const { return !readFailure_.isEmpty(); }
    const QString& readFailure() const { return readFailure_; }
    // "Output 5 OutputScale" for each setting not reported since the read
    // was asked for, output by output.
    QStringList missingSettings() const;
    // Outputs all of whose settings were reported since the read was asked for.
    int outputsReported() const;
    // Pings sent and answers received since the last Connect.
    std::int64_t pingsSent() const { return pingsSent_; }
    std::int64_t pingAnswers() const { return answers_; }

    // A control event by dispatch number, as the control raises it.
    void OnEvent(host::DispId id, std::span<const host::Variant> params) override;

    // The device answered for the first time since a connect.
    void ConnectedSwitch();
    // The link ended (or never was): tiles hidden, commands back, status t.
    void DisconnectedReset(const QString& statusText);

    // An established link ended because the port's node went away (the
    // adapter was unplugged): the session waits for the same path to come
    // back and then connects again, and the read follows as after any
    // connect. The control's port is closed first, so a plain node path
    // (/dev/ttyUSB0) gets its number back. Off with [Communications]
    // Reconnect=0 in VantorConfig.ini.
    // A network port's link that ends is a dropped connection: with
    // Reconnect on, the session tries the server again after a pause of
    // kFirstRetryPauseMs that doubles up to kMaxRetryPauseMs, connects once
    // it listens, and reads as after any connect.
    static constexpr int kFirstRetryPauseMs = 1000;
    static constexpr int kMaxRetryPauseMs = 10000;
    bool awaitingReplug() const { return awaitingReplug_; }
    int retryPauseMs() const { return retryPauseMs_; }
    static bool ReconnectEnabled();
    // A hot-plug notice: while waiting for the adapter, one that brings its
    // path back is looked at now rather than at the next one-second step.
    void OnHotplug(const hotplug::Event& e);
    // The control is about to show a message box. A failed write shows its
    // box before the control ends the link with Disconnect, and the adapter
    // may be back before the user closes it: whether the port's node went
    // away is looked at now (and on every tick held back while a box is
    // up), so that the link's end still counts as an unplug in either
    // order, and the status line stops saying "Connected" meanwhile.
    void OnControlMessage();

    // The port a failed Connect was made on ("COM3"), offered for diagnosis
    // through Device::diagnoseOffered; empty while none is. A Connect
    // failed when the control reported Disconnect before the device
    // answered; the offer is withdrawn when the control next opens a port.
    const QString& diagnoseOffer() const { return diagnoseOffer_; }

private:
    void OnSetting(const ChannelField& field, int index, const host::Variant& value);
    void OnFirmwareRevision(const QString& version);
    bool RebuildRecordList();

    void HandleEvent(host::DispId id, std::span<const host::Variant> params);
    void RequestRead();
    void ReportOver();
    void Arrived(int channel, const ChannelField& field);
    void ArrivedEmpty(int channel, int code);
    void WatchEmptyReports();
    void ReconnectWhenBack();
    void NoticeRemoval();
    // The adapter of an established link is gone: the port is closed and
    // the session waits for it (or, with Reconnect off, only says so).
    void WaitForAdapter();
    void LookAgainForRemovedNode();
    void OfferDiagnose(const QString& port);

    Device& device_;
    Prompts& prompts_;
    RecordListRebuild rebuildRecordList_;
    EventObserver observer_;
    bool* recordListStale_ = nullptr;
    LiveObserver liveObserver_;
    bool inTick_ = false;
    // Pings sent and answers received since the last Connect; the pings sent
    // when the read in progress was asked for.
    std::int64_t pingsSent_ = 0;
    std::int64_t answers_ = 0;
    std::int64_t readFence_ = 0;
    bool readInProgress_ = false;
    bool readComplete_ = false;
    int readRetries_ = 0;
    QString readFailure_;
    // Per output, a bit per setting (ChannelFields() order) reported since the
    // read was asked for.
    std::array<std::uint32_t, kOutputCount> arrived_{};
    EmptyReportTap emptyReports_{[this](int channel, int code) { ArrivedEmpty(channel, code); }};
    void ConnectOnce(std::int16_t countdown, bool retrying);
    // The next try of a dropped network link after a pause twice as long (at most kMaxRetryPauseMs).
    void WaitLongerForServer();
    QByteArray watchedNode_; // the port's path as resolved at the last Connect
    bool awaitingReplug_ = false;
    int retryPauseMs_ = 0; // the pause before the next try of a dropped network link
    bool retrying_ = false; // the Connect under way is a try of a dropped network link
    QDeadlineTimer retryAt_;
    bool adapterRemoved_ = false; // seen gone while the link was up, before its Disconnect
    // One-second looks left for the node of a link that just ended to go.
    static constexpr int kRemovalLooks = 3;
    int removalLooks_ = 0;
    QString connectPort_; // "COM3" while a Connect waits for the device's first answer
    QString diagnoseOffer_;
};

} // namespace vcfg
