/*
 * Compares two settings files with each other and applies single assignments such as "Output 3
 * OutputOffset=25" to loaded settings. An assignment is rewritten as a tiny settings file and read
 * by ParseText, so it meets the same checks and error texts as a file does.
 */
#include "configcore/settingsedit.h"

#include <QRegularExpression>

namespace vcfg::settings {

namespace {

// One lasting object, so that OutputOf can return a reference for an output that is not there.
const OutputSettings& Empty() {
    static const OutputSettings empty;
    return empty;
}

const OutputSettings& OutputOf(const DeviceSettings& s, int output) {
    const auto it = s.outputs.find(output);
    return it == s.outputs.end() ? Empty() : it->second;
}

QString Shown(const std::optional<Value>& v) { return v ? FormatValue(*v) : QStringLiteral("(not in the file)"); }

} // namespace

// Compares the settings of the outputs only; firmware and records are not looked at. An output
// missing on one side counts as one without settings, so each setting the other side names becomes
// a difference.
std::vector<FileDifference> CompareFiles(const DeviceSettings& first, const DeviceSettings& second) {
    std::vector<FileDifference> out;
    for (int output = 1; output <= kOutputCount; ++output) {
        const OutputSettings& a = OutputOf(first, output);
        const OutputSettings& b = OutputOf(second, output);
        for (const ChannelField& f : ChannelFields()) {
            const std::size_t at = PositionOf(f);
            if (a.values[at] != b.values[at]) out.push_back({output, &f, a.values[at], b.values[at]});
        }
    }
    return out;
}

QString Describe(const FileDifference& d) {
    return QStringLiteral("Output %1 %2: %3 -> %4")
        .arg(d.output)
        .arg(QLatin1String(d.field->name), Shown(d.first), Shown(d.second));
}

// Returns the reason for a refusal, or nothing on success. The settings are touched only after the
// whole assignment was read, so a refused one changes nothing.
std::optional<QString> ApplyAssignment(DeviceSettings& settings, const QString& assignment) {
    // The setting's name ends at the first "=", and the rest belongs to the value, further "="
    // signs included.
    static const QRegularExpression form(QStringLiteral(R"(^\s*Output\s+(\S+)\s+([^=\s]+)\s*=(.*)$)"));
    // A line end would let the value start lines of its own in the text read below.
    if (assignment.contains(u'\n') || assignment.contains(u'\r'))
        return QStringLiteral("\"%1\": an assignment cannot hold a line end").arg(assignment.simplified());
    const QRegularExpressionMatch m = form.match(assignment);
    if (!m.hasMatch())
        return QStringLiteral("\"%1\": expected \"Output N Setting=value\", such as \"Output 3 OutputOffset=25\"")
            .arg(assignment);
    // The assignment as a file would hold it, read by the file's own reader.
    const QString text = QStringLiteral("[Output %1]\n%2 = %3\n").arg(m.captured(1), m.captured(2), m.captured(3));
    const ParseResult r = ParseText(text.toUtf8(), QString());
    if (!r.ok()) return QStringLiteral("\"%1\": %2").arg(assignment, r.error->reason);
    for (const auto& [output, values] : r.settings.outputs) {
        // Only the setting the assignment names has a value here; the output's others are kept.
        OutputSettings& target = settings.outputs[output];
        for (std::size_t i = 0; i < values.values.size(); ++i)
            if (values.values[i]) target.values[i] = values.values[i];
    }
    return std::nullopt;
}

} // namespace vcfg::settings
