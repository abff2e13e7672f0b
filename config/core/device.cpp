/*
 * Puts settings on the device's outputs, either a whole record or the few an editor changes, and
 * judges the echoes that come back. The checks share the PendingEchoes list and are told apart by
 * each entry's rule: echoArrived uses up Counted and Matched entries as echoes come in, while
 * AtEditorCheck entries wait until checkEdit compares them with ChannelTable. With backing_ set,
 * both kinds of write go to it instead and add no entries.
 */
#include "configcore/device.h"

#include "configcore/echocheck.h"
#include "configcore/journal.h"
#include "configcore/numeric.h"
#include "configcore/parserctl.h"
#include "configcore/settingstransfer.h"

#include <algorithm>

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

// Each entry is judged by itself: a refused scale, offset or period leaves its optional empty and
// adds a refusal, while the others stay usable, so editOutput can send part of an edit.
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

// Counted entries left by an earlier write are dropped first, so the new write starts with exactly
// count of them; entries of the other rules stay.
void Device::expectCountedEchoes(int count) {
    dropEchoes(EchoRule::Counted);
    for (int n = 0; n < count; ++n) PendingEchoes.push_back({.rule = EchoRule::Counted});
}

int Device::PendingEchoCount() const {
    return static_cast<int>(std::ranges::count(PendingEchoes, EchoRule::Counted, &EchoExpectation::rule));
}

void Device::dropEchoes(EchoRule rule) {
    std::erase_if(PendingEchoes, [rule](const auto& e) { return e.rule == rule; });
}

void Device::expectEcho(int output, const ChannelField& field, const settings::Value& sent) {
    PendingEchoes.push_back({output, &field, sent, EchoRule::Matched});
}

// Returns how many settings were put with the connection still up afterwards, or kSettingCount
// with backing_. Passing keepSending also changes what a lost connection does: with it the loop
// ends, without it the remaining puts are still tried but not counted.
int Device::sendAssign(int output, const AssignPlan& plan, const std::function<bool()>& keepSending) {
    if (backing_) {
        // Nothing waits for echoes: the file keeps what it is given.
        backing_->storeAssign(output, plan);
        return static_cast<int>(kSettingCount);
    }
    expectCountedEchoes(kWholeRecordEchoes);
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
            // The device gets the rate but SentSettings keeps the period, because
            // CountedDifference turns the echoed rate back into a period before comparing.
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
            // Only the put during which the connection dropped is withdrawn; a later put starts
            // with wasConnected false and leaves the journal alone.
            if (wasConnected) journal::WithdrawLastPut(); // its write failed: nothing of it went out
            if (keepSending) break;
            continue;
        }
        ++sent;
        if (keepSending && !keepSending()) break;
    }
    return sent;
}

namespace {

struct EchoDifference {
    QString sent;
    QString kept;
};

// A counted expectation's comparison of a checked echo with SentSettings, as
// the data error box shows the values when they differ.
std::optional<EchoDifference> CountedDifference(ChannelSettings& staged, const ChannelField& f,
                                                const host::Variant& v) {
    switch (f.kind) {
    case FieldKind::Whole: {
        const std::int32_t value = qz5::ToLong(v).value_or(0);
        if (staged.*f.whole == value) return std::nullopt;
        return EchoDifference{QString::number(staged.*f.whole), QString::number(value)};
    }
    case FieldKind::Real: {
        // The box shows the sent period and the rate as received.
        const float rate = qz5::ToReal(v).value_or(0.0f);
        // Compared as periods, since a float rate need not be exact: period 300 goes out as about
        // 3.333333, and 1000 / 3.333333 rounds back to 300.
        if (RateToPeriod(rate) == staged.*f.whole) return std::nullopt;
        return EchoDifference{QString::number(staged.*f.whole), echo::FormatRate(rate)};
    }
    case FieldKind::Text: {
        const QString text = qz5::ToText(v).value_or(QString());
        if (echo::TextsMatch(staged.*f.text, text)) return std::nullopt;
        return EchoDifference{staged.*f.text, text};
    }
    case FieldKind::Scale: {
        // The comparison may change the staged text (its separator).
        const echo::ScaleCheck check =
            echo::CompareScale(staged.*f.text, qz5::ToText(v).value_or(QString()), state().DecimalIsDot);
        if (check.equal) return std::nullopt;
        return EchoDifference{staged.*f.text, check.shownReceived};
    }
    }
    return std::nullopt;
}

} // namespace

// One echo can use up two entries: the first Counted one, which is tied to neither output nor
// setting, and the first Matched one for this very output and setting. An unchecked setting, such
// as Name, leaves the Counted entries alone.
void Device::echoArrived(int output, const ChannelField& f, const host::Variant& v) {
    // Each expectation leaves the list before anything is shown: a box's
    // event loop may bring the next echo.
    auto take = [this](auto matches) {
        std::optional<EchoExpectation> e;
        if (const auto it = std::ranges::find_if(PendingEchoes, matches); it != PendingEchoes.end()) {
            e.emplace(std::move(*it));
            PendingEchoes.erase(it);
        }
        return e;
    };
    if (f.checked && take([](const EchoExpectation& e) { return e.rule == EchoRule::Counted; })) {
        if (const auto d = CountedDifference(SentSettings, f, v))
            emit dataError(QString::fromLatin1(f.sentCaption), d->sent, QString::fromLatin1(f.retainedCaption),
                           d->kept);
    }
    // An echo that does not read as the setting's kind takes nothing.
    const std::optional<settings::Value> kept = settings::ValueOf(f, v);
    if (!kept) return;
    // Settings are matched by address, so expectEcho and echoArrived must both be given the
    // table's own ChannelField, not a copy.
    if (const auto e = take([&](const EchoExpectation& e) {
            return e.rule == EchoRule::Matched && e.output == output && e.field == &f;
        }))
        emit echoMatched(*e, *kept, settings::KeptAsSent(f, e->sent, *kept));
}

// Outputs count from 1, as ChannelTable is indexed with output - 1. Without backing_, shown runs
// after the entries are judged and before the first put.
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

    namespace c = linkctl::protocol::code;
    // Entries of a previous edit would otherwise be compared too. The new ones cover scale, offset
    // and period; name and comments get none.
    dropEchoes(EchoRule::AtEditorCheck);
    auto expect = [&](int code, const settings::Value& value) {
        PendingEchoes.push_back({output, FieldOfCode(code), value, EchoRule::AtEditorCheck});
    };
    if (edit.scale) {
        // An accepted scale enters the table at once, whereas offset and period are not stored
        // here and differ in checkEdit until the table takes on their new values.
        kept.OutputScale = *edit.scale;
        qz5::PutText(*this, disp::OutputScale, output, *edit.scale);
    }
    expect(c::OutputScale, kept.OutputScale);
    if (edit.offset) qz5::PutLong(*this, disp::OutputOffset, output, *edit.offset);
    // A refused offset was not sent, so the table's own value is expected and checkEdit reports
    // nothing unless that value changes meanwhile.
    expect(c::OutputOffset, edit.offset.value_or(kept.OutputOffset));
    if (edit.period) qz5::PutRate(*this, output, PeriodToRate(*edit.period));
    // A period of -5 goes out as rate 0, so SentPeriod makes 0 the expected value rather than -5.
    expect(c::UpdateRate, edit.period ? SentPeriod(*edit.period) : kept.UpdateRate);
    return edit;
}

// The entries are taken out before the first signal, so EditPending is already false while a box
// is open and a nested call does not report them again.
void Device::checkEdit() {
    std::vector<EchoExpectation> edit;
    std::erase_if(PendingEchoes, [&edit](const EchoExpectation& e) {
        if (e.rule == EchoRule::AtEditorCheck) edit.push_back(e);
        return e.rule == EchoRule::AtEditorCheck;
    });
    // Each comparison reads the table as it stands then: echoes stored while
    // the box of an earlier difference is open count.
    for (const EchoExpectation& e : edit) {
        const ChannelSettings& kept = ChannelTable[static_cast<std::size_t>(e.output - 1)];
        if (const auto* text = std::get_if<QString>(&e.sent)) {
            if (*text != kept.*e.field->text) emit echoDiffers(e.output, e.field, *text, kept.*e.field->text);
        } else if (const std::int32_t sent = std::get<std::int32_t>(e.sent); sent != kept.*e.field->whole) {
            emit echoDiffers(e.output, e.field, DecimalText(sent), DecimalText(kept.*e.field->whole));
        }
    }
}

// Only settings with an AtEditorCheck entry are filled in; the rest keep ChannelSettings'
// defaults, so the result carries an edit only while EditPending is true.
ChannelSettings Device::PendingEdit() const {
    ChannelSettings edit;
    for (const EchoExpectation& e : PendingEchoes) {
        if (e.rule != EchoRule::AtEditorCheck) continue;
        if (const auto* text = std::get_if<QString>(&e.sent)) edit.*e.field->text = *text;
        else edit.*e.field->whole = std::get<std::int32_t>(e.sent);
    }
    return edit;
}

bool Device::EditPending() const {
    return std::ranges::any_of(PendingEchoes, [](const auto& e) { return e.rule == EchoRule::AtEditorCheck; });
}

} // namespace vcfg
