#pragma once
// vantorctl's connection to the device: the control made as the configurator
// makes it, the configurator's own session (LinkSession) handling its
// events, and a loop that parses as soon as bytes can have arrived instead
// of on a 100 ms timer, so a read takes the time the wire takes. The
// control's messages come out as one line on standard error.
#include "configcore/channelfield.h"
#include "configcore/linksession.h"

#include "host/registry.h"
#include "host/site.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vctl {

// "vantorctl: text" on standard error, its control characters escaped.
void ErrorLine(const QString& text);

// A port as given on the command line: COM1..COM4, or a device path.
struct Port {
    int number = 0;  // the number the control is given
    QString path;    // a device path given instead of a COM name
    QString shown;   // "COM1 (/dev/pts/3)" or the path, for messages
    QString journal; // "COM1" or the path, for the change journal
    QString named;   // as the user named it ("COM1" when stored), for the doctor hint
};
// The port named on the command line, or the configurator's stored port when
// the name is empty. nullopt, with why, when there is none to use.
std::optional<Port> ResolvePort(const QString& name, QString* why);

class DeviceLink final : private vcfg::Prompts, private host::Site {
public:
    DeviceLink();
    ~DeviceLink() override;

    // Opens the port and waits until the device answers the ping; the
    // session then asks for a full read at once, as the configurator does.
    // While it waits, a terminal on standard error sees the seconds count.
    // False after one line on standard error and the hint to run the doctor.
    bool Connect(const Port& port);
    // Waits until the read the session asked for is whole; false after one
    // line when it failed (settings still missing after the reports the
    // session asks for) or the device fell silent. progress, when given, is
    // told how many outputs have reported all their settings.
    bool WaitForRead(const std::function<void(int outputs)>& progress = {});
    // Waits until `done` holds or the device has handled everything sent so
    // far (it answers a ping sent now); false when it stops answering.
    bool Settle(const std::function<bool()>& done);

    // Takes in what has arrived, without waiting (one parse).
    void Poll();
    // Keeps the link alive (a ping a second) until `stop` holds; false when
    // the device stops answering.
    bool KeepAlive(const std::function<bool()>& stop);
    // The control, for its wire tap.
    const host::Control* control() const;

    vcfg::LinkSession& session() { return session_; }
    QString firmware() const { return firmware_; }
    // Echoes the session's checks found different after a whole-record
    // write (what the configurator shows in its data error box).
    struct Refusal {
        const vcfg::ChannelField* field;
        QString sent;
        QString kept;
    };
    const std::vector<Refusal>& refusals() const { return refusals_; }

    // Also sees every event of the control, after the session.
    void setObserver(vcfg::LinkSession::EventObserver o) { observer_ = std::move(o); }

    // Quiet: a failure prints nothing (no hint to run the doctor either) and
    // is only kept in failure(), for a caller that reports it its own way.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    // The first reason the link failed, as it was or would have been
    // printed; empty while it has not.
    const QString& failure() const { return failure_; }
    // Asked while waiting for the device (connecting, reading, keeping the
    // link alive, settling): true ends the wait as a failure "interrupted".
    void setAbort(std::function<bool()> abort) { abort_ = std::move(abort); }
    // The node the port leads to, or empty for a network port.
    QString node() const;

private:
    void Fail(const QString& why);
    // The "connecting to …" line on a terminal, rewritten in place; Clear
    // removes it before anything else is printed.
    void ShowConnecting(int seconds);
    void ClearConnecting();
    // " Held by NAME (pid N)." for each other process holding the port's
    // node, or empty when none can be seen.
    QString HoldersText() const;
    // After the link ended: the port's node went away (the adapter was
    // pulled out), waiting briefly for it to go.
    bool AdapterRemoved() const;
    // Parses until `until` holds; pings every interval while `ping` says so.
    bool Pump(const std::function<bool()>& until, int timeoutMs, const std::function<bool()>& ping, int pingEveryMs);
    void OnEvent(host::DispId id, std::span<const host::Variant> params);

    // Of what the session shows, only the data error box: a refusal.
    void showDataError(const QString& sentCaption, const QString& sentValue, const QString& retainedCaption,
                       const QString& retainedValue);
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }
    void warning(const QString& text, const QString&) override { Fail(text); }
    // host::Site
    void ShowMessage(const std::u16string& text, const std::u16string& caption) override;

    std::unique_ptr<host::ControlHandle> parser_;
    vcfg::Device device_;
    vcfg::LinkSession session_{device_, *this};
    vcfg::LinkSession::EventObserver observer_;
    Port port_;
    QString firmware_;
    bool failed_ = false;
    bool quiet_ = false;
    std::function<bool()> abort_;
    QString failure_;
    bool connectingShown_ = false;
    bool linkLost_ = false;
    bool answered_ = false; // the device answered since Connect: a box after it may be an unplug
    // Reports of settings and ping answers: what a read waits for.
    std::uint64_t answers_ = 0;
    std::vector<Refusal> refusals_;
};

} // namespace vctl
