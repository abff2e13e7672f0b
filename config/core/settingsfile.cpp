/*
 * Reads and writes settings files in two forms, a text form with sections and a JSON form, and
 * holds the rules a value must meet before it can go to a device. LoadFile reads the bytes, Parse
 * picks the form by the first character, and both parsers fill a DeviceSettings, checking each
 * setting's value with Unsendable. Reading stops at the first error, which comes back with its
 * line and reason in place of any settings. Settings are stored by their position in the
 * ChannelFields table, and written in the order of their wire codes.
 */
#include "configcore/settingsfile.h"

#include "configcore/parserctl.h"
#include "configcore/savefile.h"
#include "configcore/terminaltext.h"

#include "linkctl/codepage.h"
#include "linkctl/protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace vcfg::settings {

namespace {

constexpr int kFirstOutput = 1;
constexpr int kLastOutput = kOutputCount;

// The counterpart of ReadQuoted. Quotes and backslashes get a backslash in front, and control
// characters become \x with two digits, so that a text always stays on one line of the file.
QString Escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            // Two digits are enough because the range ends at 0x9F. A tab gives "9", filled up to
            // "09", and is written as \x09.
            out += QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

// The shortest decimal text, without exponent, that reads back as the same
// single-precision number.
QString RateText(float rate) {
    // Room enough even for the largest float, which has 39 digits before the point.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, rate, std::chars_format::fixed);
    if (r.ec != std::errc()) return QString::number(static_cast<double>(rate), 'f', 6);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// Worded to follow "needs" in the error messages.
const char* KindWord(FieldKind kind) {
    switch (kind) {
    case FieldKind::Whole: return "a whole number";
    case FieldKind::Real: return "a decimal number";
    case FieldKind::Text: return "a text in double quotes";
    case FieldKind::Scale: return "a text in double quotes or a decimal number";
    }
    return "";
}

// How many single-character edits (an insertion, a deletion, a change, or
// two neighbours swapped) turn a into b, letter case aside.
int EditDistance(QStringView a, QStringView b) {
    const QString x = a.toString().toCaseFolded(), y = b.toString().toCaseFolded();
    const qsizetype n = x.size(), m = y.size();
    // d[i][j] is the number of edits between the first i characters of x and the first j of y. The
    // first row and column are plain insertions or deletions; the last cell is the answer.
    std::vector<std::vector<int>> d(std::size_t(n + 1), std::vector<int>(std::size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i) d[std::size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j) d[0][std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            const auto I = std::size_t(i), J = std::size_t(j);
            const int change = x[i - 1] == y[j - 1] ? 0 : 1;
            // In order: drop a character of x, insert one of y, or change one into the other,
            // which is free when they are equal.
            d[I][J] = std::min({d[I - 1][J] + 1, d[I][J - 1] + 1, d[I - 1][J - 1] + change});
            // Two swapped neighbours count as one edit, not two. For "ouptut" and "output",
            // d[4][4] becomes d[2][2] + 1 = 1, and the equal ends keep it at 1.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[I][J] = std::min(d[I][J], d[I - 2][J - 2] + 1);
        }
    return d[std::size_t(n)][std::size_t(m)];
}

// The known key a mistyped one most likely meant: the nearest by edit
// distance, when it is near enough to be a slip (one edit in a short key,
// two in a longer one) and no other is as near. Empty when none is.
QString NearestKey(QStringView key, const QStringList& known) {
    const int allowed = key.size() < 5 ? 1 : 2;
    QString best;
    // Starts just beyond the limit, so that a key too far away cannot become the best one.
    int bestDistance = allowed + 1;
    bool tie = false;
    for (const QString& k : known) {
        const int d = EditDistance(key, k);
        // A nearer key also clears a tie between farther ones; only a tie at the smallest distance
        // withholds the suggestion.
        if (d < bestDistance) best = k, bestDistance = d, tie = false;
        else if (d == bestDistance) tie = true;
    }
    return bestDistance <= allowed && !tie ? best : QString();
}

QStringList SettingNames() {
    QStringList names;
    for (const ChannelField& f : ChannelFields()) names << QLatin1String(f.name);
    return names;
}

// "unknown key "outputscale" in [Output 1]; did you mean OutputScale?"
QString UnknownKey(const QString& key, const QString& where, const QStringList& known) {
    QString text = QStringLiteral("unknown key %1 %2").arg(QuotedValue(key), where);
    if (const QString near = NearestKey(key, known); !near.isEmpty())
        text += QStringLiteral("; did you mean %1?").arg(near);
    return text;
}

// Whole numbers: an optional minus sign and decimal digits.
std::optional<std::int64_t> ReadWholeText(QStringView s) {
    const QStringView digits = s.startsWith(u'-') ? s.mid(1) : s;
    // Twelve digits always fit 64 bits, yet leave room for numbers too big for 32 bits. So
    // 3000000000 is still read here, and ReadFieldValue can say that it does not fit rather than
    // that it is no number.
    if (digits.isEmpty() || digits.size() > 12) return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const qlonglong v = s.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Decimal numbers: an optional minus sign, digits, optionally a point and
// digits; no exponent, no blanks.
std::optional<float> ReadRateText(QStringView s) {
    const QStringView body = s.startsWith(u'-') ? s.mid(1) : s;
    const qsizetype point = body.indexOf(u'.');
    const QStringView whole = point < 0 ? body : body.left(point);
    const QStringView fraction = point < 0 ? QStringView() : body.mid(point + 1);
    auto allDigits = [](QStringView d) {
        for (const QChar c : d)
            if (c < u'0' || c > u'9') return false;
        return true;
    };
    // Digits are needed on both sides of a point: ".5" and "5." are refused, and so are "+5" and
    // "1e3".
    if (whole.isEmpty() || !allDigits(whole) || (point >= 0 && (fraction.isEmpty() || !allDigits(fraction))))
        return std::nullopt;
    bool ok = false;
    // The C locale keeps the point as the decimal separator whatever the user's locale is.
    const float v = QLocale::c().toFloat(s, &ok);
    // A long row of digits can pass the checks above and still be too large for a float.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A quoted text with its escapes; the rest of the line after the closing
// quote must be blank. nullopt with a reason otherwise.
std::optional<QString> ReadQuoted(QStringView s, QString* why) {
    // The caller's why is written without a check throughout this function, so it must not be
    // null.
    if (!s.startsWith(u'"')) {
        *why = QStringLiteral("a text must be in double quotes");
        return std::nullopt;
    }
    QString out;
    // Starts behind the opening quote and returns from inside the loop; running out of characters
    // means the closing quote is missing.
    for (qsizetype i = 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"') {
            if (!s.mid(i + 1).trimmed().isEmpty()) {
                *why = QStringLiteral("something follows the closing quote");
                return std::nullopt;
            }
            return out;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, so this ends in the message
        // about the missing closing quote.
        if (i + 1 >= s.size()) break;
        const QChar e = s[++i];
        if (e == u'"' || e == u'\\') {
            out += e;
        } else if (e == u'x') {
            auto hexDigit = [&](qsizetype at) {
                return at < s.size() && QStringLiteral("0123456789abcdefABCDEF").contains(s[at]);
            };
            // The length test inside hexDigit comes before the character is read, so a text ending
            // in "\x4" is refused without reading past its end.
            if (!hexDigit(i + 1) || !hexDigit(i + 2)) {
                *why = QStringLiteral("\\x needs two hexadecimal digits");
                return std::nullopt;
            }
            // The two digits are the character's Unicode number, so \x41 gives "A".
            out += QChar(static_cast<char16_t>(s.mid(i + 1, 2).toInt(nullptr, 16)));
            // i stands on the "x"; this moves it to the second digit, and the loop steps on from
            // there.
            i += 2;
        } else {
            *why = QStringLiteral("unknown escape \\%1 (use \\\", \\\\ or \\xHH)").arg(e);
            return std::nullopt;
        }
    }
    *why = QStringLiteral("the text has no closing quote");
    return std::nullopt;
}

// The value of a "Key = value" line for a setting, checked for the device.
std::optional<Value> ReadFieldValue(const ChannelField& f, int output, QStringView text, QString* why) {
    // Stays empty when the text has the wrong form for its kind, which leads to the common "needs
    // ..." message below. Cases with a more exact reason return on their own. why must not be
    // null, and text must already be trimmed.
    std::optional<Value> value;
    switch (f.kind) {
    case FieldKind::Whole: {
        const auto v = ReadWholeText(text);
        // Checked in 64 bits, before the cast below could change the number.
        if (v && (*v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())) {
            *why = QStringLiteral("%1 does not fit a 32-bit whole number").arg(text);
            return std::nullopt;
        }
        if (v) value = static_cast<std::int32_t>(*v);
        break;
    }
    case FieldKind::Real:
        if (const auto v = ReadRateText(text)) value = *v;
        break;
    case FieldKind::Scale:
        // A scale is a number written as text: typed bare, it is taken as
        // written and goes back to the file quoted.
        if (ReadRateText(text)) {
            // Kept as typed rather than turned into a number, so "1.50" does not become "1.5".
            value = text.toString();
            break;
        }
        [[fallthrough]];
    case FieldKind::Text:
        // Leaves the value empty, so the message names what the kind needs; for a scale that
        // includes a bare decimal number.
        if (!text.startsWith(u'"')) break;
        if (auto t = ReadQuoted(text, why)) {
            value = std::move(*t);
        } else {
            *why = QStringLiteral("%1: %2").arg(QLatin1String(f.name), *why);
            return std::nullopt;
        }
        break;
    }
    if (!value) {
        *why = QStringLiteral("%1 needs %2, not %3")
                   .arg(QLatin1String(f.name), QLatin1String(KindWord(f.kind)), text.toString());
        return std::nullopt;
    }
    // The right form is not enough: the text must also have characters and a length the link can
    // carry to this output.
    if (auto bad = Unsendable(f, output, *value)) {
        *why = QStringLiteral("%1: %2").arg(QLatin1String(f.name), *bad);
        return std::nullopt;
    }
    return value;
}

// Takes the name of a section without its brackets. ParseJson uses it too, by putting "Output " in
// front of its keys, so both forms accept the same numbers.
std::optional<int> OutputOfSection(QStringView name) {
    if (!name.startsWith(u"Output ")) return std::nullopt;
    const QStringView number = name.mid(7);
    // Without leading zeros each output has just one spelling: "Output 3" is known, "Output 03" is
    // not.
    if (number.isEmpty() || number.startsWith(u'0') || number.size() > 2) return std::nullopt;
    const auto n = ReadWholeText(number);
    if (!n || *n < kFirstOutput || *n > kLastOutput) return std::nullopt;
    return static_cast<int>(*n);
}

ParseResult Fail(const QString& file, int line, const QString& reason) {
    ParseResult r;
    r.error = ParseError{file, line, reason};
    return r;
}

// The line of the last of `keys` found one after the other in the JSON text,
// so a refusal points near the value it concerns.
int JsonLineOf(const QByteArray& bytes, std::initializer_list<QString> keys) {
    qsizetype pos = 0;
    for (const QString& key : keys) {
        // The key is encoded as a one-element array and stripped of the brackets, which gives it
        // with its quotes and escapes as compact JSON has them.
        const QByteArray quoted = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        const qsizetype at = bytes.indexOf(quoted, pos);
        // A key written with other escapes in the file is not found; the line of the last one
        // found then has to do.
        if (at < 0) break;
        // Later keys are searched from here on, so that "3" is looked for behind "outputs" and not
        // from the top of the file.
        pos = at;
    }
    return static_cast<int>(bytes.left(pos).count('\n')) + 1;
}

// QJsonDocument keeps the last of two equal keys of an object; a file that
// names something twice is refused, as the text form refuses it. The first
// repeated key and its line, the object's keys named from the outermost
// ("outputs", "3"). `bytes` must be valid JSON.
struct DuplicateKey {
    int line = 0;
    QStringList path;
    QString key;
};
std::optional<DuplicateKey> FirstDuplicateKey(const QByteArray& bytes) {
    // One open object or array. expectKey tells a key from a string value: it is set after "{" and
    // after each comma in an object, and cleared once the key is read.
    struct Level {
        bool object = false;
        bool expectKey = false;
        QString name; // the key this value stands under
        QSet<QString> keys;
    };
    std::vector<Level> levels;
    // The key whose value comes next. If that value is an object or array, its level takes the key
    // as its name; otherwise the next comma clears it.
    QString lastKey;
    int line = 1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            ++line;
        } else if (c == '{' || c == '[') {
            // Takes over the key it stands under and clears it, so that the first object inside an
            // array does not get the array's name.
            levels.push_back({c == '{', c == '{', std::exchange(lastKey, {}), {}});
        } else if (c == '}' || c == ']') {
            if (!levels.empty()) levels.pop_back();
        } else if (c == ',') {
            if (!levels.empty() && levels.back().object) levels.back().expectKey = true;
            lastKey.clear();
        } else if (c == '"') {
            // Valid JSON: the string ends at the first quote not escaped and
            // holds no raw line end.
            const qsizetype start = i;
            // Steps over the character after each backslash, so an escaped quote does not end the
            // string. Braces and commas inside strings are passed over here as well.
            for (++i; i < bytes.size() && bytes[i] != '"'; ++i)
                if (bytes[i] == '\\') ++i;
            // A string inside an array or on the value side of an object is no key.
            if (levels.empty() || !levels.back().object || !levels.back().expectKey) continue;
            levels.back().expectKey = false;
            const QJsonArray decoded = QJsonDocument::fromJson('[' + bytes.mid(start, i - start + 1) + ']').array();
            const QString key = decoded.isEmpty() ? QString() : decoded.at(0).toString();
            if (levels.back().keys.contains(key)) {
                QStringList path;
                // Level 0 is the outermost object and has no name. For
                // {"outputs":{"3":{"Name":"a","Name":"b"}}} the path is "outputs", "3" and the key
                // is Name.
                for (std::size_t l = 1; l < levels.size(); ++l) path << levels[l].name;
                return DuplicateKey{line, path, key};
            }
            levels.back().keys.insert(key);
            lastKey = key;
        }
    }
    return std::nullopt;
}

QByteArray JsonString(const QString& s) {
    return QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// The settings in the order a file lists them: by field code, as the
// protocol's table does.
const std::vector<const ChannelField*>& FileOrder() {
    // Sorted once, on first use; pointers are sorted because PositionOf needs the entries in their
    // own table.
    static const std::vector<const ChannelField*> order = [] {
        std::vector<const ChannelField*> o;
        for (const ChannelField& f : ChannelFields()) o.push_back(&f);
        std::sort(o.begin(), o.end(), [](auto* a, auto* b) { return WireCode(*a) < WireCode(*b); });
        return o;
    }();
    return order;
}

} // namespace

// Takes the entry's place from its address, so the reference must point into the ChannelFields
// table; a copied field would give a meaningless position. OutputSettings::values is indexed by
// this number.
std::size_t PositionOf(const ChannelField& field) { return static_cast<std::size_t>(&field - ChannelFields().data()); }

// The match is exact, letter case included; a key in the wrong case is refused by the parsers,
// with a suggestion where NearestKey finds one.
const ChannelField* FieldNamed(QStringView name) {
    for (const ChannelField& f : ChannelFields())
        if (name == QLatin1String(f.name)) return &f;
    return nullptr;
}

int WireCode(const ChannelField& field) { return field.code; }

// Turns what the control returned into the type the field's kind calls for. A variant that cannot
// be read that way gives nothing, not a 0 or an empty text.
std::optional<Value> ValueOf(const ChannelField& field, const host::Variant& v) {
    switch (field.kind) {
    case FieldKind::Whole:
        if (auto x = qz5::ToLong(v)) return Value(*x);
        return std::nullopt;
    case FieldKind::Real:
        if (auto x = qz5::ToReal(v)) return Value(*x);
        return std::nullopt;
    case FieldKind::Text:
    case FieldKind::Scale:
        if (auto x = qz5::ToText(v)) return Value(*x);
        return std::nullopt;
    }
    return std::nullopt;
}

// Returns the reason why a value cannot be sent, or nothing when no reason is found. Both parsers
// and SettingsDocument::refusals() ask here, so a rule added here holds for files being read as
// well as for values about to be sent.
std::optional<QString> Unsendable(const ChannelField& f, int output, const Value& value) {
    const bool text = f.kind == FieldKind::Text || f.kind == FieldKind::Scale;
    const bool kindOk = f.kind == FieldKind::Whole  ? std::holds_alternative<std::int32_t>(value)
                        : f.kind == FieldKind::Real ? std::holds_alternative<float>(value)
                                                    : std::holds_alternative<QString>(value);
    // Has to come first: the std::get below throws when the value is not a text.
    if (!kindOk) return QStringLiteral("needs %1").arg(QLatin1String(KindWord(f.kind)));
    if (!text) return std::nullopt;
    const QString& s = std::get<QString>(value);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\r' || c == u'\n') return QStringLiteral("a text cannot hold a line end");
        if (c == u'\0') return QStringLiteral("a text cannot hold NUL");
        const std::u16string one(1, c.unicode());
        // A character is accepted if it survives the way to Windows-1252 and back. Surrogates are
        // halves of characters that this code page does not have, so they are refused outright.
        if (c.isSurrogate() || linkctl::FromWindows1252(linkctl::ToWindows1252(one)) != one)
            return QStringLiteral("the character U+%1 is not in Windows-1252")
                .arg(QString::number(c.isHighSurrogate() && i + 1 < s.size() ? QChar::surrogateToUcs4(c, s[i + 1])
                                                                             : c.unicode(),
                                     16)
                         .rightJustified(4, QLatin1Char('0'))
                         .toUpper());
    }
    // The limit depends on the output and on the setting. After the loop each character is known
    // to take one byte in Windows-1252, so the number of characters is also the number of bytes.
    const std::size_t max = linkctl::protocol::MaxTextLength(output, WireCode(f));
    if (static_cast<std::size_t>(s.size()) > max)
        return QStringLiteral("%1 characters, the link carries at most %2").arg(s.size()).arg(max);
    return std::nullopt;
}

QString Quote(const QString& text) { return QLatin1Char('"') + Escaped(text) + QLatin1Char('"'); }

std::optional<QString> Unquote(QStringView quoted, QString* why) {
    // ReadQuoted writes its reason unchecked, so it gets a local string, and the caller may pass
    // null.
    QString reason;
    auto text = ReadQuoted(quoted, &reason);
    if (!text && why) *why = reason;
    return text;
}

std::optional<Value> ParseValue(const ChannelField& field, int output, QStringView text, QString* why) {
    QString reason;
    auto value = ReadFieldValue(field, output, text.trimmed(), &reason);
    if (!value && why) *why = reason;
    return value;
}

// Gives the form that ParseValue reads back: digits for a whole number, the shortest exact decimal
// for a rate, and quotes with escapes for a text.
QString FormatValue(const Value& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return QString::number(*i);
    if (const auto* r = std::get_if<float>(&value)) return RateText(*r);
    return Quote(std::get<QString>(value));
}

QString ParseError::toString() const {
    // Without a line, as when the file could not be read, only the file and the reason are shown.
    return line > 0 ? QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(reason)
                    : QStringLiteral("%1: %2").arg(file, reason);
}

ParseResult ParseText(const QByteArray& bytes, const QString& fileName) {
    ParseResult result;
    DeviceSettings& out = result.settings;
    // Says where the current line's key belongs. A header sets it, together with output and a
    // fresh list of keys seen, and it holds until the next header.
    enum class Section { None, Device, Output, Record } section = Section::None;
    int output = 0;
    QString sectionName;
    std::vector<bool> named;    // keys seen in the current output section
    bool firmwareNamed = false; // in [Device]
    bool deviceSeen = false;

    // Split as bytes before decoding, which cannot cut a character in two, since no longer UTF-8
    // sequence contains the byte of a line end.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNo = static_cast<int>(n + 1);
        QByteArray raw = lines[n];
        if (raw.endsWith('\r')) raw.chop(1);
        // Some editors put a byte order mark at the start; left in, it would become part of the
        // first line.
        if (n == 0 && raw.startsWith("\xEF\xBB\xBF")) raw.remove(0, 3);
        // A new decoder for each line, so that bad bytes are reported with the number of the line
        // they stand in.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(raw);
        if (utf8.hasError()) return Fail(fileName, lineNo, QStringLiteral("not valid UTF-8"));
        const QString line = decoded.trimmed();
        // Only a "#" at the start of a line makes a comment. Behind a value it counts as part of
        // the text, so "OutputOffset = 25 # x" is refused.
        if (line.isEmpty() || line.startsWith(u'#')) continue;

        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return Fail(fileName, lineNo, QStringLiteral("a section header needs a closing ]"));
            const QString name = line.mid(1, line.size() - 2);
            if (name == u"Device") {
                if (deviceSeen) return Fail(fileName, lineNo, QStringLiteral("section [Device] appears twice"));
                deviceSeen = true;
                section = Section::Device;
            } else if (const auto o = OutputOfSection(name)) {
                if (out.outputs.count(*o))
                    return Fail(fileName, lineNo, QStringLiteral("section [%1] appears twice").arg(name));
                // Creates the output even if no key follows, which also lets the check above
                // notice a second section for it.
                out.outputs[*o];
                section = Section::Output;
                output = *o;
                named.assign(ChannelFields().size(), false);
            } else if (name.startsWith(u"Record ")) {
                QString why;
                const auto recordName = ReadQuoted(name.mid(7).trimmed(), &why);
                if (!recordName) return Fail(fileName, lineNo, QStringLiteral("record name: %1").arg(why));
                // Record names that differ only in letter case count as the same.
                for (const RecordSettings& r : out.records)
                    if (r.name.toCaseFolded() == recordName->toCaseFolded())
                        return Fail(fileName, lineNo,
                                    QStringLiteral("record %1 appears twice").arg(QuotedValue(*recordName)));
                out.records.push_back({*recordName, {}});
                section = Section::Record;
                output = kLastOutput; // the longest command line a record may have to fit
                named.assign(ChannelFields().size(), false);
            } else {
                return Fail(fileName, lineNo,
                            QStringLiteral("unknown section [%1] (expected [Device], [Output 1] to [Output 16] or "
                                           "[Record \"name\"])")
                                .arg(name));
            }
            sectionName = name;
            continue;
        }

        // The first "=" parts key and value, so a quoted text may hold more of them.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            return Fail(fileName, lineNo, QStringLiteral("expected \"Key = value\", a [section] or a # comment"));
        const QString key = line.left(eq).trimmed();
        const QString text = line.mid(eq + 1).trimmed();
        if (section == Section::None)
            return Fail(fileName, lineNo, QStringLiteral("%1 stands before any section").arg(QuotedValue(key)));

        QString why;
        if (section == Section::Device) {
            if (key != u"Firmware")
                return Fail(fileName, lineNo,
                            UnknownKey(key, QStringLiteral("in [Device]"), {QStringLiteral("Firmware")}));
            if (firmwareNamed) return Fail(fileName, lineNo, QStringLiteral("duplicate key \"Firmware\" in [Device]"));
            // Kept apart from out.firmware, so the check for a second key does not depend on the
            // value.
            firmwareNamed = true;
            auto v = ReadQuoted(text, &why);
            if (!v) return Fail(fileName, lineNo, QStringLiteral("Firmware: %1").arg(why));
            out.firmware = *v;
            continue;
        }

        const ChannelField* f = FieldNamed(key);
        if (!f)
            return Fail(fileName, lineNo, UnknownKey(key, QStringLiteral("in [%1]").arg(sectionName), SettingNames()));
        const std::size_t pos = PositionOf(*f);
        if (named[pos])
            return Fail(fileName, lineNo,
                        QStringLiteral("duplicate key %1 in [%2]").arg(QuotedValue(key), sectionName));
        // Marked by position in the field table; the list is started anew at each header, so a key
        // may appear once per section.
        named[pos] = true;
        auto v = ReadFieldValue(*f, output, text, &why);
        if (!v) return Fail(fileName, lineNo, why);
        // Headers append to records, so the last record is the one whose section is open.
        OutputSettings& target = section == Section::Record ? out.records.back().settings : out.outputs[output];
        target.values[pos] = std::move(*v);
    }
    return result;
}

ParseResult ParseJson(const QByteArray& bytes, const QString& fileName) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
        return Fail(fileName, static_cast<int>(bytes.left(err.offset).count('\n')) + 1,
                    QStringLiteral("not valid JSON: %1").arg(err.errorString()));
    if (!doc.isObject()) return Fail(fileName, 1, QStringLiteral("the JSON text must be an object"));
    // Has to wait until the document proved valid, because the search relies on well-formed
    // strings and brackets. QJsonDocument has already dropped the repeats, hence the look at the
    // bytes.
    if (const auto dup = FirstDuplicateKey(bytes)) {
        const QString where = dup->path.size() == 2 && dup->path[0] == u"outputs"
                                  ? QStringLiteral(" in output %1").arg(dup->path[1])
                              : dup->path.isEmpty() ? QString()
                                                    : QStringLiteral(" in \"%1\"").arg(dup->path.join(u'.'));
        return Fail(fileName, dup->line, QStringLiteral("duplicate key %1%2").arg(QuotedValue(dup->key), where));
    }

    ParseResult result;
    DeviceSettings& out = result.settings;
    const QJsonObject root = doc.object();
    // A first pass over the outermost keys, so an unknown one is refused before any output is
    // read.
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = it.key();
        if (key == u"firmware") {
            if (!it.value().isString())
                return Fail(fileName, JsonLineOf(bytes, {key}), QStringLiteral("firmware must be a text"));
            out.firmware = it.value().toString();
        } else if (key != u"outputs") {
            return Fail(fileName, JsonLineOf(bytes, {key}),
                        QStringLiteral("unknown key \"%1\" (expected \"firmware\" or \"outputs\")").arg(key));
        }
    }
    const QJsonValue outputs = root.value(QStringLiteral("outputs"));
    // A file without outputs is valid and yields the firmware at most.
    if (outputs.isUndefined()) return result;
    if (!outputs.isObject())
        return Fail(fileName, JsonLineOf(bytes, {QStringLiteral("outputs")}),
                    QStringLiteral("outputs must be an object"));
    const QJsonObject outs = outputs.toObject();
    for (auto o = outs.begin(); o != outs.end(); ++o) {
        const QString number = o.key();
        // The prefix brings in the rules of the text form: "3" is accepted, while "0", "03" and
        // "17" are not.
        const auto n = OutputOfSection(QStringLiteral("Output ") + number);
        if (!n)
            return Fail(fileName, JsonLineOf(bytes, {QStringLiteral("outputs"), number}),
                        QStringLiteral("unknown output \"%1\" (expected \"1\" to \"16\")").arg(number));
        if (!o.value().isObject())
            return Fail(fileName, JsonLineOf(bytes, {QStringLiteral("outputs"), number}),
                        QStringLiteral("output %1 must be an object").arg(number));
        OutputSettings& settings = out.outputs[*n];
        const QJsonObject fields = o.value().toObject();
        for (auto k = fields.begin(); k != fields.end(); ++k) {
            // Found by a text search for the three keys in turn, since QJsonObject does not keep
            // the place of its values.
            const int line = JsonLineOf(bytes, {QStringLiteral("outputs"), number, k.key()});
            const ChannelField* f = FieldNamed(k.key());
            if (!f)
                return Fail(fileName, line,
                            UnknownKey(k.key(), QStringLiteral("in output %1").arg(number), SettingNames()));
            const QJsonValue v = k.value();
            std::optional<Value> value;
            if (f->kind == FieldKind::Whole && v.isDouble()) {
                const double d = v.toDouble();
                // JSON has one type of number, so 25 and 25.0 are both accepted and 25.5 is not.
                // The range is tested before the cast, which is undefined for a double outside it.
                if (d == std::floor(d) && d >= std::numeric_limits<std::int32_t>::min() &&
                    d <= std::numeric_limits<std::int32_t>::max())
                    value = static_cast<std::int32_t>(d);
            } else if (f->kind == FieldKind::Real && v.isDouble()) {
                const double d = v.toDouble();
                // A number beyond the range of a float is not taken, and the message says that a
                // decimal number is needed.
                if (std::isfinite(static_cast<float>(d))) value = static_cast<float>(d);
            } else if ((f->kind == FieldKind::Text || f->kind == FieldKind::Scale) && v.isString()) {
                // A scale must be a string here; the bare number that the text form allows is
                // refused.
                value = v.toString();
            }
            if (!value)
                return Fail(fileName, line,
                            QStringLiteral("%1 needs %2")
                                .arg(k.key(), f->kind == FieldKind::Text || f->kind == FieldKind::Scale
                                                  ? QStringLiteral("a JSON string")
                                                  : QLatin1String(KindWord(f->kind))));
            if (auto bad = Unsendable(*f, *n, *value))
                return Fail(fileName, line, QStringLiteral("%1: %2").arg(k.key(), *bad));
            settings.values[PositionOf(*f)] = std::move(*value);
        }
    }
    return result;
}

// Goes by the content, not by the file's name: the first character that is not blank decides, and
// "{" means JSON. Nothing in the text form can start with "{" and be valid. A file that is empty
// or all blanks goes to ParseText, which returns no settings and no error.
ParseResult Parse(const QByteArray& bytes, const QString& fileName) {
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '{' ? ParseJson(bytes, fileName) : ParseText(bytes, fileName);
    }
    return ParseText(bytes, fileName);
}

// Writes what ParseText reads back. The header is a comment line, so it does not come back with
// the settings.
QByteArray WriteText(const DeviceSettings& settings, const Header& header) {
    QString out = QStringLiteral("# Vantor device settings \u2014 written by %1 on %2")
                      .arg(header.program, header.time.toUTC().toString(Qt::ISODate));
    if (!header.source.isEmpty()) out += QStringLiteral(" from ") + header.source;
    out += QLatin1Char('\n');
    if (settings.firmware) out += QStringLiteral("[Device]\nFirmware = %1\n").arg(Quote(*settings.firmware));
    const auto writeValues = [&out](const OutputSettings& values) {
        // Settings without a value are skipped, so one that is absent stays absent when the file
        // is read again.
        for (const ChannelField* f : FileOrder())
            if (const auto& v = values.values[PositionOf(*f)])
                out += QStringLiteral("%1 = %2\n").arg(QLatin1String(f->name), FormatValue(*v));
    };
    for (const auto& [n, output] : settings.outputs) {
        out += QStringLiteral("\n[Output %1]\n").arg(n);
        writeValues(output);
    }
    for (const RecordSettings& r : settings.records) {
        out += QStringLiteral("\n[Record %1]\n").arg(Quote(r.name));
        writeValues(r.settings);
    }
    return out.toUtf8();
}

QByteArray WriteJson(const DeviceSettings& settings) {
    // Written by hand so outputs and settings keep their order.
    QByteArray out = "{\n";
    // The comma is right in every case, because "outputs" follows even when there are none.
    if (settings.firmware) out += "  \"firmware\": " + JsonString(*settings.firmware) + ",\n";
    out += "  \"outputs\": {";
    bool firstOutput = true;
    for (const auto& [n, output] : settings.outputs) {
        // The separator goes in front of each entry but the first, since JSON allows no comma
        // after the last one. The settings below do the same.
        out += firstOutput ? "\n" : ",\n";
        firstOutput = false;
        out += "    \"" + QByteArray::number(n) + "\": {";
        bool firstField = true;
        for (const ChannelField* f : FileOrder()) {
            const auto& v = output.values[PositionOf(*f)];
            if (!v) continue;
            out += firstField ? "\n" : ",\n";
            firstField = false;
            out += "      \"" + QByteArray(f->name) + "\": ";
            // Texts need JSON's own escapes; the \x form that FormatValue writes is not valid
            // JSON. Numbers look the same in both forms.
            if (const auto* s = std::get_if<QString>(&*v)) out += JsonString(*s);
            else out += FormatValue(*v).toLatin1();
        }
        // An output without settings is closed on its own line as {}; otherwise the brace goes on
        // a new line.
        out += firstField ? "}" : "\n    }";
    }
    out += firstOutput ? "}\n}\n" : "\n  }\n}\n";
    return out;
}

ParseResult LoadFile(const QString& path) {
    QByteArray bytes;
    QString why;
    if (!ReadFileWhole(path, &bytes, &why)) return Fail(path, 0, QStringLiteral("cannot read: %1").arg(why));
    return Parse(bytes, path);
}

} // namespace vcfg::settings
