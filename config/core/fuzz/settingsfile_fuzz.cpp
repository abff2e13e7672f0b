// Fuzz target over the device settings file readers: the input is read as the
// text form and as JSON. Whatever a reader takes, the writers write back and
// the same reader reads again to the same settings, and every value it took
// can be sent to the device as it stands.
#include "configcore/settingsfile.h"
#include "testing/fuzzcheck.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>

using vantor::fuzz::Check;
namespace settings = vcfg::settings;

namespace {

void CheckSendable(const settings::DeviceSettings& s) {
    for (const auto& [output, values] : s.outputs) {
        Check(output >= 1 && output <= vcfg::kOutputCount, "an output number outside 1..16 was taken");
        const auto fields = vcfg::ChannelFields();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (values.values[i])
                Check(!settings::Unsendable(fields[i], output, *values.values[i]), "a value the device cannot hold");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString name = QStringLiteral("fuzz.txt");
    const settings::Header header{QStringLiteral("fuzz"), QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                                  QStringLiteral("COM1")};

    const settings::ParseResult text = settings::ParseText(bytes, name);
    if (text.ok()) {
        CheckSendable(text.settings);
        const settings::ParseResult again = settings::ParseText(settings::WriteText(text.settings, header), name);
        Check(again.ok(), "the text writer wrote what its reader refuses");
        Check(again.settings == text.settings, "text read, written and read again differs");
    } else {
        Check(!text.error->reason.isEmpty(), "a refusal without a reason");
    }

    const settings::ParseResult json = settings::ParseJson(bytes, name);
    if (json.ok()) {
        CheckSendable(json.settings);
        const settings::ParseResult again = settings::ParseJson(settings::WriteJson(json.settings), name);
        Check(again.ok(), "the JSON writer wrote what its reader refuses");
        Check(again.settings == json.settings, "JSON read, written and read again differs");
    }
    return 0;
}
