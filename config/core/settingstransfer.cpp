/*
 * Moves settings between the live control and the types of a settings file. Reading asks the
 * control for each setting of each output and files the answers by table position. Writing puts
 * each change on the control and opens one result for it, which OnEvent later closes with the
 * device's echo. The outcome of a write is therefore settled only after events have been
 * delivered, not when Send returns.
 */
#include "settingstransfer.h"

#include "configstate.h"
#include "echocheck.h"
#include "parserctl.h"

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

bool Put(const ChannelField& f, int output, const Value& v) {
    // The value's type picks the call, not the field's kind. PutRate takes no property, as the
    // output alone identifies the rate.
    if (const auto* i = std::get_if<std::int32_t>(&v)) return qz5::PutLong(f.property, output, *i);
    if (const auto* r = std::get_if<float>(&v)) return qz5::PutRate(output, *r);
    return qz5::PutText(f.property, output, std::get<QString>(v));
}

} // namespace

DeviceSettings FromControl(const std::optional<QString>& firmware) {
    DeviceSettings d;
    d.firmware = firmware;
    for (int n = 1; n <= kOutputCount; ++n) {
        OutputSettings& out = d.outputs[n];
        for (const ChannelField& f : ChannelFields()) {
            std::optional<Value> v;
            switch (f.kind) {
            case FieldKind::Whole:
                if (auto x = qz5::GetLong(f.property, n)) v = *x;
                break;
            case FieldKind::Real:
                if (auto x = qz5::GetRate(n)) v = *x;
                break;
            case FieldKind::Text:
            case FieldKind::Scale:
                if (auto x = qz5::GetText(f.property, n)) v = *x;
                break;
            }
            // A getter that returns nothing leaves the slot empty, the same state as a setting a
            // file does not name.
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

void SettingsWriter::Send(const std::vector<Change>& changes) {
    for (const Change& c : changes) {
        const Value sent = WireValue(*c.field, c.file);
        // The result is stored before the put, so an echo raised while Put runs already finds its
        // entry.
        results_.push_back({c, sent, std::nullopt, false});
        Put(*c.field, c.output, sent);
    }
}

void SettingsWriter::OnEvent(host::DispId id, std::span<const host::Variant> params) {
    const ChannelField* f = FieldOfEvent(id);
    if (!f || params.size() < 2) return;
    const std::optional<std::int32_t> channel = qz5::ToLong(params[1]);
    if (!channel) return;
    for (Result& r : results_) {
        // The first open result for this output and setting takes the echo, so two puts of one
        // setting are answered in sending order. If ValueOf yields nothing, the result stays open
        // for a later event.
        if (r.kept || r.change.output != *channel || r.change.field != f) continue;
        r.kept = ValueOf(*f, params[0]);
        r.keptAsSent = r.kept && KeptAsSent(*f, r.sent, *r.kept);
        return;
    }
}

bool SettingsWriter::waiting() const {
    for (const Result& r : results_)
        if (!r.kept) return true;
    return false;
}

int SettingsWriter::refusals() const {
    int n = 0;
    // Results still open count here too, so the number can fall until waiting() is false.
    for (const Result& r : results_) n += r.keptAsSent ? 0 : 1;
    return n;
}

QString SettingsWriter::Describe(const Result& r) {
    const QString head = QStringLiteral("Output %1 %2: ").arg(r.change.output).arg(QLatin1String(r.change.field->name));
    if (r.keptAsSent) return head + FormatValue(*r.kept) + QStringLiteral(" kept");
    if (!r.kept) return head + QStringLiteral("sent %1, no echo from the device").arg(FormatValue(r.sent));
    return head + QStringLiteral("sent %1, device kept %2").arg(FormatValue(r.sent), FormatValue(*r.kept));
}

} // namespace vcfg::settings
