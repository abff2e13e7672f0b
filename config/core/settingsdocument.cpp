/*
 * Lets a settings file take the place of a connected unit: the document registers itself as the
 * device's backing and copies its values into the device's channel table. The settings read from
 * the file are the master copy, in which a setting may be absent; the table is derived from them
 * and shows absent ones as 0 or empty. Edits therefore go into settings_ first, then mirror()
 * refreshes the table, and then the dirty flag and outputChanged tell the listeners.
 */
#include "configcore/settingsdocument.h"

#include "configcore/appinfo.h"
#include "configcore/numeric.h"
#include "configcore/savefile.h"

#include <QDateTime>
#include <QFileInfo>

namespace vcfg {

namespace {

namespace c = linkctl::protocol::code;

// Sets a device's setting from a file's value.
void Put(ChannelSettings& s, const ChannelField& f, const std::optional<settings::Value>& v) {
    // The table holds a period where the file holds a rate, hence the conversion for Real. A
    // setting without a value must still be written, or the table would keep the one from before.
    switch (f.kind) {
    case FieldKind::Whole: s.*f.whole = v ? std::get<std::int32_t>(*v) : 0; break;
    case FieldKind::Real: s.*f.whole = v ? RateToPeriod(std::get<float>(*v)) : 0; break;
    case FieldKind::Text:
    case FieldKind::Scale: s.*f.text = v ? std::get<QString>(*v) : QString(); break;
    }
}

} // namespace

// The way back from Put: the table's period becomes a rate again. The table cannot tell an absent
// setting from 0 or an empty text, so ask value() where that matters.
settings::Value ValueIn(const ChannelSettings& s, const ChannelField& f) {
    switch (f.kind) {
    case FieldKind::Whole: return s.*f.whole;
    case FieldKind::Real: return PeriodToRate(s.*f.whole);
    case FieldKind::Text:
    case FieldKind::Scale: break;
    }
    return s.*f.text;
}

QString SettingsFileArgument(const QStringList& arguments) {
    for (const QString& arg : arguments)
        if (!arg.startsWith(u'-') && QFileInfo(arg).isFile()) return arg;
    return {};
}

SettingsDocument::SettingsDocument(Device& device, QObject* parent) : QObject(parent), device_(device) {
    device_.setBacking(this);
    // No settings are loaded yet, so this clears all rows of the device's table.
    for (int output = 1; output <= kOutputCount; ++output) mirror(output);
}

SettingsDocument::~SettingsDocument() {
    // Another document may have registered itself since; its registration must stay.
    if (device_.backing() == this) device_.setBacking(nullptr);
}

QString SettingsDocument::fileName() const { return QFileInfo(path_).fileName(); }

bool SettingsDocument::open(const QString& path, QString* why) {
    // The file is parsed into a result of its own, so a failed open leaves the present document,
    // its path and its dirty flag as they were.
    const settings::ParseResult r = settings::LoadFile(path);
    if (!r.ok()) {
        if (why) *why = r.error->toString();
        return false;
    }
    path_ = path;
    settings_ = r.settings;
    // Goes over all outputs, not just those in the new file, so that rows filled from the earlier
    // file are cleared.
    for (int output = 1; output <= kOutputCount; ++output) {
        mirror(output);
        emit outputChanged(output);
    }
    setDirty(false);
    return true;
}

bool SettingsDocument::save(QString* why) { return saveAs(path_, why); }

// The ending of the name picks the format: ".json" in any letter case gives JSON, anything else
// the text form. The path and the dirty flag change only after the write succeeded, so a failed
// save leaves the document tied to its old file.
bool SettingsDocument::saveAs(const QString& path, QString* why) {
    const QByteArray bytes =
        path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)
            ? settings::WriteJson(settings_)
            : settings::WriteText(settings_, {appinfo::Title(), QDateTime::currentDateTimeUtc(), QString()});
    if (!WriteFileWhole(path, bytes, why)) return false;
    path_ = path;
    setDirty(false);
    return true;
}

std::optional<settings::Value> SettingsDocument::value(int output, const ChannelField& field) const {
    // Looked up with find because indexing would add an empty output to the settings.
    const auto it = settings_.outputs.find(output);
    if (it == settings_.outputs.end()) return std::nullopt;
    return it->second.values[settings::PositionOf(field)];
}

// Stores without telling anyone and says whether the value is new; callers then mirror, set the
// dirty flag and emit. An absent setting differs from any value, so naming it for the first time
// counts as a change even when the value is 0.
bool SettingsDocument::store(int output, const ChannelField& field, const settings::Value& v) {
    auto& slot = settings_.outputs[output].values[settings::PositionOf(field)];
    if (slot == v) return false;
    slot = v;
    return true;
}

void SettingsDocument::setValue(int output, const ChannelField& field, const settings::Value& v) {
    if (!store(output, field, v)) return;
    mirror(output);
    setDirty(true);
    emit outputChanged(output);
}

// Lists what would keep the file's output from being sent to a unit; an empty list means nothing
// was found. The types are compared only when both are known.
QStringList SettingsDocument::refusals(int output, std::optional<std::int32_t> unitType) const {
    QStringList out;
    for (const ChannelField& f : ChannelFields()) {
        const auto v = value(output, f);
        if (!v) continue;
        if (const auto bad = settings::Unsendable(f, output, *v))
            out << QStringLiteral("%1: %2").arg(QLatin1String(f.name), *bad);
    }
    const auto type = outputType(output);
    if (unitType && type && *unitType != *type)
        out << QStringLiteral("OutputType: the file's %1, the unit's output is of type %2").arg(*type).arg(*unitType);
    return out;
}

// Stores what was typed in the editor and returns the plan, with the refusals that still count,
// for the caller to show. Accepted entries are stored even when others are refused. The output
// must lie between 1 and kOutputCount, as it indexes the table.
OutputEdit SettingsDocument::storeEdit(int output, const OutputEntries& entries) {
    OutputEdit edit = PlanOutputEdit(entries);
    // The row before this edit; the period in it is what take() compares the typed one with.
    const ChannelSettings shown = device_.ChannelTable[static_cast<std::size_t>(output - 1)];
    bool changed = false;
    // A box of a setting the file does not name opens empty: left empty, the
    // setting stays out of the file, whatever the entry's rules would say of
    // an empty box.
    const auto leftOut = [&](int code, const QString& typed) {
        return !value(output, *FieldOfCode(code)) && typed.trimmed().isEmpty();
    };
    const auto take = [&](int code, const QString& typed, const settings::Value& v) {
        if (leftOut(code, typed)) return;
        const ChannelField& f = *FieldOfCode(code);
        // The period the editor showed stands for the file's rate: kept as
        // the file holds it rather than rounded through whole milliseconds.
        if (const auto kept = value(output, f); kept && f.kind == FieldKind::Real &&
                                                std::get<float>(v) == PeriodToRate(shown.*f.whole) &&
                                                RateToPeriod(std::get<float>(*kept)) == shown.*f.whole)
            return;
        changed |= store(output, f, v);
    };
    take(c::Name, entries.name, edit.name);
    take(c::Comments, entries.comments, edit.comments);
    std::vector<EditRefusal> refusals;
    for (const EditRefusal& r : edit.refusals) {
        // The caption tells which setting was refused. One that names neither scale nor offset is
        // taken for the update rate, so a further kind of refusal needs its own branch here.
        const int code = r.caption.contains(QLatin1String("OutputScale"))    ? c::OutputScale
                         : r.caption.contains(QLatin1String("OutputOffset")) ? c::OutputOffset
                                                                             : c::UpdateRate;
        if (!leftOut(code, r.entry)) refusals.push_back(r);
    }
    edit.refusals = std::move(refusals);
    if (edit.scale) take(c::OutputScale, entries.scale, *edit.scale);
    if (edit.offset) take(c::OutputOffset, entries.offset, *edit.offset);
    if (edit.period) take(c::UpdateRate, entries.period, PeriodToRate(*edit.period));
    mirror(output);
    if (changed) setDirty(true);
    // Sent even when nothing changed, unlike in setValue().
    emit outputChanged(output);
    return edit;
}

bool SettingsDocument::names(int output, const ChannelField& field) const { return value(output, field).has_value(); }

// Writes every field, so after an assign the file names all settings of this output, including
// those it left out before.
void SettingsDocument::storeAssign(int output, const AssignPlan& plan) {
    bool changed = false;
    for (const ChannelField& f : ChannelFields()) {
        // plan.rate is worked out from the period as typed, while plan.sent holds the period after
        // SentPeriod(), so going through ValueIn could give another rate.
        settings::Value v = f.kind == FieldKind::Real ? settings::Value{plan.rate} : ValueIn(plan.sent, f);
        // A device reports an empty name or message for the "," it is sent.
        if (f.code == c::Name) v = plan.trimmedName;
        if (f.code == c::Message) v = plan.trimmedMessage;
        changed |= store(output, f, v);
    }
    mirror(output);
    if (changed) setDirty(true);
    emit outputChanged(output);
}

std::optional<std::int32_t> SettingsDocument::outputType(int output) const {
    const auto v = value(output, *FieldOfCode(c::OutputType));
    if (!v) return std::nullopt;
    return std::get<std::int32_t>(*v);
}

// Copies one output from settings_ to the device's table. It has to follow each change of
// settings_, or readers of the table see old values.
void SettingsDocument::mirror(int output) {
    ChannelSettings& s = device_.ChannelTable[static_cast<std::size_t>(output - 1)];
    for (const ChannelField& f : ChannelFields()) Put(s, f, value(output, f));
}

void SettingsDocument::setDirty(bool dirty) {
    if (dirty_ == dirty) return;
    dirty_ = dirty;
    emit dirtyChanged(dirty);
}

} // namespace vcfg
