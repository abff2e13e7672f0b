#include "linksession.h"

#include "appinfo.h"
#include "channelfield.h"
#include "echocheck.h"
#include "journal.h"
#include "parserctl.h"

#include "numeric.h"

#include "profile.h"
#include "startup.h"

#include "linkctl/netlink.h"

#include <QFile>
#include <QScopedValueRollback>

#include <unistd.h>

#include <exception>
#include <utility>

namespace vcfg {

namespace {

bool NodePresent(const QByteArray& node, int mode) { return ::access(node.constData(), mode) == 0; }

bool IsNetwork(const QByteArray& node) { return linkctl::net::IsNetworkTarget(node.toStdString()); }

// Whether something listens at a network port again: one short connection,
// closed at once, so a server that is still down costs no Connect (and no
// message box) and at most this long a wait.
constexpr int kProbeMs = 300;
bool Listens(const QByteArray& node) {
    const auto address = linkctl::net::ParseAddress(node.toStdString());
    if (!address) return false;
    linkctl::net::Link probe;
    return probe.connect(*address, kProbeMs).ok();
}

namespace disp = qz5::disp;
namespace ev = qz5::ev;

// Takes one count for a checking echo; false when no check is due.
bool ConsumeEcho() {
    State& s = state();
    if (s.PendingEchoCount <= 0) return false;
    --s.PendingEchoCount;
    return true;
}

const ChannelQuestion kUninitQuestion{
    QStringLiteral("Enter the Channel Number to Uninitialize.\r\n\r\nEnter 0 to Unitialize ALL channels.\r\n\r\n"
                   "Warning! Entering zero clears all Channel settings from NVRAM."),
    QStringLiteral("Enter the Channel Number to Uninitialize.\r\n\r\nEnter 0 to Unitialize ALL channels."),
    QStringLiteral("Channel Uninitialization"),
    3,
    QStringLiteral("Invalid Input."),
};

} // namespace

QString IncompleteReadText(const QStringList& missing) {
    constexpr int kNamed = 10;
    QString names = missing.mid(0, kNamed).join(QStringLiteral(", "));
    if (missing.size() > kNamed) names += QStringLiteral(" and %1 more").arg(missing.size() - kNamed);
    return QStringLiteral("the read is incomplete: %1 did not arrive").arg(names);
}

QString FirmwareText(const QString& version) {
    QString shown = version;
    shown.replace(QStringLiteral("QZ5 Firmware"), QStringLiteral("Vantor"), Qt::CaseSensitive);
    return shown;
}

LinkSession::LinkSession(LinkView& view) : view_(view) {}

void LinkSession::Load() {
    State& s = state();
    s.DeviceConnected = false;
    s.ReadRequested = false;
    s.TickCount = 0;
    s.LinkEstablished = false;
    s.RestorePending = false;
    view_.showStatus(QStringLiteral("Not Connected"));
    view_.showPortText(QString());
    view_.setLinkCommandsEnabled(false);
    s.ConnectCountdown = 0;
    s.PingRetries = kPingRetries;
}

// ---------------------------------------------------------------------------
// The tick

bool LinkSession::RebuildRecordList() {
    if (!rebuildRecordList_) return true;
    try {
        return rebuildRecordList_();
    } catch (const std::exception&) {
        return false;
    }
}

void LinkSession::Tick() {
    // A modal box opened inside a tick runs its own event loop; the ticks
    // that fall due meanwhile are held back.
    if (inTick_) {
        NoticeRemoval();
        return;
    }
    QScopedValueRollback<bool> busy(inTick_, true);
    State& s = state();

    // A step that fails skips the rest of the normal path; the keep-alive
    // steps still run.
    bool ok = true;
    if (s.RecordListStale) {
        ok = RebuildRecordList();
        // Cleared after a failed rebuild too: a table that cannot be read
        // must not hold up parsing and pinging on every later tick.
        s.RecordListStale = false;
    }
    if (ok && s.DeviceConnected) ok = qz5::Call(disp::ParseCommands);
    if (ok) {
        ++s.TickCount;
        if (!s.LinkEstablished && s.DeviceConnected) {
            ok = qz5::Call(disp::PingIt);
            if (ok) {
                ++pingsSent_;
                if (s.ConnectCountdown > 0 && --s.ConnectCountdown == 0) {
                    view_.warning(QStringLiteral("Unable to Connect With Selected COM Port."), appinfo::Title());
                    view_.showStatus(QStringLiteral("Unable to Connect With Selected COM Port"));
                }
                return;
            }
        }
    }
    if (s.TickCount < kTicksPerKeepAlive) return;
    s.TickCount = 0;
    if (!s.DeviceConnected) {
        LookAgainForRemovedNode();
        ReconnectWhenBack();
        return;
    }
    if (s.PingRetries > 0) {
        Ping();
        --s.PingRetries;
        return;
    }
    s.DeviceConnected = false;
    DisconnectedReset(QStringLiteral("Disconnected by Software Timeout"));
}

// ---------------------------------------------------------------------------
// Commands

void LinkSession::Connect(std::int16_t countdown) {
    State& s = state();
    awaitingReplug_ = false;
    adapterRemoved_ = false;
    removalLooks_ = 0;
    watchedNode_ = QFile::encodeName(startup::ResolvePort(s.ComPortNumber).path);
    qz5::Call(disp::SetSerialPortNumber, {host::Variant(std::int32_t(s.ComPortNumber))});
    journal::SetPort(QStringLiteral("COM%1").arg(s.ComPortNumber));
    pingsSent_ = answers_ = 0;
    readInProgress_ = false;
    connectPort_ = QStringLiteral("COM%1").arg(s.ComPortNumber);
    WatchEmptyReports();
    qz5::Call(disp::Connect);
    s.ConnectCountdown = countdown;
}

void LinkSession::Ping() {
    if (qz5::Call(disp::PingIt)) ++pingsSent_;
}

void LinkSession::RequestRead() {
    WatchEmptyReports();
    arrived_.fill(0);
    readRetries_ = 0;
    readFailure_.clear();
    readInProgress_ = true;
    readComplete_ = false;
    qz5::Call(disp::ReadCurrentSettings);
    readFence_ = pingsSent_;
}

// The report of the read in progress is over (a ping sent after it was
// asked for has been answered).
void LinkSession::ReportOver() {
    const QStringList missing = missingSettings();
    if (missing.isEmpty()) {
        readInProgress_ = false;
        readComplete_ = true;
        return;
    }
    if (readRetries_ < kReadRetries) {
        // What arrived so far still counts; the next report brings the rest.
        ++readRetries_;
        qz5::Call(disp::ReadCurrentSettings);
        readFence_ = pingsSent_;
        return;
    }
    readInProgress_ = false;
    readFailure_ = IncompleteReadText(missing);
}

void LinkSession::Arrived(int channel, const ChannelField& field) {
    if (channel < 1 || channel > kOutputCount) return;
    arrived_[static_cast<std::size_t>(channel - 1)] |= 1u << (&field - ChannelFields().data());
}

QStringList LinkSession::missingSettings() const {
    QStringList missing;
    for (int n = 1; n <= kOutputCount; ++n)
        for (const ChannelField& f : ChannelFields())
            if (!(arrived_[static_cast<std::size_t>(n - 1)] & (1u << (&f - ChannelFields().data()))))
                missing << QStringLiteral("Output %1 %2").arg(n).arg(QLatin1String(f.name));
    return missing;
}

int LinkSession::outputsReported() const {
    const std::uint32_t all = (1u << ChannelFields().size()) - 1;
    int n = 0;
    for (const std::uint32_t bits : arrived_) n += (bits & all) == all ? 1 : 0;
    return n;
}

void LinkSession::WatchEmptyReports() {
    const host::Control* c = state().QZ5Parser1;
    if (c && emptyReports_.control() != c) emptyReports_.Attach(*c);
}

void LinkSession::ArrivedEmpty(int channel, int code) {
    const linkctl::protocol::FieldInfo* info = linkctl::protocol::FieldOf(code);
    if (!info) return;
    for (const ChannelField& f : ChannelFields())
        if (info->name == f.name) Arrived(channel, f);
}

void LinkSession::ReadSettings() {
    view_.hideTileTexts();
    RequestRead();
    state().ReadRequested = true;
}

void LinkSession::SaveSettings() {
    view_.hideTileTexts();
    qz5::Call(disp::SaveCurrentSettings);
    RequestRead();
}

void LinkSession::RestoreSettings() {
    view_.hideTileTexts();
    qz5::Call(disp::RestoreSavedSettings);
    state().RestorePending = true;
}

void LinkSession::UninitializeChannel() {
    const std::optional<QString> answer = AskChannelNumber(view_, kUninitQuestion);
    if (!answer) return;
    const double value = RoundHalfEven(ReadNumber(*answer).value_or(-1.0));
    if (value < 0) return;
    if (*answer == QStringLiteral("0")) {
        for (int n = 1; n <= kOutputCount; ++n) {
            qz5::PutLong(disp::SourceChannel, n, 0);
            view_.clearTileTexts(n - 1);
        }
        qz5::Call(disp::SaveCurrentSettings);
        qz5::Call(disp::RestoreSavedSettings);
        return;
    }
    if (value >= 1 && value <= kOutputCount) {
        const int output = static_cast<int>(value);
        qz5::PutLong(disp::SourceChannel, output, 0);
        view_.clearTileTexts(output - 1);
        RequestRead();
    }
}

// ---------------------------------------------------------------------------
// Control events

void LinkSession::OnEvent(host::DispId id, std::span<const host::Variant> params) {
    HandleEvent(id, params);
    if (observer_) observer_(id, params);
}

void LinkSession::HandleEvent(host::DispId id, std::span<const host::Variant> params) {
    State& s = state();
    switch (id) {
    case ev::FirmwareRevision:
        OnFirmwareRevision(params.empty() ? QString() : qz5::ToText(params[0]).value_or(QString()));
        return;
    case ev::Disconnect: {
        // Already down and waiting for the adapter or the server: a write
        // that failed on the dead port reports the same loss again once its
        // box is closed.
        if (awaitingReplug_ && !s.DeviceConnected && !s.LinkEstablished) return;
        // An adapter pulled out while the link was up: its node is gone, or
        // was seen gone while the control's box about the failed write was
        // up (the adapter may be back by now).
        const bool network = IsNetwork(watchedNode_);
        const bool seenGone = std::exchange(adapterRemoved_, false);
        const bool removed = s.LinkEstablished && !watchedNode_.isEmpty() && !network &&
                             (seenGone || !NodePresent(watchedNode_, F_OK));
        // A network link that ends is a dropped connection, as an unplugged
        // adapter is for a local one.
        const bool dropped = s.LinkEstablished && network;
        const bool established = s.LinkEstablished;
        // Before the device's first answer: the Connect itself failed.
        const QString failedPort = s.LinkEstablished ? QString() : std::exchange(connectPort_, QString());
        s.DeviceConnected = false;
        DisconnectedReset(QStringLiteral("Disconnected by OCX"));
        if (!failedPort.isEmpty()) OfferDiagnose(failedPort);
        if (dropped) {
            awaitingReplug_ = ReconnectEnabled();
            retryPauseMs_ = kFirstRetryPauseMs;
            retryAt_ = QDeadlineTimer(retryPauseMs_);
            view_.showPortText(awaitingReplug_ ? QStringLiteral("The connection was lost; trying again")
                                               : QStringLiteral("The connection was lost"));
        }
        // A read can see the hang-up before the kernel has removed the node:
        // it is looked at again at the next one-second steps.
        if (removed) WaitForAdapter();
        else if (established && !network && !watchedNode_.isEmpty()) removalLooks_ = kRemovalLooks;
        return;
    }
    case ev::Connect:
        s.DeviceConnected = true;
        OfferDiagnose({});
        return;
    default: break;
    }

    // The setting events and the live value carry (value, channel);
    // channels outside 1..16 have no tile and no table entry and are ignored.
    const ChannelField* field = FieldOfEvent(id);
    if ((!field && id != ev::Value) || params.size() < 2) return;
    const std::optional<std::int32_t> channel = qz5::ToLong(params[1]);
    if (!channel || *channel < 1 || *channel > kOutputCount) return;
    const int i = *channel - 1;
    if (field) {
        Arrived(*channel, *field);
        OnSetting(*field, i, params[0]);
        return;
    }
    const std::int32_t value = qz5::ToLong(params[0]).value_or(0);
    if (liveObserver_) liveObserver_(i, value);
    // The live value shows only once a read was asked for.
    if (!s.ReadRequested) return;
    view_.showValue(i, value);
    s.ChannelTable[i].Value = value;
}

// Stores the reported value and, while a whole-record write waits for its
// echoes, compares a checked setting with what was sent.
void LinkSession::OnSetting(const ChannelField& f, int i, const host::Variant& v) {
    State& s = state();
    ChannelSettings& entry = s.ChannelTable[i];
    ChannelSettings& sent = s.SentSettings;
    journal::OnEcho(f, i + 1, v);
    auto report = [&](const QString& sentValue, const QString& retainedValue) {
        view_.showDataError(QString::fromLatin1(f.sentCaption), sentValue, QString::fromLatin1(f.retainedCaption),
                            retainedValue);
    };

    switch (f.kind) {
    case FieldKind::Whole: {
        const std::int32_t value = qz5::ToLong(v).value_or(0);
        if (f.whole == &ChannelSettings::OutputType) {
            // The picture is loaded again only for a new type.
            view_.showPicture(i);
            if (value == entry.OutputType) return;
            entry.OutputType = value;
            view_.setPictureType(i, value);
            return;
        }
        entry.*f.whole = value;
        if (f.checked && ConsumeEcho() && sent.*f.whole != value)
            report(QString::number(sent.*f.whole), QString::number(value));
        break;
    }
    case FieldKind::Real: {
        const float rate = qz5::ToReal(v).value_or(0.0f);
        const std::int32_t period = RateToPeriod(rate);
        entry.*f.whole = period;
        // The box shows the sent period and the rate as received.
        if (f.checked && ConsumeEcho() && period != sent.*f.whole)
            report(QString::number(sent.*f.whole), echo::FormatRate(rate));
        break;
    }
    case FieldKind::Text: {
        const QString text = qz5::ToText(v).value_or(QString());
        if (f.text == &ChannelSettings::Name) view_.showName(i, text);
        else if (f.text == &ChannelSettings::Comments) view_.showComments(i, text);
        entry.*f.text = text;
        if (f.checked && ConsumeEcho() && !echo::TextsMatch(sent.*f.text, text)) report(sent.*f.text, text);
        break;
    }
    case FieldKind::Scale: {
        const QString text = qz5::ToText(v).value_or(QString());
        entry.*f.text = text;
        if (f.checked && ConsumeEcho()) {
            const echo::ScaleCheck check = echo::CompareScale(sent.*f.text, text, s.DecimalIsDot);
            if (!check.equal) report(sent.*f.text, check.shownReceived);
        }
        break;
    }
    }
    if (f.setsArrived) s.SettingsArrived = true;
}

void LinkSession::OnFirmwareRevision(const QString& version) {
    State& s = state();
    s.PingRetries = kPingRetries;
    if (++answers_ > readFence_ && readInProgress_) ReportOver();
    const QString shown = FirmwareText(version);
    firmware_ = shown;
    journal::SetFirmware(shown);
    // Until a read is whole, the status line says what the last one lacked.
    view_.showStatus(readIncomplete() ? readFailure_.left(1).toUpper() + readFailure_.mid(1) : shown);
    view_.showPortText(s.ComPortNumber >= 1 && s.ComPortNumber <= 4
                           ? QStringLiteral("Connected on COM %1").arg(s.ComPortNumber)
                           : QString());
    if (!s.LinkEstablished) ConnectedSwitch();
    if (s.RestorePending) {
        s.RestorePending = false;
        RequestRead();
        s.ReadRequested = true;
    }
}

void LinkSession::ConnectedSwitch() {
    State& s = state();
    connectPort_.clear();
    s.ConnectCountdown = 0;
    s.LinkEstablished = true;
    // Before the read: a read that fails ends the link through the control's
    // Disconnect event, which must find the commands in their connected state.
    view_.setLinkCommandsEnabled(true);
    RequestRead();
    s.ReadRequested = true;
}

bool LinkSession::ReconnectEnabled() {
    return profile::ReadString(profile::ConfigFile(), startup::kSection, QStringLiteral("Reconnect")).trimmed() !=
           QStringLiteral("0");
}

void LinkSession::OnHotplug(const hotplug::Event& e) {
    // Inside a tick (a box it opened) the tick's own look follows.
    if (inTick_ || !awaitingReplug_ || !hotplug::BringsBack(e, QFile::decodeName(watchedNode_))) return;
    ReconnectWhenBack();
}

void LinkSession::OnControlMessage() { NoticeRemoval(); }

void LinkSession::NoticeRemoval() {
    const State& s = state();
    // A network port has no node to look at; its Disconnect tells of a lost connection.
    if (!s.LinkEstablished || adapterRemoved_ || watchedNode_.isEmpty() || IsNetwork(watchedNode_) ||
        NodePresent(watchedNode_, F_OK))
        return;
    adapterRemoved_ = true;
    view_.showStatus(QStringLiteral("Adapter Removed"));
    view_.showPortText(QStringLiteral("The adapter was removed"));
}

void LinkSession::WaitForAdapter() {
    removalLooks_ = 0;
    // The dead descriptor goes now: while it is held the kernel keeps the
    // node's number, and a returning adapter would get another one.
    qz5::Call(disp::ClosePort);
    awaitingReplug_ = ReconnectEnabled();
    view_.showPortText(awaitingReplug_ ? QStringLiteral("The adapter was removed; waiting for it to return")
                                       : QStringLiteral("The adapter was removed"));
}

void LinkSession::LookAgainForRemovedNode() {
    if (removalLooks_ <= 0) return;
    --removalLooks_;
    if (!NodePresent(watchedNode_, F_OK)) WaitForAdapter();
}

void LinkSession::ReconnectWhenBack() {
    // One look at the adapter's own path, no scan: once a second from the
    // tick, which works where no hot-plug notices come (containers,
    // pseudo-terminals), and at once for a notice that names the path.
    if (!awaitingReplug_) return;
    if (IsNetwork(watchedNode_)) {
        // Tried again after a pause that doubles up to kMaxRetryPauseMs.
        if (!retryAt_.hasExpired()) return;
        if (!Listens(watchedNode_)) {
            retryPauseMs_ = std::min(retryPauseMs_ * 2, kMaxRetryPauseMs);
            retryAt_ = QDeadlineTimer(retryPauseMs_);
            view_.showPortText(
                QStringLiteral("The connection was lost; trying again in %1 s").arg(retryPauseMs_ / 1000));
            return;
        }
        awaitingReplug_ = false;
        view_.showPortText(QStringLiteral("The server answers again; connecting"));
        Connect(kMenuConnectTicks);
        return;
    }
    if (!NodePresent(watchedNode_, R_OK | W_OK)) return;
    awaitingReplug_ = false;
    view_.showPortText(QStringLiteral("The adapter is back; connecting again"));
    Connect(kMenuConnectTicks);
}

void LinkSession::OfferDiagnose(const QString& port) {
    if (port == diagnoseOffer_) return;
    diagnoseOffer_ = port;
    view_.offerDiagnose(port);
}

void LinkSession::DisconnectedReset(const QString& statusText) {
    view_.hideTiles();
    view_.setLinkCommandsEnabled(false);
    State& s = state();
    s.LinkEstablished = false;
    view_.showStatus(statusText);
    view_.showPortText(QStringLiteral(" "));
    s.PingRetries = kPingRetries;
}

} // namespace vcfg
