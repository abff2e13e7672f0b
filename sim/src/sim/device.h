#pragma once
// The simulated device: sixteen outputs of settings, non-volatile memory,
// and the answers it gives to each command line.

#include "sim/protocol.h"
#include "sim/settings.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::sim {

inline constexpr const char* kDefaultFirmware = "QZ5 Firmware V2.10";

struct DeviceOptions {
    std::string firmware = kDefaultFirmware;
    // Where the non-volatile memory persists; empty keeps it in memory only.
    std::filesystem::path nvramFile;
    // Refuse values outside plausible ranges (the echo then shows the kept value).
    bool rejectOutOfRange = false;
    // Answer only the first N pings.
    std::optional<unsigned> silentAfter;
    // Hang after the first N puts of settings: every later line is neither
    // acted on nor answered, pings included.
    std::optional<unsigned> hangAfterPuts;
    // Report lines lost on the way (a bad cable, a proxy): the line of this
    // channel and code is left out of the first `reports` full reports, or of
    // every one when `reports` is 0. Echoes of puts still come.
    struct DroppedReport {
        int channel = 0;
        int code = 0;
        unsigned reports = 0;
    };
    std::vector<DroppedReport> dropReports;
};

// Whether v is a plausible value for setting `code` (used when refusing
// out-of-range puts). Integer codes have fixed bounds, the rate 0..100 per
// second, scales must read as numbers, texts have length limits.
bool IsPlausible(int code, const Value& v);

// The non-volatile memory file: one "QZ5 c,k,value" line per setting, LF
// ended; blank lines and lines starting with '#' are skipped.
std::string SerializeSettings(const Settings& s);
// Fills `into` from a file's text; settings the text does not name keep
// their value. False, with a reason naming the line, on anything malformed.
bool ParseSettings(std::string_view text, Settings& into, std::string* error);

class Device {
public:
    explicit Device(DeviceOptions options = {});

    // Starts from the non-volatile memory file when it exists, else from the
    // factory settings. An unreadable or malformed file is an error and is
    // left as it is.
    bool powerUp(std::string* error);

    // Acts on one command line (no line end) and returns the report lines,
    // each ended by CR LF, that the device sends in answer.
    std::vector<std::string> handleLine(std::string_view line);

    // Every setting of every output, output 1 to 16, codes 0 to 18 in order.
    std::vector<std::string> fullReport() const;

    // The live output value of `channel` (1..16) at `seconds` since start,
    // in microvolts: a wave picked by the output type, around the offset;
    // an output without a source holds its default value.
    std::int32_t liveValue(int channel, double seconds) const;

    const Settings& settings() const { return current_; }
    const Settings& stored() const { return stored_; }
    unsigned pings() const { return pings_; }

    // Problems worth telling the operator (a store that could not be
    // written); emptied by the call.
    std::vector<std::string> takeWarnings();

private:
    std::vector<std::string> put(int channel, int code, std::string_view text);
    // The full report as it reaches the host (dropReports left out).
    std::vector<std::string> reportAll();
    void save();

    DeviceOptions options_;
    Settings current_;
    Settings stored_;
    unsigned pings_ = 0;
    unsigned reports_ = 0; // full reports asked for
    unsigned puts_ = 0;    // puts of settings taken
    std::vector<std::string> warnings_;
};

} // namespace vantor::sim
