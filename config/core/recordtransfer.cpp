#include "configcore/recordtransfer.h"

#include "configcore/device.h"

#include "configcore/numeric.h"
#include "configcore/parserctl.h"

#include <cstring>

namespace vcfg {

namespace {

// A whole-number entry of a record as the device gets it: an empty entry
// counts as 0, anything else must read as a 32-bit whole number, the same
// way the table reads it when the record is written.
std::optional<std::int32_t> WholeEntryValue(const QString& text) {
    if (text.trimmed().isEmpty()) return 0;
    const WholeEntry e = ReadWhole32(text);
    if (!e.ok()) return std::nullopt;
    return static_cast<std::int32_t>(e.value);
}

const QString& Entry(const RecordEntries& entries, const char* name) { return entries[FieldPosition(name)]; }

} // namespace

std::size_t FieldPosition(const char* name) {
    const auto fields = ChannelFields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (std::strcmp(fields[i].name, name) == 0) return i;
    return fields.size();
}

RecordEntries EntriesOf(const ChannelSettings& settings) {
    RecordEntries out;
    const auto fields = ChannelFields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        out[i] = fields[i].text ? settings.*fields[i].text : DecimalText(settings.*fields[i].whole);
    return out;
}

std::optional<ChannelSettings> SettingsOf(const RecordEntries& entries) {
    ChannelSettings c;
    bool ok = true;
    const auto fields = ChannelFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].text) {
            c.*fields[i].text = entries[i];
        } else {
            const auto v = WholeEntryValue(entries[i]);
            ok = ok && v.has_value();
            c.*fields[i].whole = v.value_or(0);
        }
    }
    if (!ok) return std::nullopt;
    return c;
}

AssignPlan PlanAssign(const RecordEntries& entries, std::optional<std::int32_t> deviceOutputType) {
    AssignPlan plan;
    // 1. The record must be meant for this kind of output.
    const WholeEntry recordType = ReadWhole16(Entry(entries, "OutputType"));
    if (!deviceOutputType || !recordType.ok() || *deviceOutputType != recordType.value) {
        plan.fault = AssignPlan::Fault::WrongOutputType;
        return plan;
    }
    // 2. Every entry converted before anything is sent.
    bool ok = true;
    const auto fields = ChannelFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const ChannelField& f = fields[i];
        const QString& typed = entries[i];
        switch (f.kind) {
        case FieldKind::Whole: {
            const auto v = WholeEntryValue(typed);
            ok = ok && v.has_value();
            plan.sent.*f.whole = v.value_or(0);
            break;
        }
        case FieldKind::Scale: {
            // Scales go as the table stores them, with "." as the separator.
            if (typed.isEmpty()) break;
            const std::optional<QString> v = ScaleText(typed);
            ok = ok && v.has_value();
            plan.sent.*f.text = v.value_or(QString());
            break;
        }
        case FieldKind::Real: {
            // The period: -1 and 0 (also an empty entry) go as they are, below 1 as 0.
            const QString t = TrimBlanks(typed);
            if (t.isEmpty()) break;
            const WholeEntry p = ReadWhole16(t);
            if (!p.ok()) {
                ok = false;
            } else {
                plan.sent.*f.whole = SentPeriod(static_cast<std::int32_t>(p.value));
                plan.rate = PeriodToRate(static_cast<std::int32_t>(p.value));
            }
            break;
        }
        case FieldKind::Text: plan.sent.*f.text = typed; break;
        }
    }
    if (!ok) {
        plan.fault = AssignPlan::Fault::DataEntry;
        return plan;
    }
    // Name and Message lose their surrounding blanks; the device takes a
    // single comma for an empty one.
    plan.trimmedName = TrimBlanks(plan.sent.Name);
    plan.sent.Name = plan.trimmedName.isEmpty() ? QStringLiteral(",") : plan.trimmedName;
    plan.trimmedMessage = TrimBlanks(plan.sent.Message);
    plan.sent.Message = plan.trimmedMessage.isEmpty() ? QStringLiteral(",") : plan.trimmedMessage;
    return plan;
}

QString DataEntryErrorText() {
    return QStringLiteral("Data entry error: One or more fields contain invalid value(s).");
}

QString AssignFaultText(const AssignPlan& plan, const RecordEntries& entries) {
    switch (plan.fault) {
    case AssignPlan::Fault::WrongOutputType:
        return QStringLiteral("Error: Incorrect Output Type for this Channel: ") + Entry(entries, "OutputType");
    case AssignPlan::Fault::DataEntry: return DataEntryErrorText();
    case AssignPlan::Fault::None: break;
    }
    return {};
}

std::optional<std::int32_t> TypeToAssignTo(Device& device, int channel, const RecordEntries& entries) {
    if (auto type = device.outputType(channel)) return type;
    if (!device.backing()) return std::nullopt;
    const WholeEntry recordType = ReadWhole16(Entry(entries, "OutputType"));
    if (!recordType.ok()) return std::nullopt;
    return static_cast<std::int32_t>(recordType.value);
}

AssignPlan AssignRecord(Device& device, int channel, const RecordEntries& entries) {
    AssignPlan plan = PlanAssign(entries, TypeToAssignTo(device, channel, entries));
    if (plan.fault == AssignPlan::Fault::None) device.sendAssign(channel, plan);
    return plan;
}

} // namespace vcfg
