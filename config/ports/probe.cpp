/*
 * Asks a device for its firmware revision through a control created for this one call. PingPort
 * selects the port, connects, then alternates between sending pings and letting the control parse
 * its input. Probe receives the control's events and messages, and its state ends the loop. The
 * calling thread is blocked until an answer, a disconnect or the deadline.
 */
#include "configports/probe.h"

#include "configcore/linksession.h"
#include "configcore/parserctl.h"

#include "host/site.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

namespace vcfg::ports {

namespace {

namespace disp = qz5::disp;
namespace ev = qz5::ev;

class Probe final : public host::Site, public host::EventSink {
public:
    void ShowMessage(const std::u16string& text, const std::u16string&) override {
        // The first message that is not blank is kept; later ones do not replace it.
        if (message.isEmpty()) message = QString::fromStdU16String(text).trimmed();
    }
    void OnEvent(host::DispId id, std::span<const host::Variant> params) override {
        if (id == ev::Connect) connected = true;
        if (id == ev::Disconnect) connected = false;
        if (id == ev::FirmwareRevision && !params.empty())
            firmware = FirmwareText(qz5::ToText(params[0]).value_or(QString()));
    }
    bool connected = false;
    std::optional<QString> firmware;
    QString message;
};

void Call(host::Control& c, host::DispId id, host::Args args = {}) { c.Invoke(id, host::InvokeKind::Method, args); }

} // namespace

std::optional<QString> PingPort(int number, int timeoutMs, const QString& node, QString* why) {
    const QByteArray var = "VANTOR_COM" + QByteArray::number(number);
    const bool hadValue = qEnvironmentVariableIsSet(var.constData());
    const QByteArray oldValue = qgetenv(var.constData());
    if (!node.isEmpty()) qputenv(var.constData(), QFile::encodeName(node));
    // Declared before handle, so it runs after the control is destroyed, on every return path. The
    // override is visible to the whole process until then.
    const auto restore = qScopeGuard([&] {
        if (node.isEmpty()) return;
        if (hadValue) qputenv(var.constData(), oldValue);
        else qunsetenv(var.constData());
    });
    std::string error;
    auto handle = qz5::CreateParserControl(&error);
    if (!handle || !handle->control) {
        if (why) *why = QString::fromStdString(error);
        return std::nullopt;
    }
    host::Control& c = *handle->control;
    Probe probe;
    c.SetSite(&probe);
    c.Advise(&probe);
    Call(c, disp::SetSerialPortNumber, {host::Variant(std::int32_t(number))});
    Call(c, disp::Connect);
    QDeadlineTimer deadline(timeoutMs);
    // Starts out expired, so the first ping goes out at once; a 250 ms limit allows pings at about
    // 0, 100 and 200 ms.
    QDeadlineTimer nextPing(0);
    while (probe.connected && !probe.firmware && !deadline.hasExpired()) {
        if (nextPing.hasExpired()) {
            Call(c, disp::PingIt);
            nextPing.setRemainingTime(100);
        }
        QThread::msleep(5);
        Call(c, disp::ParseCommands);
    }
    Call(c, disp::ClosePort);
    // probe is destroyed before handle, so the control has to drop both pointers to it first.
    c.Advise(nullptr);
    c.SetSite(nullptr);
    if (why) *why = probe.message;
    return probe.firmware;
}

} // namespace vcfg::ports
