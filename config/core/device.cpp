#include "device.h"

#include "echocheck.h"
#include "journal.h"
#include "numeric.h"
#include "parserctl.h"

namespace vcfg {

namespace {

namespace disp = qz5::disp;

// Why a whole-number entry is refused, in the words of its data error box
// (field is "OutputOffset" or "UpdateRate"); empty when it is taken. An entry
// longer than eight characters is out of range whatever it reads as.
QString WholeRefusal(const QString& field, const QString& typed, const WholeEntry& e) {
    switch (e.fault) {
    case WholeFault::NotWhole: return field + QStringLiteral(" Must Be An Integer");
    case WholeFault::NotNumeric: return field + QStringLiteral(" Must Be Numeric");
    case WholeFault::OutOfRange: return field + QStringLiteral(" Out of Range");
    case WholeFault::None: break;
    }
    return typed.size() > 8 ? field + QStringLiteral(" Out of Range") : QString();
}

QString CommaWhenEmpty(const QString& s) { return s.isEmpty() ? QStringLiteral(",") : s; }

} // namespace

OutputEdit PlanOutputEdit(const OutputEntries& entries) {
    OutputEdit edit;
    edit.name = TrimBlanks(entries.name);
    edit.comments = TrimBlanks(entries.comments);
    edit.scale = ScaleText(entries.scale);
    if (!edit.scale)
        edit.refusals.push_back(
            {QStringLiteral("Invalid OutputScale:"), entries.scale, QStringLiteral("OutputScale Must Be Numeric")});
    const WholeEntry offset = ReadWhole32(entries.offset);
    if (const QString why = WholeRefusal(QStringLiteral("OutputOffset"), entries.offset, offset); why.isEmpty())
        edit.offset = static_cast<std::int32_t>(offset.value);
    else edit.refusals.push_back({QStringLiteral("Invalid OutputOffset:"), entries.offset, why});
    const WholeEntry period = ReadWhole16(entries.period);
    if (const QString why = WholeRefusal(QStringLiteral("UpdateRate"), entries.period, period); why.isEmpty())
        edit.period = static_cast<std::int32_t>(period.value);
    else edit.refusals.push_back({QStringLiteral("Invalid UpdateRate:"), entries.period, why});
    return edit;
}

Device::Device(QObject* parent) : QObject(parent) {}

std::optional<std::int32_t> Device::outputType(int output) {
    if (backing_) return backing_->outputType(output);
    return qz5::GetLong(*this, disp::OutputType, output);
}

int Device::sendAssign(int output, const AssignPlan& plan, const std::function<bool()>& keepSending) {
    if (backing_) {
        // Nothing waits for echoes: the file keeps what it is given.
        backing_->storeAssign(output, plan);
        return static_cast<int>(kSettingCount);
    }
    PendingEchoCount = kWholeRecordEchoes;
    int sent = 0;
    for (const ChannelField& f : ChannelFields()) {
        // The session takes the control's Disconnect from inside the put.
        const bool wasConnected = DeviceConnected;
        switch (f.kind) {
        case FieldKind::Whole:
            qz5::PutLong(*this, f.property, output, plan.sent.*f.whole);
            SentSettings.*f.whole = plan.sent.*f.whole;
            break;
        case FieldKind::Real:
            qz5::PutRate(*this, output, plan.rate);
            SentSettings.*f.whole = plan.sent.*f.whole;
            break;
        case FieldKind::Text:
        case FieldKind::Scale:
            qz5::PutText(*this, f.property, output, plan.sent.*f.text);
            SentSettings.*f.text = plan.sent.*f.text;
            break;
        }
        if (!DeviceConnected) {
            if (wasConnected) journal::WithdrawLastPut(); // its write failed: nothing of it went out
            if (keepSending) break;
            continue;
        }
        ++sent;
        if (keepSending && !keepSending()) break;
    }
    return sent;
}

std::optional<Device::EchoDifference> Device::checkEcho(const ChannelField& f, const host::Variant& v) {
    if (!f.checked || PendingEchoCount <= 0) return std::nullopt;
    --PendingEchoCount;
    switch (f.kind) {
    case FieldKind::Whole: {
        const std::int32_t value = qz5::ToLong(v).value_or(0);
        if (SentSettings.*f.whole == value) return std::nullopt;
        return EchoDifference{QString::number(SentSettings.*f.whole), QString::number(value)};
    }
    case FieldKind::Real: {
        // The box shows the sent period and the rate as received.
        const float rate = qz5::ToReal(v).value_or(0.0f);
        if (RateToPeriod(rate) == SentSettings.*f.whole) return std::nullopt;
        return EchoDifference{QString::number(SentSettings.*f.whole), echo::FormatRate(rate)};
    }
    case FieldKind::Text: {
        const QString text = qz5::ToText(v).value_or(QString());
        if (echo::TextsMatch(SentSettings.*f.text, text)) return std::nullopt;
        return EchoDifference{SentSettings.*f.text, text};
    }
    case FieldKind::Scale: {
        // The comparison may change the staged text (its separator).
        const echo::ScaleCheck check =
            echo::CompareScale(SentSettings.*f.text, qz5::ToText(v).value_or(QString()), state().DecimalIsDot);
        if (check.equal) return std::nullopt;
        return EchoDifference{SentSettings.*f.text, check.shownReceived};
    }
    }
    return std::nullopt;
}

OutputEdit Device::editOutput(int output, const OutputEntries& entries,
                              const std::function<void(const OutputEdit&)>& shown) {
    if (backing_) {
        const OutputEdit edit = backing_->storeEdit(output, entries);
        if (shown) shown(edit);
        return edit;
    }
    const OutputEdit edit = PlanOutputEdit(entries);
    if (shown) shown(edit);
    ChannelSettings& sent = SentSettings;
    ChannelSettings& kept = ChannelTable[static_cast<std::size_t>(output - 1)];

    sent.Name = CommaWhenEmpty(edit.name);
    qz5::PutText(*this, disp::mName, output, sent.Name);
    sent.Comments = CommaWhenEmpty(edit.comments);
    qz5::PutText(*this, disp::Comments, output, sent.Comments);
    qz5::PutText(*this, disp::Comments, output, edit.comments);

    if (edit.scale) {
        kept.OutputScale = *edit.scale;
        qz5::PutText(*this, disp::OutputScale, output, *edit.scale);
        PendingEdit.OutputScale = *edit.scale;
    } else {
        PendingEdit.OutputScale = kept.OutputScale;
    }
    if (edit.offset) {
        qz5::PutLong(*this, disp::OutputOffset, output, *edit.offset);
        PendingEdit.OutputOffset = *edit.offset;
    } else {
        PendingEdit.OutputOffset = kept.OutputOffset;
    }
    if (edit.period) {
        qz5::PutRate(*this, output, PeriodToRate(*edit.period));
        PendingEdit.UpdateRate = SentPeriod(*edit.period);
    } else {
        PendingEdit.UpdateRate = kept.UpdateRate;
    }
    EditPending = true;
    return edit;
}

void Device::checkEdit(int output) {
    if (!EditPending) return;
    // Each comparison reads the table as it stands then: echoes stored while
    // the box of an earlier difference is open count.
    const ChannelSettings& kept = ChannelTable[static_cast<std::size_t>(output - 1)];
    namespace c = linkctl::protocol::code;
    if (PendingEdit.OutputScale != kept.OutputScale)
        emit echoDiffers(output, FieldOfCode(c::OutputScale), PendingEdit.OutputScale, kept.OutputScale);
    if (PendingEdit.OutputOffset != kept.OutputOffset)
        emit echoDiffers(output, FieldOfCode(c::OutputOffset), DecimalText(PendingEdit.OutputOffset),
                         DecimalText(kept.OutputOffset));
    if (PendingEdit.UpdateRate != kept.UpdateRate)
        emit echoDiffers(output, FieldOfCode(c::UpdateRate), DecimalText(PendingEdit.UpdateRate),
                         DecimalText(kept.UpdateRate));
    EditPending = false;
}

} // namespace vcfg
