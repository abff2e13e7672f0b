#include "configcore/linksession.h"

#include "configcore/appinfo.h"
#include "configcore/channelfield.h"
#include "configcore/journal.h"
#include "configcore/parserctl.h"
#include "configcore/snapshots.h"

#include "configcore/numeric.h"

#include "configcore/profile.h"
#include "configcore/startup.h"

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

LinkSession::LinkSession(Device& device, Prompts& prompts) : device_(device), prompts_(prompts) {}

void LinkSession::Load() {
    device_.DeviceConnected = false;
    device_.ReadRequested = false;
    device_.TickCount = 0;
    device_.LinkEstablished = false;
    device_.RestorePending = false;
    emit device_.statusChanged(QStringLiteral("Not Connected"));
    emit device_.portTextChanged(QString());
    emit device_.linkCommandsChanged(false);
    device_.ConnectCountdown = 0;
    device_.PingRetries = kPingRetries;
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

    // A step that fails skips the rest of the normal path; the keep-alive
    // steps still run.
    bool ok = true;
    if (recordListStale_ && *recordListStale_) {
        ok = RebuildRecordList();
        // Cleared after a failed rebuild too: a table that cannot be read
        // must not hold up parsing and pinging on every later tick.
        *recordListStale_ = false;
    }
    if (ok && device_.DeviceConnected) ok = qz5::Call(device_, disp::ParseCommands);
    if (ok) {
        ++device_.TickCount;
        if (!device_.LinkEstablished && device_.DeviceConnected) {
            ok = qz5::Call(device_, disp::PingIt);
            if (ok) {
                ++pingsSent_;
                if (device_.ConnectCountdown > 0 && --device_.ConnectCountdown == 0) {
                    prompts_.warning(QStringLiteral("Unable to Connect With Selected COM Port."), appinfo::Title());
                    emit device_.statusChanged(QStringLiteral("Unable to Connect With Selected COM Port"));
                }
                return;
            }
        }
    }
    if (device_.TickCount < kTicksPerKeepAlive) return;
    device_.TickCount = 0;
    if (!device_.DeviceConnected) {
        LookAgainForRemovedNode();
        ReconnectWhenBack();
        return;
    }
    if (device_.PingRetries > 0) {
        Ping();
        --device_.PingRetries;
        return;
    }
    device_.DeviceConnected = false;
    DisconnectedReset(QStringLiteral("Disconnected by Software Timeout"));
}

// ---------------------------------------------------------------------------
// Commands

void LinkSession::Connect(std::int16_t countdown) { ConnectOnce(countdown, false); }

void LinkSession::ConnectOnce(std::int16_t countdown, bool retrying) {
    // Set first: a Connect that fails at once raises Disconnect inside the call.
    retrying_ = retrying;
    awaitingReplug_ = false;
    adapterRemoved_ = false;
    removalLooks_ = 0;
    watchedNode_ = QFile::encodeName(startup::ResolvePort(device_.ComPortNumber).path);
    if (device_.Unsaved.linkTo(QFile::decodeName(watchedNode_))) emit device_.unsavedChanged(device_.Unsaved.count());
    qz5::Call(device_, disp::SetSerialPortNumber, {host::Variant(std::int32_t(device_.ComPortNumber))});
    journal::SetPort(QStringLiteral("COM%1").arg(device_.ComPortNumber));
    journal::EndSession();
    const QString node = IsNetwork(watchedNode_) ? QString() : QFile::decodeName(watchedNode_);
    journal::SetNode(node, snapshots::ByIdOf(node));
    pingsSent_ = answers_ = 0;
    readInProgress_ = false;
    connectPort_ = QStringLiteral("COM%1").arg(device_.ComPortNumber);
    WatchEmptyReports();
    qz5::Call(device_, disp::Connect);
    device_.ConnectCountdown = countdown;
}

void LinkSession::Disconnect() {
    retrying_ = false;
    awaitingReplug_ = false;
    adapterRemoved_ = false;
    removalLooks_ = 0;
    readInProgress_ = false;
    connectPort_.clear();
    device_.ConnectCountdown = 0;
    // A successful close raises no Disconnect: the window's own reset follows.
    qz5::Call(device_, disp::ClosePort);
    device_.DeviceConnected = false;
    DisconnectedReset(QStringLiteral("Not Connected"));
}

void LinkSession::Ping() {
    if (qz5::Call(device_, disp::PingIt)) ++pingsSent_;
}

void LinkSession::RequestRead() {
    WatchEmptyReports();
    arrived_.fill(0);
    readRetries_ = 0;
    readFailure_.clear();
    readInProgress_ = true;
    readComplete_ = false;
    qz5::Call(device_, disp::ReadCurrentSettings);
    device_.Unsaved.readAsked();
    readFence_ = pingsSent_;
}

// The report of the read in progress is over (a ping sent after it was
// asked for has been answered).
void LinkSession::ReportOver() {
    const QStringList missing = missingSettings();
    if (missing.isEmpty()) {
        readInProgress_ = false;
        readComplete_ = true;
        if (device_.Unsaved.wholeRead()) emit device_.unsavedChanged(device_.Unsaved.count());
        emit device_.readComplete();
        return;
    }
    if (readRetries_ < kReadRetries) {
        // What arrived so far still counts; the next report brings the rest.
        ++readRetries_;
        qz5::Call(device_, disp::ReadCurrentSettings);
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
    const host::Control* c = device_.control();
    if (c && emptyReports_.control() != c) emptyReports_.Attach(*c);
}

void LinkSession::ArrivedEmpty(int channel, int code) {
    const linkctl::protocol::FieldInfo* info = linkctl::protocol::FieldOf(code);
    if (!info) return;
    for (const ChannelField& f : ChannelFields())
        if (info->name == f.name) Arrived(channel, f);
}

void LinkSession::ReadSettings() {
    emit device_.tileTextsHidden();
    RequestRead();
    device_.ReadRequested = true;
}

void LinkSession::SaveSettings() {
    emit device_.tileTextsHidden();
    qz5::Call(device_, disp::SaveCurrentSettings);
    RequestRead();
}

void LinkSession::RestoreSettings() {
    emit device_.tileTextsHidden();
    journal::BeforeWrite(device_);
    qz5::Call(device_, disp::RestoreSavedSettings);
    device_.RestorePending = true;
}

void LinkSession::UninitializeChannel() {
    const std::optional<QString> answer = AskChannelNumber(prompts_, kUninitQuestion);
    if (!answer) return;
    const double value = RoundHalfEven(ReadNumber(*answer).value_or(-1.0));
    if (value < 0) return;
    if (*answer == QStringLiteral("0")) {
        for (int n = 1; n <= kOutputCount; ++n) {
            qz5::PutLong(device_, disp::SourceChannel, n, 0);
            emit device_.tileTextsCleared(n - 1);
        }
        qz5::Call(device_, disp::SaveCurrentSettings);
        qz5::Call(device_, disp::RestoreSavedSettings);
        emit device_.actionDone(
            QStringLiteral("All %1 outputs uninitialized and stored in the device's memory").arg(kOutputCount));
        return;
    }
    if (value >= 1 && value <= kOutputCount) {
        const int output = static_cast<int>(value);
        qz5::PutLong(device_, disp::SourceChannel, output, 0);
        emit device_.tileTextsCleared(output - 1);
        RequestRead();
        emit device_.actionDone(
            QStringLiteral("Output %1 uninitialized (source channel 0); Save Config keeps it").arg(output));
    }
}

// ---------------------------------------------------------------------------
// Control events

void LinkSession::OnEvent(host::DispId id, std::span<const host::Variant> params) {
    HandleEvent(id, params);
    if (observer_) observer_(id, params);
}

void LinkSession::HandleEvent(host::DispId id, std::span<const host::Variant> params) {
    switch (id) {
    case ev::FirmwareRevision:
        OnFirmwareRevision(params.empty() ? QString() : qz5::ToText(params[0]).value_or(QString()));
        return;
    case ev::Disconnect: {
        // Already down and waiting for the adapter or the server: a write
        // that failed on the dead port reports the same loss again once its
        // box is closed.
        if (awaitingReplug_ && !device_.DeviceConnected && !device_.LinkEstablished) return;
        // An adapter pulled out while the link was up: its node is gone, or
        // was seen gone while the control's box about the failed write was
        // up (the adapter may be back by now).
        const bool network = IsNetwork(watchedNode_);
        const bool seenGone = std::exchange(adapterRemoved_, false);
        const bool removed = device_.LinkEstablished && !watchedNode_.isEmpty() && !network &&
                             (seenGone || !NodePresent(watchedNode_, F_OK));
        // A network link that ends is a dropped connection, as an unplugged
        // adapter is for a local one.
        const bool dropped = device_.LinkEstablished && network;
        const bool established = device_.LinkEstablished;
        // Before the device's first answer: the Connect itself failed.
        const QString failedPort = device_.LinkEstablished ? QString() : std::exchange(connectPort_, QString());
        device_.DeviceConnected = false;
        DisconnectedReset(QStringLiteral("Disconnected by OCX"));
        if (!failedPort.isEmpty()) OfferDiagnose(failedPort);
        if (dropped) {
            awaitingReplug_ = ReconnectEnabled();
            retryPauseMs_ = kFirstRetryPauseMs;
            retryAt_ = QDeadlineTimer(retryPauseMs_);
            emit device_.portTextChanged(awaitingReplug_ ? QStringLiteral("The connection was lost; trying again")
                                                         : QStringLiteral("The connection was lost"));
        } else if (std::exchange(retrying_, false) && network && !established) {
            // A server that took the look but not the connection (one still
            // closing the look's own connection refuses the next): the tries
            // go on, the pause growing as before.
            awaitingReplug_ = ReconnectEnabled();
            WaitLongerForServer();
        }
        // A read can see the hang-up before the kernel has removed the node:
        // it is looked at again at the next one-second steps.
        if (removed) WaitForAdapter();
        else if (established && !network && !watchedNode_.isEmpty()) removalLooks_ = kRemovalLooks;
        return;
    }
    case ev::Connect:
        device_.DeviceConnected = true;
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
    emit device_.liveValue(*channel, value);
    // The live value shows only once a read was asked for.
    if (!device_.ReadRequested) return;
    emit device_.tileValue(i, value);
    device_.ChannelTable[i].Value = value;
}

// Stores the reported value, then has the device check it against the
// echoes it expects.
void LinkSession::OnSetting(const ChannelField& f, int i, const host::Variant& v) {
    ChannelSettings& entry = device_.ChannelTable[i];
    journal::OnEcho(f, i + 1, v);
    auto check = [&] { device_.echoArrived(i + 1, f, v); };

    switch (f.kind) {
    case FieldKind::Whole: {
        const std::int32_t value = qz5::ToLong(v).value_or(0);
        if (f.whole == &ChannelSettings::OutputType) {
            // The picture is loaded again only for a new type.
            emit device_.tilePicture(i);
            if (value != entry.OutputType) {
                entry.OutputType = value;
                emit device_.tilePictureType(i, value);
            }
            check();
            emit device_.settingReported(i + 1, &f);
            return;
        }
        entry.*f.whole = value;
        check();
        break;
    }
    case FieldKind::Real:
        entry.*f.whole = RateToPeriod(qz5::ToReal(v).value_or(0.0f));
        check();
        break;
    case FieldKind::Text: {
        const QString text = qz5::ToText(v).value_or(QString());
        if (f.text == &ChannelSettings::Name) emit device_.tileName(i, text);
        else if (f.text == &ChannelSettings::Comments) emit device_.tileComments(i, text);
        entry.*f.text = text;
        check();
        break;
    }
    case FieldKind::Scale:
        entry.*f.text = qz5::ToText(v).value_or(QString());
        check();
        break;
    }
    emit device_.settingReported(i + 1, &f);
}

void LinkSession::OnFirmwareRevision(const QString& version) {
    device_.PingRetries = kPingRetries;
    if (++answers_ > readFence_ && readInProgress_) ReportOver();
    const QString shown = FirmwareText(version);
    device_.Firmware = shown;
    journal::SetFirmware(shown);
    // Until a read is whole, the status line says what the last one lacked.
    emit device_.statusChanged(readIncomplete() ? readFailure_.left(1).toUpper() + readFailure_.mid(1) : shown);
    emit device_.portTextChanged(device_.ComPortNumber >= 1 && device_.ComPortNumber <= 4
                                     ? QStringLiteral("Connected on COM %1").arg(device_.ComPortNumber)
                                     : QString());
    if (!device_.LinkEstablished) ConnectedSwitch();
    if (device_.RestorePending) {
        device_.RestorePending = false;
        RequestRead();
        device_.ReadRequested = true;
    }
}

void LinkSession::ConnectedSwitch() {
    retrying_ = false;
    connectPort_.clear();
    device_.ConnectCountdown = 0;
    device_.LinkEstablished = true;
    emit device_.linkChanged(true);
    // Before the read: a read that fails ends the link through the control's
    // Disconnect event, which must find the commands in their connected state.
    emit device_.linkCommandsChanged(true);
    RequestRead();
    device_.ReadRequested = true;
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
    // A network port has no node to look at; its Disconnect tells of a lost connection.
    if (!device_.LinkEstablished || adapterRemoved_ || watchedNode_.isEmpty() || IsNetwork(watchedNode_) ||
        NodePresent(watchedNode_, F_OK))
        return;
    adapterRemoved_ = true;
    emit device_.statusChanged(QStringLiteral("Adapter Removed"));
    emit device_.portTextChanged(QStringLiteral("The adapter was removed"));
}

void LinkSession::WaitForAdapter() {
    removalLooks_ = 0;
    // The dead descriptor goes now: while it is held the kernel keeps the
    // node's number, and a returning adapter would get another one.
    qz5::Call(device_, disp::ClosePort);
    awaitingReplug_ = ReconnectEnabled();
    emit device_.portTextChanged(awaitingReplug_ ? QStringLiteral("The adapter was removed; waiting for it to return")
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
            WaitLongerForServer();
            return;
        }
        awaitingReplug_ = false;
        emit device_.portTextChanged(QStringLiteral("The server answers again; connecting"));
        ConnectOnce(kMenuConnectTicks, true);
        return;
    }
    if (!NodePresent(watchedNode_, R_OK | W_OK)) return;
    awaitingReplug_ = false;
    emit device_.portTextChanged(QStringLiteral("The adapter is back; connecting again"));
    Connect(kMenuConnectTicks);
}

void LinkSession::WaitLongerForServer() {
    retryPauseMs_ = std::min(retryPauseMs_ * 2, kMaxRetryPauseMs);
    retryAt_ = QDeadlineTimer(retryPauseMs_);
    emit device_.portTextChanged(
        QStringLiteral("The connection was lost; trying again in %1 s").arg(retryPauseMs_ / 1000));
}

void LinkSession::OfferDiagnose(const QString& port) {
    if (port == diagnoseOffer_) return;
    diagnoseOffer_ = port;
    emit device_.diagnoseOffered(port);
}

void LinkSession::DisconnectedReset(const QString& statusText) {
    journal::EndSession();
    emit device_.tilesHidden();
    emit device_.linkCommandsChanged(false);
    const bool wasEstablished = std::exchange(device_.LinkEstablished, false);
    emit device_.statusChanged(statusText);
    emit device_.portTextChanged(QStringLiteral(" "));
    device_.PingRetries = kPingRetries;
    if (wasEstablished) emit device_.linkChanged(false);
}

} // namespace vcfg
