#include "configcore/settingstransfer.h"

#include "configcore/configstate.h"
#include "configcore/device.h"
#include "configcore/echocheck.h"
#include "configcore/journal.h"
#include "configcore/parserctl.h"

#include <algorithm>

namespace vcfg::settings {

namespace {

// The value as it goes on the wire: an empty name or message goes as ",",
// as a whole-record write sends it; the rest unchanged.
Value WireValue(const ChannelField& f, const Value& v) {
    const auto* text = std::get_if<QString>(&v);
    if (text && text->isEmpty() && (f.text == &ChannelSettings::Name || f.text == &ChannelSettings::Message))
        return QStringLiteral(",");
    return v;
}

bool Put(Device& device, const ChannelField& f, int output, const Value& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return qz5::PutLong(device, f.property, output, *i);
    if (const auto* r = std::get_if<float>(&v)) return qz5::PutRate(device, output, *r);
    return qz5::PutText(device, f.property, output, std::get<QString>(v));
}

} // namespace

DeviceSettings FromControl(Device& device, const std::optional<QString>& firmware) {
    DeviceSettings d;
    d.firmware = firmware;
    for (int n = 1; n <= kOutputCount; ++n) {
        OutputSettings& out = d.outputs[n];
        for (const ChannelField& f : ChannelFields()) {
            std::optional<Value> v;
            switch (f.kind) {
            case FieldKind::Whole:
                if (auto x = qz5::GetLong(device, f.property, n)) v = *x;
                break;
            case FieldKind::Real:
                if (auto x = qz5::GetRate(device, n)) v = *x;
                break;
            case FieldKind::Text:
            case FieldKind::Scale:
                if (auto x = qz5::GetText(device, f.property, n)) v = *x;
                break;
            }
            out.values[PositionOf(f)] = v;
        }
    }
    return d;
}

bool KeptAsSent(const ChannelField& f, const Value& sent, const Value& kept) {
    // Past this check both values hold the same alternative, so once sent fits the field's kind
    // the std::get on kept cannot throw.
    if (sent.index() != kept.index()) return false;
    switch (f.kind) {
    case FieldKind::Whole: return sent == kept;
    // Both rates are turned into periods first: 30 and 30.3 updates per second are both 33 ms and
    // so count as equal.
    case FieldKind::Real: return RateToPeriod(std::get<float>(sent)) == RateToPeriod(std::get<float>(kept));
    case FieldKind::Text: return echo::TextsMatch(std::get<QString>(sent), std::get<QString>(kept));
    case FieldKind::Scale: {
        QString staged = std::get<QString>(sent);
        return echo::CompareScale(staged, std::get<QString>(kept), state().DecimalIsDot).equal;
    }
    }
    return false;
}

void SettingsWriter::Send(Device& device, const std::vector<Change>& changes,
                          const std::function<bool()>& keepSending) {
    linkLost_ = false;
    Finish();
    device_ = &device;
    device.dropEchoes(EchoRule::Counted);
    echoes_ = QObject::connect(
        &device, &Device::echoMatched, [this](const EchoExpectation& e, const Value& kept, bool keptAsSent) {
            for (Result& r : results_) {
                if (!r.wentOut || r.kept || r.change.output != e.output || r.change.field != e.field) continue;
                r.kept = kept;
                r.keptAsSent = keptAsSent;
                return;
            }
        });
    for (const Change& c : changes) results_.push_back({c, WireValue(*c.field, c.file), false, std::nullopt, false});
    for (Result& r : results_) {
        Put(device, *r.change.field, r.change.output, r.sent);
        // The control raises Disconnect from inside a put whose write failed.
        r.wentOut = !linkLost_;
        if (r.wentOut) device.expectEcho(r.change.output, *r.change.field, r.sent);
        else journal::WithdrawLastPut();
        if (linkLost_ || (keepSending && !keepSending())) break;
    }
}

void SettingsWriter::OnEvent(host::DispId id, std::span<const host::Variant>) {
    if (id == qz5::ev::Disconnect) linkLost_ = true;
}

void SettingsWriter::Finish() {
    QObject::disconnect(echoes_);
    if (device_) device_->dropEchoes(EchoRule::Matched);
    device_ = nullptr;
}

bool SettingsWriter::waiting() const { return unconfirmed() > 0; }

int SettingsWriter::sentCount() const {
    return static_cast<int>(std::count_if(results_.begin(), results_.end(), [](const Result& r) { return r.wentOut; }));
}

int SettingsWriter::confirmed() const {
    return static_cast<int>(
        std::count_if(results_.begin(), results_.end(), [](const Result& r) { return r.wentOut && r.kept; }));
}

int SettingsWriter::unconfirmed() const { return sentCount() - confirmed(); }

int SettingsWriter::refusals() const {
    return static_cast<int>(
        std::count_if(results_.begin(), results_.end(), [](const Result& r) { return r.kept && !r.keptAsSent; }));
}

QString SettingsWriter::Describe(const Result& r) {
    const QString head = QStringLiteral("Output %1 %2: ").arg(r.change.output).arg(QLatin1String(r.change.field->name));
    if (!r.wentOut) return head + QStringLiteral("not sent");
    if (r.keptAsSent) return head + FormatValue(*r.kept) + QStringLiteral(" kept");
    if (!r.kept) return head + QStringLiteral("sent %1, not seen back").arg(FormatValue(r.sent));
    return head + QStringLiteral("sent %1, device kept %2").arg(FormatValue(r.sent), FormatValue(*r.kept));
}

QString SettingsWriter::Summary() const {
    return SendSummary(linkLost_, sentCount(), static_cast<int>(results_.size()), confirmed(), refusals());
}

QString SendSummary(bool linkLost, int sent, int total, int confirmed, int refused) {
    const int unconfirmed = sent - confirmed;
    if (linkLost)
        return QStringLiteral("the link was lost after %1 of %2 settings were sent: %3 confirmed, %4 unconfirmed "
                              "(not seen back)")
            .arg(sent)
            .arg(total)
            .arg(confirmed)
            .arg(unconfirmed);
    QString text = QStringLiteral("%1 settings written, %2 refused or changed by the device").arg(sent).arg(refused);
    if (unconfirmed > 0) text += QStringLiteral(", %1 unconfirmed (not seen back)").arg(unconfirmed);
    return text;
}

} // namespace vcfg::settings
