/*
 * Models the device: its settings in working and stored form, the answers to host lines, and a
 * generated live signal. handleLine parses a line and dispatches it; puts change current_, a save
 * copies current_ to stored_ and to the memory file, and a reset copies stored_ back. The file
 * uses the same line format as the reports, so ParseSettings reads it with the host's command
 * parser. Call powerUp before handling lines if a memory file is to be loaded. Options add faults
 * such as lost report lines or silence.
 */
#include "sim/device.h"

#include "host/wholefile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace vantor::sim {

namespace {

// Both ends are included.
struct Bounds {
    std::int32_t min, max;
};

// Plausible bounds of the integer settings. Offsets and defaults are in
// microvolts (±10 V), timeouts in milliseconds.
std::optional<Bounds> IntegerBounds(int code) {
    switch (code) {
    case kSourceChannel: return Bounds{0, 255};
    case kIndex: return Bounds{0, 63};
    case kLength: return Bounds{1, 32};
    case kStorageType: return Bounds{0, 7};
    case kOutputOffset: return Bounds{-10'000'000, 10'000'000};
    case kDisplayOffset: return Bounds{-1'000'000, 1'000'000};
    case kOptions: return Bounds{0, 255};
    case kOutputType: return Bounds{0, 15};
    case kOutputMode: return Bounds{0, 7};
    case kAuxValue: return Bounds{-32768, 32767};
    case kDefaultValue: return Bounds{-10'000'000, 10'000'000};
    case kTimeout: return Bounds{0, 60'000};
    default: return std::nullopt;
    }
}

// Longest text accepted by IsPlausible, counted in bytes, not characters.
std::size_t TextLimit(int code) {
    switch (code) {
    case kMessage:
    case kFilter: return 40;
    case kName: return 32;
    case kComments: return 64;
    default: return 32; // scales
    }
}

constexpr std::int32_t kMaxMicrovolts = 10'000'000;

} // namespace

bool IsPlausible(int code, const Value& v) {
    if (!IsSettingCode(code)) return false;
    switch (FormOf(code)) {
    case Form::Integer: {
        // A value whose stored type does not match the form of its code yields null here and is
        // refused.
        const auto* i = std::get_if<std::int32_t>(&v);
        const auto b = IntegerBounds(code);
        return i && b && *i >= b->min && *i <= b->max;
    }
    case Form::Real: {
        const auto* f = std::get_if<float>(&v);
        // NaN fails both comparisons and is refused as well.
        return f && *f >= 0.0f && *f <= 100.0f;
    }
    case Form::Text: {
        const auto* t = std::get_if<std::string>(&v);
        if (!t || t->size() > TextLimit(code)) return false;
        // Scales are kept as text but must read as a number, of magnitude 1.0e7 at most.
        if (code == kOutputScale || code == kDisplayScale) {
            const auto x = ReadReal(*t);
            return x && std::fabs(*x) <= 1.0e7f;
        }
        return true;
    }
    }
    return false;
}

std::string SerializeSettings(const Settings& s) {
    std::string out = "# vantor-sim non-volatile memory: one setting per line\n";
    for (int c = 1; c <= kChannelCount; ++c) {
        for (int k = 0; k < kSettingCount; ++k) {
            std::string line = ReportLine(c, k, s[c - 1].fields[k]);
            line.resize(line.size() - 2); // CR LF → LF
            out += line;
            out += '\n';
        }
    }
    return out;
}

bool ParseSettings(std::string_view text, Settings& into, std::string* error) {
    // Work on a copy, so a bad line leaves `into` as it was. Settings the text does not mention
    // keep the values `into` came with.
    Settings result = into;
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A final line needs no line feed, and a trailing one does not produce an extra empty
        // line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Accepts files with CR LF line ends; a CR anywhere else is refused below.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const auto fail = [&](const char* why) {
            if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (line.find('\0') != std::string_view::npos) return fail("holds a NUL byte");
        if (line.find('\r') != std::string_view::npos) return fail("holds a CR inside the line");
        const Command cmd = ParseCommand(line);
        if (cmd.kind != CommandKind::Put) return fail("not a setting line \"QZ5 channel,code,value\"");
        if (!IsOutputChannel(cmd.channel)) return fail("channel outside 1 to 16");
        if (!IsSettingCode(cmd.code)) return fail("field code outside 0 to 18");
        const auto v = ReadValue(cmd.code, cmd.value);
        if (!v) return fail("value unreadable for its field code");
        // If a setting occurs twice the later line wins. Only readability is checked here, not
        // IsPlausible.
        result[cmd.channel - 1].fields[cmd.code] = *v;
    }
    into = result;
    return true;
}

// stored_ copies current_, so current_ has to be declared before it in the class.
Device::Device(DeviceOptions options) : options_(std::move(options)), current_(InitialSettings()), stored_(current_) {}

bool Device::powerUp(std::string* error) {
    current_ = InitialSettings();
    stored_ = current_;
    if (options_.nvramFile.empty()) return true;
    std::error_code ec;
    if (!std::filesystem::exists(options_.nvramFile, ec)) {
        // A file that is merely missing leaves ec clear; ec is set when the path could not be
        // examined.
        if (ec) {
            if (error) *error = options_.nvramFile.string() + ": " + ec.message();
            return false;
        }
        return true; // created by the first store
    }
    if (!std::filesystem::is_regular_file(options_.nvramFile, ec)) {
        if (error) *error = options_.nvramFile.string() + ": not a regular file";
        return false;
    }
    std::ifstream in(options_.nvramFile, std::ios::binary);
    const std::string text = in.is_open() ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
    if (!in.is_open() || in.bad()) {
        if (error) *error = options_.nvramFile.string() + ": cannot read: " + std::strerror(errno);
        return false;
    }
    std::string why;
    if (!ParseSettings(text, stored_, &why)) {
        if (error) *error = options_.nvramFile.string() + ": " + why;
        return false;
    }
    // Reached only after the whole file was read, so a refused file leaves the initial settings in
    // both copies.
    current_ = stored_;
    return true;
}

std::vector<std::string> Device::handleLine(std::string_view line) {
    const Command cmd = ParseCommand(line);
    // Checked before counting: with a limit of 3 the third put is still handled, and from the next
    // line on every command is ignored, saves and resets included. A limit of 0 is silent from the
    // start.
    if (options_.hangAfterPuts && puts_ >= *options_.hangAfterPuts) return {};
    // Counts puts to unknown channels or codes too, although put() does not answer those.
    if (cmd.kind == CommandKind::Put) ++puts_;
    switch (cmd.kind) {
    case CommandKind::Put: return put(cmd.channel, cmd.code, cmd.value);
    case CommandKind::Save: save(); return {};
    case CommandKind::ReadAll: return reportAll();
    case CommandKind::Ping:
        ++pings_;
        // With a limit of 2 the first two pings are answered and the third is not; other commands
        // go on working.
        if (options_.silentAfter && pings_ > *options_.silentAfter) return {};
        return {FirmwareLine(options_.firmware)};
    // Discards puts made since the last save. The put, ping and report counters run on.
    case CommandKind::Reset: current_ = stored_; return {};
    case CommandKind::Blank:
    case CommandKind::Other: return {};
    }
    return {};
}

std::vector<std::string> Device::put(int channel, int code, std::string_view text) {
    // Only outputs 1..16 and setting codes exist; the rest is not answered.
    if (!IsOutputChannel(channel) || !IsSettingCode(code)) return {};
    Value& field = current_[channel - 1].fields[code];
    const auto v = ReadValue(code, text);
    if (v && (!options_.rejectOutOfRange || IsPlausible(code, *v))) field = *v;
    // The echo is always the value kept, accepted or not.
    return {ReportLine(channel, code, field)};
}

void Device::save() {
    // The stored copy changes even if writing the file fails; the failure only becomes a warning
    // for takeWarnings.
    stored_ = current_;
    if (options_.nvramFile.empty()) return;
    // Written whole or not at all: a full disk, a folder that cannot be
    // written or a crash never leaves half a memory behind.
    std::string why;
    if (!host::WriteFileWhole(options_.nvramFile, SerializeSettings(stored_), &why))
        warnings_.push_back("cannot store non-volatile memory: " + why);
}

std::vector<std::string> Device::fullReport() const {
    std::vector<std::string> lines;
    lines.reserve(kChannelCount * kSettingCount);
    for (int c = 1; c <= kChannelCount; ++c)
        for (int k = 0; k < kSettingCount; ++k) lines.push_back(ReportLine(c, k, current_[c - 1].fields[k]));
    return lines;
}

std::vector<std::string> Device::reportAll() {
    ++reports_;
    std::vector<std::string> lines = fullReport();
    if (options_.dropReports.empty()) return lines;
    std::vector<std::string> kept;
    for (int c = 1; c <= kChannelCount; ++c)
        for (int k = 0; k < kSettingCount; ++k) {
            const bool dropped = std::any_of(options_.dropReports.begin(), options_.dropReports.end(), [&](auto& d) {
                // A count of 0 drops the line from every report; with 2 it is missing from the
                // first and second and present in the third.
                return d.channel == c && d.code == k && (d.reports == 0 || reports_ <= d.reports);
            });
            // fullReport orders lines by channel, then code: channel 3, code 4 sits at 2 *
            // kSettingCount + 4. Each index is visited once, so moving the string out is fine.
            if (!dropped) kept.push_back(std::move(lines[static_cast<std::size_t>((c - 1) * kSettingCount + k)]));
        }
    return kept;
}

std::int32_t Device::liveValue(int channel, double seconds) const {
    if (!IsOutputChannel(channel)) return 0;
    const Channel& ch = current_[channel - 1];
    // With source channel 0 the output rests at its default value, without waveform or offset.
    if (ch.integer(kSourceChannel) == 0) return ch.integer(kDefaultValue);
    // Each output gets its own slow frequency so the tiles move differently.
    const double f = 0.1 + 0.02 * channel;
    const double phase = 2.0 * std::numbers::pi * f * seconds;
    double w; // -1..1
    switch (ch.integer(kOutputType)) {
    case 2: w = std::sin(phase) >= 0 ? 1.0 : -1.0; break;                               // square wave
    case 4: w = std::sin(phase); break;                                                 // sine wave
    // Ten levels per cycle, from -1.0 up to 0.8 in steps of 0.2.
    case 8: w = std::floor(std::fmod(f * seconds, 1.0) * 10.0) / 5.0 - 1.0; break;      // counting steps
    // Starts a cycle at 1, reaches -1 halfway and climbs back to 1.
    default: w = 2.0 * std::fabs(std::fmod(f * seconds, 1.0) * 2.0 - 1.0) - 1.0; break; // triangle
    }
    const double amplitude = 2'000'000.0;
    // The wave swings from the offset to 4 V above it: offset 0 gives 0 to 4,000,000. An offset of
    // 9,000,000 would reach 13,000,000 and is clamped to 10,000,000.
    const double v = ch.integer(kOutputOffset) + amplitude + amplitude * w;
    return static_cast<std::int32_t>(std::lround(std::clamp(v, double(-kMaxMicrovolts), double(kMaxMicrovolts))));
}

std::vector<std::string> Device::takeWarnings() {
    std::vector<std::string> w;
    // The swap empties the member, so each warning is handed out once.
    w.swap(warnings_);
    return w;
}

} // namespace vantor::sim
