#pragma once
// The device's side of the line protocol: reading command lines from the
// host and writing report lines back. Pure functions over bytes, no I/O.

#include "sim/settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::sim {

enum class CommandKind {
    Blank,   // nothing but blanks
    Put,     // "QZ5 c,k,value" with c != 0
    Save,    // "QZ5 0,0": store current settings in non-volatile memory
    ReadAll, // "QZ5 0,1": report every setting
    Ping,    // "QZ5 0,5": report the firmware revision
    Reset,   // "reset": go back to the stored settings
    Other,   // anything the device does not act on
};

struct Command {
    CommandKind kind = CommandKind::Other;
    int channel = 0;
    int code = 0;
    std::string value; // Put only: every byte after the second comma, verbatim
};

// Reads one command line (without its line end). Tolerant as the device is:
// blanks before the prefix, between the prefix and the channel and around the
// numbers are accepted; the value of a put is taken verbatim.
Command ParseCommand(std::string_view line);

// Numbers as the device reads them: leading and trailing blanks allowed,
// nothing else; out of range (int32, finite float) is unreadable.
std::optional<std::int32_t> ReadInteger(std::string_view text);
std::optional<float> ReadReal(std::string_view text);

// The value of a put in the form of its code; nullopt when unreadable (a
// text holding CR or LF too).
// code must satisfy IsSettingCode.
std::optional<Value> ReadValue(int code, std::string_view text);

// A value as report lines carry it: "%d", "%f" (widened to double), or the text.
std::string FormatValue(const Value& v);

// Report lines, each ended by CR LF.
std::string ReportLine(int channel, int code, const Value& v);
std::string LiveLine(int channel, std::int32_t value);
std::string FirmwareLine(std::string_view revision);

// Cuts the byte stream from the host into lines. CR or LF ends a line (so
// CR LF, LF CR and bare line ends all work; the empty lines between are
// passed on and read as Blank); NUL bytes are dropped. A line longer than
// kMaxLine bytes is dropped whole, so a cut-off text is never kept.
class LineAssembler {
public:
    static constexpr std::size_t kMaxLine = 255;

    template <typename OnLine>
    void feed(std::string_view bytes, OnLine&& onLine) {
        for (char ch : bytes) {
            if (ch == '\r' || ch == '\n') {
                if (!overflow_) onLine(std::string_view(line_));
                line_.clear();
                overflow_ = false;
            } else if (ch == '\0') {
                continue;
            } else if (line_.size() < kMaxLine) {
                line_.push_back(ch);
            } else {
                overflow_ = true;
            }
        }
    }
    // Forgets a partial line (a new host connection starts clean).
    void reset() {
        line_.clear();
        overflow_ = false;
    }
    std::size_t pending() const { return line_.size(); }

private:
    std::string line_;
    bool overflow_ = false;
};

} // namespace vantor::sim
