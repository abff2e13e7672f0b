/*
 * Works out which settings of a file differ from those of a device, and turns such a list back
 * into settings that hold only the differences. It also words a change for display and reads the
 * list of outputs a user wants to limit the work to.
 */
#include "configcore/settingsdiff.h"

#include <QStringList>

namespace vcfg::settings {

std::vector<Change> Diff(const DeviceSettings& device, const DeviceSettings& file, const std::set<int>& outputs) {
    std::vector<Change> changes;
    for (const auto& [n, wanted] : file.outputs) {
        // An empty set stands for all outputs.
        if (!outputs.empty() && !outputs.count(n)) continue;
        const auto have = device.outputs.find(n);
        for (const ChannelField& f : ChannelFields()) {
            const std::size_t pos = PositionOf(f);
            const std::optional<Value>& target = wanted.values[pos];
            // A setting the file does not name is left alone, whatever the device holds.
            if (!target) continue;
            std::optional<Value> current;
            if (have != device.outputs.end()) current = have->second.values[pos];
            // A value the device side does not have is an empty optional and so differs from the
            // target: it is listed, and Describe shows it as "(unknown)".
            if (current == target) continue;
            changes.push_back({n, &f, current, *target});
        }
    }
    return changes;
}

DeviceSettings PatchOf(const std::vector<Change>& changes) {
    DeviceSettings patch;
    for (const Change& c : changes) patch.outputs[c.output].values[PositionOf(*c.field)] = c.file;
    return patch;
}

QString Describe(const Change& c) {
    return QStringLiteral("Output %1 %2: %3 -> %4")
        .arg(c.output)
        .arg(QLatin1String(c.field->name), c.device ? FormatValue(*c.device) : QStringLiteral("(unknown)"),
             FormatValue(c.file));
}

// Reads lists such as "1,3-5", which gives 1, 3, 4 and 5; outputs named twice count once. One bad
// part refuses the whole list, and an empty text is refused too, since it splits into one empty
// part. The reason is written without a check, so why must not be null.
std::optional<std::set<int>> ParseOutputList(const QString& text, QString* why) {
    std::set<int> out;
    auto number = [](const QString& s) -> std::optional<int> {
        bool ok = false;
        const int n = s.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > kOutputCount) return std::nullopt;
        return n;
    };
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList range = part.split(QLatin1Char('-'));
        const auto first = number(range.value(0));
        // A single number is a range of one. "5-3" fails because last is below first, and "-3"
        // because the part before the dash is empty.
        const auto last = range.size() == 2 ? number(range[1]) : first;
        if (range.size() > 2 || !first || !last || *last < *first) {
            *why = QStringLiteral("\"%1\" is not an output or a range of outputs from 1 to 16").arg(part);
            return std::nullopt;
        }
        for (int n = *first; n <= *last; ++n) out.insert(n);
    }
    return out;
}

} // namespace vcfg::settings
