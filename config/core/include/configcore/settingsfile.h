#pragma once
// Device settings files: a device's settings, or some of them (a patch), as
// text a person reads and version control diffs, or as JSON for scripts.
// Text form:
//   # comment lines and blank lines anywhere
//   [Device]
//   Firmware = "Vantor V2.10"
//   [Output 1]
//   SourceChannel = 1
//   Message = "7DF 02 01 0C"
// Sections [Device] and [Output 1] .. [Output 16], and [Record "name"] for a
// record of the parameter library; in an output or record section the keys
// are the settings' names, written in the order of their field codes.
// Whole numbers in decimal, UpdateRate as the device reports it (updates per
// second), texts in double quotes with \" \\ and \xHH (the character U+00HH).
// JSON form: {"firmware": "...", "outputs": {"1": {"Name": "...", ...}}}.
//
// The parsers are pure functions over bytes and refuse anything the device
// could not be sent as it stands; LoadFile is the only reading of a file.
#include "configcore/channelfield.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace vcfg::settings {

// One setting's value as the device reports it: a whole number, the update
// rate (updates per second) or a text (the two scales are texts too).
using Value = std::variant<std::int32_t, float, QString>;

// One output's settings, by position in ChannelFields(); an empty slot is a
// setting the file does not name.
struct OutputSettings {
    std::vector<std::optional<Value>> values = std::vector<std::optional<Value>>(ChannelFields().size());
    friend bool operator==(const OutputSettings&, const OutputSettings&) = default;
};

// A record of the parameter library: an output's settings under a name,
// which the text form writes as a section [Record "name"]. Its values must
// be sendable to any output, as a record can be assigned to any.
struct RecordSettings {
    QString name;
    OutputSettings settings;
    friend bool operator==(const RecordSettings&, const RecordSettings&) = default;
};

struct DeviceSettings {
    std::optional<QString> firmware;
    std::map<int, OutputSettings> outputs; // output number 1..16
    std::vector<RecordSettings> records;   // text form only, in file order; names unique, letter case aside
    friend bool operator==(const DeviceSettings&, const DeviceSettings&) = default;
};

// Position of a setting in ChannelFields().
std::size_t PositionOf(const ChannelField& field);
// The setting of that name (its event's name, as the file keys it), or nullptr.
const ChannelField* FieldNamed(QStringView name);
// The setting's field code on the wire.
int WireCode(const ChannelField& field);

// The value of a setting as the control gave it, in the file's type.
std::optional<Value> ValueOf(const ChannelField& field, const host::Variant& v);

// What the device could not hold of this value for this output: a text
// with a character outside Windows-1252, a line end or NUL, or longer than
// the link carries; a value of another kind than the setting's. nullopt
// when it can be sent as it stands.
std::optional<QString> Unsendable(const ChannelField& field, int output, const Value& value);

// The value as the text form writes it: decimal, the rate in its shortest
// exact decimal form ("10", "0.2"), texts quoted and escaped.
QString FormatValue(const Value& value);
// A text quoted and escaped as the text form writes it.
QString Quote(const QString& text);
// The text of a quoted text as Quote writes it; nullopt, with why, when it
// is not one.
std::optional<QString> Unquote(QStringView quoted, QString* why = nullptr);
// A setting's value written as the text form writes it (FormatValue), read
// back and checked as a file's line for that output is; nullopt, with why,
// when it is not one.
std::optional<Value> ParseValue(const ChannelField& field, int output, QStringView text, QString* why = nullptr);

struct ParseError {
    QString file;
    int line = 0; // 1-based; 0 when the whole file is concerned
    QString reason;
    QString toString() const; // "file:line: reason" or "file: reason"
};

struct ParseResult {
    DeviceSettings settings;
    std::optional<ParseError> error;
    bool ok() const { return !error.has_value(); }
};

// The text form. fileName only names the file in errors.
ParseResult ParseText(const QByteArray& bytes, const QString& fileName);
// The JSON form.
ParseResult ParseJson(const QByteArray& bytes, const QString& fileName);
// Either form: JSON when the first character that is not white space is "{".
ParseResult Parse(const QByteArray& bytes, const QString& fileName);

// The first line of a written text file.
struct Header {
    QString program; // "vantorctl 2.0.0"
    QDateTime time;
    QString source; // the port the settings were read from
};
QByteArray WriteText(const DeviceSettings& settings, const Header& header);
QByteArray WriteJson(const DeviceSettings& settings);

enum class Format { Text, Json };
// Reads the file and parses it; an unreadable file is an error naming it.
ParseResult LoadFile(const QString& path);

} // namespace vcfg::settings
