#include "devicelink.h"

#include "configcore/terminaltext.h"

#include "configcore/appinfo.h"
#include "configcore/channelfield.h"
#include "configcore/configstate.h"
#include "configcore/journal.h"
#include "configcore/parserctl.h"
#include "configcore/startup.h"

#include "configports/portlist.h"
#include "linkctl/netaddress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vctl {

namespace {
namespace disp = vcfg::qz5::disp;
namespace ev = vcfg::qz5::ev;

constexpr int kConnectMs = 5000;       // as long as Device, Connect waits (50 ticks)
constexpr int kPingEveryMs = 100;      // while connecting: a ping a tick, as the configurator
constexpr int kKeepAskingMs = 1000;    // once connected: a ping a second
constexpr int kSilenceMs = 4000;       // no answer to three pings a second apart
constexpr unsigned long kPollUs = 500; // between two parse calls
constexpr int kNodeGoesMs = 1000;      // a removed adapter's node is gone by then

} // namespace

void ErrorLine(const QString& text) {
    std::fprintf(stderr, "vantorctl: %s\n", vcfg::TerminalText(text).toUtf8().constData());
    std::fflush(stderr);
}

std::optional<Port> ResolvePort(const QString& name, QString* why) {
    Port p;
    if (name.isEmpty()) {
        const std::optional<int> stored = vcfg::startup::StoredPort();
        if (!stored || *stored < 1) {
            *why = QStringLiteral("no port given (--port) and none stored by %1").arg(vcfg::appinfo::Title());
            return std::nullopt;
        }
        p.number = *stored;
    } else if (name.startsWith(QLatin1Char('/'))) {
        p.path = name;
    } else if (linkctl::net::IsNetworkTarget(name.toStdString())) {
        std::string reason;
        if (!linkctl::net::ParseAddress(name.toStdString(), &reason)) {
            *why = QStringLiteral("\"%1\" is not a network port: %2").arg(name, QString::fromStdString(reason));
            return std::nullopt;
        }
        p.path = name;
    } else {
        static const QRegularExpression com(QStringLiteral("^COM([1-4])$"));
        const QRegularExpressionMatch m = com.match(name);
        if (!m.hasMatch()) {
            *why = QStringLiteral("\"%1\" is not a port: give COM1 to COM4, a device path or a network port "
                                  "(rfc2217://HOST:PORT, tcp://HOST:PORT)")
                       .arg(name);
            return std::nullopt;
        }
        p.number = m.captured(1).toInt();
    }
    p.named = name.isEmpty() ? QStringLiteral("COM%1").arg(p.number) : name;
    if (!p.path.isEmpty()) {
        // A device path goes to the control as COM1, resolved through the
        // control's own first rule, VANTOR_COM1, in this process only.
        p.number = 1;
        p.shown = p.journal = p.path;
        return p;
    }
    p.journal = QStringLiteral("COM%1").arg(p.number);
    p.shown = QStringLiteral("%1 (%2)").arg(p.journal, vcfg::startup::ResolvePort(p.number).path);
    return p;
}

DeviceLink::DeviceLink() {
    QObject::connect(&device_, &vcfg::Device::dataError,
                     [this](const QString& sentCaption, const QString& sentValue, const QString& retainedCaption,
                            const QString& retainedValue) {
                         showDataError(sentCaption, sentValue, retainedCaption, retainedValue);
                     });
    vcfg::State& s = vcfg::state();
    s.DecimalIsDot = vcfg::startup::DecimalSeparatorIsDot();
    std::string error;
    parser_ = vcfg::qz5::CreateParserControl(&error);
    if (!parser_ || !parser_->control) {
        parser_.reset();
        Fail(QStringLiteral("the device link control QZ5Parser could not be loaded: %1")
                 .arg(QString::fromStdString(error)));
        return;
    }
    parser_->control->SetSite(this);
    parser_->control->Advise(&session_);
    device_.setControl(parser_->control.get());
    session_.setEventObserver([this](host::DispId id, std::span<const host::Variant> p) { OnEvent(id, p); });
    session_.Load();
}

DeviceLink::~DeviceLink() {
    vcfg::journal::Flush();
    if (parser_) {
        vcfg::qz5::Call(device_, disp::ClosePort);
        parser_->control->Advise(nullptr);
    }
    device_.setControl(nullptr);
}

void DeviceLink::Fail(const QString& why) {
    if (failed_) return; // one line: the first reason
    failed_ = true;
    ClearConnecting();
    failure_ = why.trimmed();
    if (!quiet_) ErrorLine(port_.shown.isEmpty() ? why : QStringLiteral("%1: %2").arg(port_.shown, why.trimmed()));
}

void DeviceLink::ShowMessage(const std::u16string& text, const std::u16string&) {
    QString why = QString::fromStdU16String(text).trimmed();
    if (why == u"Selected COM Port Already In Use.") {
        why += HoldersText();
    } else if (answered_ && !failed_ && AdapterRemoved()) {
        // An unplug that a write meets before a read sees the hang-up comes
        // as the control's box about the failed write; the removal is the news.
        why = QStringLiteral("the adapter was removed (%1)").arg(why);
    }
    Fail(why);
}

QString DeviceLink::HoldersText() const {
    const QString node = vcfg::startup::ResolvePort(port_.number).path;
    if (!node.startsWith(QLatin1Char('/'))) return {}; // a network port: the holder is on another machine
    const QString canonical = QFileInfo(node).canonicalFilePath();
    QString text;
    for (const vcfg::ports::Holder& h : vcfg::ports::HoldersOf(canonical.isEmpty() ? node : canonical))
        text += QStringLiteral(" Held by %1 (pid %2).").arg(h.name).arg(h.pid);
    return text;
}

QString DeviceLink::node() const {
    const QString node = vcfg::startup::ResolvePort(port_.number).path;
    return node.startsWith(QLatin1Char('/')) ? node : QString();
}

void DeviceLink::ShowConnecting(int seconds) {
    if (quiet_ || !::isatty(STDERR_FILENO)) return; // scripts see only what went wrong
    const QString line = QStringLiteral("connecting to %1\u2026 %2 s").arg(port_.shown).arg(seconds);
    std::fprintf(stderr, "\r\033[K%s", vcfg::TerminalText(line).toUtf8().constData());
    std::fflush(stderr);
    connectingShown_ = true;
}

void DeviceLink::ClearConnecting() {
    if (!std::exchange(connectingShown_, false)) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void DeviceLink::showDataError(const QString& sentCaption, const QString& sentValue, const QString&,
                               const QString& retainedValue) {
    for (const vcfg::ChannelField& f : vcfg::ChannelFields())
        if (f.sentCaption && sentCaption == QLatin1String(f.sentCaption))
            refusals_.push_back({&f, sentValue, retainedValue});
}

void DeviceLink::OnEvent(host::DispId id, std::span<const host::Variant> params) {
    if (id == ev::FirmwareRevision && !params.empty())
        firmware_ = vcfg::FirmwareText(vcfg::qz5::ToText(params[0]).value_or(QString()));
    // The control raises Disconnect before it shows why; the reason, when it
    // gives one, is the line to print.
    if (id == ev::Disconnect) linkLost_ = true;
    if (id == ev::FirmwareRevision || vcfg::FieldOfEvent(id)) ++answers_;
    if (observer_) observer_(id, params);
}

bool DeviceLink::AdapterRemoved() const {
    // The port hangs up as the adapter goes; its node follows a moment later.
    // A network port has no node.
    const QByteArray node = QFile::encodeName(vcfg::startup::ResolvePort(port_.number).path);
    if (!node.startsWith('/')) return false;
    QDeadlineTimer deadline(kNodeGoesMs);
    for (;;) {
        if (::access(node.constData(), F_OK) != 0) return true;
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
}

bool DeviceLink::Pump(const std::function<bool()>& until, int timeoutMs, const std::function<bool()>& ping,
                      int pingEveryMs) {
    QDeadlineTimer deadline(timeoutMs);
    QDeadlineTimer nextPing(0);
    while (!failed_) {
        vcfg::qz5::Call(device_, disp::ParseCommands);
        if (linkLost_)
            Fail(AdapterRemoved() ? QStringLiteral("the adapter was removed")
                                  : QStringLiteral("the link ended (Disconnected by OCX)"));
        if (!failed_ && abort_ && abort_()) Fail(QStringLiteral("interrupted"));
        if (failed_) break;
        if (until()) return true;
        if (deadline.hasExpired()) return false;
        if (ping && ping() && nextPing.hasExpired()) {
            session_.Ping();
            nextPing.setRemainingTime(pingEveryMs);
        }
        QCoreApplication::processEvents();
        QThread::usleep(kPollUs);
    }
    return false;
}

bool DeviceLink::Connect(const Port& port) {
    if (failed_) return false;
    port_ = port;
    if (!port.path.isEmpty()) qputenv("VANTOR_COM1", port.path.toLocal8Bit());
    device_.ComPortNumber = port.number;
    // Every failure from here on is the port's or the device's: the doctor
    // finds out which.
    const auto failed = [&](const QString& why) {
        Fail(why);
        if (!quiet_) ErrorLine(QStringLiteral("run \"vantorctl doctor %1\" to see why").arg(port.named));
        return false;
    };
    ShowConnecting(0);
    session_.Connect(vcfg::LinkSession::kMenuConnectTicks);
    vcfg::journal::SetPort(port.journal);
    if (failed_ || !device_.DeviceConnected)
        return failed(QStringLiteral("Invalid COM Port Selected.")); // when the control gave no reason
    QElapsedTimer waited;
    waited.start();
    int shown = 0;
    const bool answered = Pump(
        [&] {
            if (const int seconds = static_cast<int>(waited.elapsed() / 1000); seconds != shown)
                ShowConnecting(shown = seconds);
            return device_.LinkEstablished;
        },
        kConnectMs, [] { return true; }, kPingEveryMs);
    if (!answered) return failed(QStringLiteral("Unable to Connect With Selected COM Port."));
    ClearConnecting();
    answered_ = true;
    return true;
}

bool DeviceLink::WaitForRead(const std::function<void(int)>& progress) {
    int shown = -1;
    auto over = [&] {
        if (progress) {
            const int outputs = session_.readComplete() ? vcfg::kOutputCount : session_.outputsReported();
            if (outputs != shown) progress(shown = outputs);
        }
        return session_.readComplete() || session_.readIncomplete();
    };
    // The device counts as silent when neither a report of a setting nor the
    // answer to a ping arrives for a while; live values keep coming from a
    // device that answers nothing else.
    std::uint64_t seen = answers_;
    QDeadlineTimer quiet(kSilenceMs);
    const bool ok = Pump(
        [&] {
            if (answers_ != seen) {
                seen = answers_;
                quiet.setRemainingTime(kSilenceMs);
            }
            return over() || quiet.hasExpired();
        },
        -1, [] { return true; }, kKeepAskingMs);
    if (ok && session_.readComplete()) return true;
    if (session_.readIncomplete()) Fail(session_.readFailure());
    else Fail(QStringLiteral("the device stopped answering during the read"));
    return false;
}

bool DeviceLink::KeepAlive(const std::function<bool()>& stop) {
    // Silent when no ping was answered for as long as a read may be silent.
    std::int64_t answers = session_.pingAnswers();
    QDeadlineTimer quiet(kSilenceMs);
    const bool stopped = Pump(
        [&] {
            if (session_.pingAnswers() != answers) {
                answers = session_.pingAnswers();
                quiet.setRemainingTime(kSilenceMs);
            }
            return stop() || quiet.hasExpired();
        },
        -1, [] { return true; }, kKeepAskingMs);
    if (stopped && !quiet.hasExpired()) return true;
    if (!failed_) Fail(QStringLiteral("the device stopped answering"));
    return false;
}

void DeviceLink::Poll() { vcfg::qz5::Call(device_, disp::ParseCommands); }

const host::Control* DeviceLink::control() const { return parser_ ? parser_->control.get() : nullptr; }

bool DeviceLink::Settle(const std::function<bool()>& done) {
    const std::int64_t fence = session_.pingsSent();
    bool pinged = false;
    const bool ok = Pump([&] { return done() || (pinged && session_.pingAnswers() > fence); }, kSilenceMs,
                         [&] { return !std::exchange(pinged, true); }, kKeepAskingMs);
    if (!ok) Fail(QStringLiteral("the device stopped answering"));
    return ok;
}

} // namespace vctl
