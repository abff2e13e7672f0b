#pragma once
// The device's line protocol as pure functions over bytes: command lines the
// control sends, assembly of received bytes into lines, and the reading of
// one report line. Nothing here does I/O or keeps module state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace linkctl::protocol {

// Only this many characters of a received line are used; the rest up to the
// CR is dropped.
inline constexpr std::size_t kMaxReportLine = 250;
// The sending buffer: a command line with its CR LF never exceeds this.
inline constexpr std::size_t kMaxCommandLine = 255;
// Store entries exist for channels 0 to 24.
inline constexpr std::int32_t kFirstChannel = 0;
inline constexpr std::int32_t kLastChannel = 24;
constexpr bool ChannelInStore(std::int32_t channel) { return channel >= kFirstChannel && channel <= kLastChannel; }

// Field codes: the settings of one channel on the wire.
namespace code {
inline constexpr int SourceChannel = 0;
inline constexpr int Message = 1;
inline constexpr int Filter = 2;
inline constexpr int Index = 3;
inline constexpr int Length = 4;
inline constexpr int StorageType = 5;
inline constexpr int OutputScale = 6;
inline constexpr int OutputOffset = 7;
inline constexpr int DisplayScale = 8;
inline constexpr int DisplayOffset = 9;
inline constexpr int UpdateRate = 10;
inline constexpr int Name = 11;
inline constexpr int Options = 12;
inline constexpr int OutputType = 13;
inline constexpr int OutputMode = 14;
inline constexpr int AuxValue = 15;
inline constexpr int DefaultValue = 16;
inline constexpr int Timeout = 17;
inline constexpr int Comments = 18;
inline constexpr int LiveValue = 100;
// On channel 0 the device answers code 5 with its firmware revision.
inline constexpr int FirmwareRevision = 5;
} // namespace code

enum class Form : std::uint8_t { Integer, Real, Text };

struct FieldInfo {
    int code;
    Form form;
    std::string_view name; // the setting's name, which is also its event's name
};
// The row of a field code, or nullptr for a code outside 0 to 18 and 100.
const FieldInfo* FieldOf(int code);

// Whole-device command lines.
inline constexpr std::string_view kSaveLine = "QZ5 0,0\r\n";
inline constexpr std::string_view kReadAllLine = "QZ5 0,1\r\n";
inline constexpr std::string_view kRestoreLine = "reset\r\n";
inline constexpr std::string_view kPingLine = "QZ5 0,5\r\n";

// Setting lines "QZ5 <channel>,<code>,<value>\r\n". Reals are written as
// "%f" writes a float widened to double in the C locale: a point and six
// decimals, whatever the process locale is.
std::string EncodeInteger(std::int32_t channel, int code, std::int32_t value);
std::string EncodeReal(std::int32_t channel, int code, float value);
// The longest text a put of this channel and code sends: the longest whose
// report line "QZ5 <channel>,<code>,<text>" the reader keeps whole, so the
// device's echo of it reads back as it was stored. Its command line, CR LF
// included, then fits in kMaxCommandLine bytes too.
std::size_t MaxTextLength(std::int32_t channel, int code);
// The text exactly as it will travel: CR, LF and NUL each become a blank, so
// one put is always one line, and the text is cut to MaxTextLength.
std::string FitText(std::int32_t channel, int code, std::string_view text);
// The line for FitText(channel, code, text).
std::string EncodeText(std::int32_t channel, int code, std::string_view text);

// Gathers received bytes into lines: CR ends a line, LF and NUL are dropped,
// characters beyond kMaxReportLine are dropped. A partial line stays until
// more bytes complete it.
class LineAssembler {
public:
    // True when the byte was a CR: the line (possibly empty) is complete and
    // waits in line() until take() or the next byte.
    bool feed(std::uint8_t byte) {
        if (byte == '\r') return true;
        if (byte == '\n' || byte == 0) return false;
        if (length_ < kMaxReportLine) buffer_[length_++] = static_cast<char>(byte);
        return false;
    }
    std::string_view line() const { return {buffer_, length_}; }
    // The line, leaving the assembler empty.
    std::string take() {
        std::string s(buffer_, length_);
        length_ = 0;
        return s;
    }
    void clear() { length_ = 0; }
    bool empty() const { return length_ == 0; }

private:
    char buffer_[kMaxReportLine] = {};
    std::size_t length_ = 0;
};

enum class ReportKind : std::uint8_t {
    Dropped,          // the line counts for nothing
    Integer,          // an integer setting of channels 1 to 24: number
    Rate,             // code 10: rate
    Text,             // a text setting other than the name: text
    Name,             // code 11: text ("Uninitialized Output" when empty)
    LiveValue,        // code 100: number
    FirmwareRevision, // channel 0, code 5: text (empty when none)
};

struct Report {
    ReportKind kind = ReportKind::Dropped;
    // The header yielded a channel and a field code. Set also for some
    // dropped lines: the first report for a channel marks its entry in use.
    bool hasHeader = false;
    std::int32_t channel = 0;
    std::int32_t code = 0;
    std::int32_t number = 0;
    float rate = 0.0f;
    std::string text;
};

inline constexpr std::string_view kUninitializedName = "Uninitialized Output";

// Reads one report line (without its CR) with the device's patterns
// "QZ5 %d,%d,%d", "QZ5 %d,%d,%f" and "QZ5 %d,%d,%[^\r\n]" under the C
// library's formatted-input rules in the C locale. The line is read as a C
// string: a NUL ends it. A whole number out of 32-bit range saturates.
// Reports for a channel outside 0 to 24 are dropped.
Report ParseReport(std::string_view line);

// ---- reading the conversation, for monitors and traces ----

enum class Direction : std::uint8_t { Sent, Received };

enum class LineKind : std::uint8_t {
    Ping,        // sent "QZ5 0,5"
    PingAnswer,  // received channel 0, code 5: the firmware revision (value)
    WholeDevice, // sent "QZ5 0,0", "QZ5 0,1" or "reset" (field: the command)
    Setting,     // a setting of channel 1 to 24, put or reported
    LiveValue,   // received code 100
    Unknown,     // anything else; channel and code are kept when the header read
};

struct DecodedLine {
    Direction direction = Direction::Sent;
    LineKind kind = LineKind::Unknown;
    bool hasHeader = false; // channel and code were read
    std::int32_t channel = 0;
    std::int32_t code = 0;
    std::string_view field; // the setting's or command's name; empty when none
    std::string value;      // as the control takes it: numbers in plain decimal, texts verbatim
};

// What one line of the conversation means. The line may carry its line end
// and the LF and NUL bytes around it. A received line reads as the control
// reads it (so a bad number is the 0 the control stores); a sent line as the
// command forms the control writes.
DecodedLine DecodeLine(Direction direction, std::string_view line);

// The meaning in words: "Output 3 · OutputScale = 0.25", "Device · Ping".
// separator goes between the part of the device and the rest. Texts come
// from Windows-1252 as UTF-8, with control characters escaped as in
// VisibleBytes.
std::string DescribeLine(const DecodedLine& line, std::string_view separator = " \u00b7 ");

// Joins the received chunks the wire tap reports (each one line through its
// CR with the LF and NUL bytes right after it, or a piece) into the entries
// a reader of the conversation shows: a line once its CR came, whole even
// when it came in pieces; the LF or NUL bytes that end a line whose read
// stopped right after its CR, on their own when they come with the next
// read, so the next line starts where the device started it; and a line
// that never ends once it is `longest` bytes.
class WireLineJoiner {
public:
    explicit WireLineJoiner(std::size_t longest = 1024) : longest_(longest) {}
    // Calls onEntry(std::string_view) for each entry the chunk completes
    // (none, one or two), in order. (Not "emit": Qt defines that as a macro.)
    template <typename OnEntry>
    void feed(std::string_view chunk, OnEntry&& onEntry) {
        if (std::exchange(lineEndDue_, false)) {
            const std::size_t lateEnd = std::min(chunk.find_first_not_of(std::string_view("\n\0", 2)), chunk.size());
            if (lateEnd > 0) onEntry(chunk.substr(0, lateEnd));
            chunk.remove_prefix(lateEnd);
            if (chunk.empty()) return;
        }
        partial_.append(chunk);
        if (chunk.find('\r') == std::string_view::npos && partial_.size() < longest_) return;
        lineEndDue_ = partial_.back() == '\r';
        onEntry(std::string_view(partial_));
        partial_.clear();
    }
    // A piece of a line waits for its CR.
    bool waiting() const { return !partial_.empty(); }
    // Forgets the piece and the line end due (a new connection).
    void clear() {
        partial_.clear();
        lineEndDue_ = false;
    }

private:
    std::size_t longest_;
    std::string partial_;
    bool lineEndDue_ = false; // the last line ended at its CR: its LF may come next
};

// The bytes with every control character visible: \r \n \t \\ and \xHH for
// the rest (NUL is \x00) and for bytes from 0x7F up; printable ASCII as is.
std::string VisibleBytes(std::string_view bytes);

} // namespace linkctl::protocol
