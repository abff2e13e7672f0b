/*
 * Implements the records command and builds device settings from records of the parameter library.
 * Records parses the arguments, opens one library or two, and hands over to a helper per verb,
 * whose return value becomes the exit code. Between libraries, files and devices a record travels
 * as a Row of plain column texts; SectionOf turns a Row into typed settings and RowOf turns them
 * back, so export, import and RecordProfile share one conversion. Reading a Row depends on the
 * record set's current position, so a find or a move must come before it. Results go to standard
 * output, while messages and summaries go through Err or to standard error.
 */
#include "records.h"

#include "configcore/channelfield.h"
#include "configcore/configstate.h"
#include "configcore/journal.h"
#include "configcore/numeric.h"
#include "configcore/parserctl.h"
#include "configcore/recordtransfer.h"
#include "configcore/settingsfile.h"
#include "configcore/settingstransfer.h"
#include "configcore/terminaltext.h"
#include "host/version.h"

#include "configdb/library.h"
#include "configdb/pidtable.h"
#include "configdb/recordlibrary.h"
#include "configdb/recordset.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <array>
#include <cstdio>
#include <map>
#include <set>

namespace vctl {

namespace {

using vcfg::db::Column;
using vcfg::db::ColumnOf;

// A plain literal printed as it stands by --help. Its counts and limits do not follow
// ChannelFields() or kOutputCount, so a change there needs a change here by hand.
const char kRecordsUsage[] =
    "usage: vantorctl records list [--db URL]\n"
    "       vantorctl records show NAME [--db URL]\n"
    "       vantorctl records assign NAME --output N [--port P] [--db URL] [--save] [--no-journal]\n"
    "                              [--reason TEXT]\n"
    "       vantorctl records copy --from URL --to URL [--replace]\n"
    "       vantorctl records export FILE [--db URL]\n"
    "       vantorctl records import FILE [--db URL] [--replace]\n"
    "\n"
    "The parameter library: --db, else $VANTOR_DB, else [Database] URL= in\n"
    "VantorConfig.ini, else sqlite:vantor.db (in the current folder). A library\n"
    "is sqlite:PATH (or a bare PATH) or\n"
    "postgresql://[user[:password]@]host[:port]/dbname (also\n"
    "postgresql:///dbname?host=/socket/folder); a password is never printed, and\n"
    "~/.pgpass and PGPASSWORD work as for any PostgreSQL client.\n"
    "list prints every record's name; show prints a record's settings; assign\n"
    "writes a record to output N as the configurator's Assign does: the record\n"
    "must be meant for the output's type, all nineteen settings go in the same\n"
    "order, and the echoes are checked as the configurator checks them. Each\n"
    "setting the device did not keep is reported: Output 3 OutputOffset: sent\n"
    "25, device kept 0. When the link ends on the way (an unplugged adapter, a\n"
    "hung device) the summary says how far it got: the link was lost after 7 of\n"
    "19 settings were sent: 5 confirmed, 2 unconfirmed (not seen back).\n"
    "Nothing is sent when the change journal cannot be written, unless given\n"
    "--no-journal. The record is in the device's working settings only until\n"
    "it is saved (vantorctl save), as the last line says; --save stores it in\n"
    "the device's memory once every setting was kept as sent. --reason is\n"
    "journaled with each setting sent.\n"
    "copy adds every record of one library to another; a name the target\n"
    "already holds (letter case aside) is reported and skipped, or with\n"
    "--replace overwritten.\n"
    "Exit 0, 3 when the device refused a setting, 2 on error.\n";

void Err(const QString& text) { ErrorLine(text); }

// A database driver's message on one line: libpq's may run over several
// ("…failed: Connection refused\n\tIs the server running…?"). A refusal of
// the server ("ERROR:  new row … violates check constraint \"Name_length\"",
// then "DETAIL:  Failing row contains (…)" and "(23514)") says its reason as
// SQLite's does: without the severity, the failing row (the record's values
// once more) and the SQLSTATE; any other detail stays.
QString OneLine(const QString& driverText) {
    // Anchored at both ends, so only a line that is nothing but the code in parentheses is
    // dropped; the same code inside a sentence stays. Static, so the pattern is built once.
    static const QRegularExpression state(QStringLiteral("^\\([0-9A-Z]{5}\\)$"));
    QStringList lines;
    for (const QString& line : driverText.split(QLatin1Char('\n'))) {
        QString t = line.trimmed();
        if (t.startsWith(QLatin1String("DETAIL:  Failing row contains")) || state.match(t).hasMatch()) continue;
        // The second trim takes the blanks that follow the severity: "ERROR:  new row" becomes
        // "new row".
        for (const char* severity : {"ERROR:", "FATAL:"})
            if (t.startsWith(QLatin1String(severity))) t = t.mid(qstrlen(severity)).trimmed();
        if (!t.isEmpty()) lines << t;
    }
    // Empty when nothing was left to say; Open relies on that to fall back to its own wording.
    return lines.join(QStringLiteral("; "));
}
// The newline is added after TerminalText has treated the text, so the line end is not subject to
// that treatment.
void Print(const QString& text) {
    std::fputs((vcfg::TerminalText(text) + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

// The library opened; nullptr after one line on standard error. Later
// refusals of the engine are printed as they come.
std::unique_ptr<vcfg::db::RecordLibrary> Open(const QString& location) {
    auto library = std::make_unique<vcfg::db::RecordLibrary>(location);
    vcfg::db::RecordSet* records = &library->records();
    QString why;
    // Collects the reason while opening instead of printing it, so a failed open gives a single
    // line. The handler writes to a local by reference and must not outlive this function.
    const QMetaObject::Connection opening = QObject::connect(
        records, &vcfg::db::RecordSet::error, [&why, r = records](int engineError, const QString& driverText) {
            // The first text that is not empty wins; an error that came without text leaves room
            // for a later one.
            if (!why.isEmpty()) return;
            const QString text = OneLine(driverText);
            // A missing file reads as the configurator says it; a server adds its reason.
            const bool server = r->engine() == vcfg::db::Engine::PostgreSQL && !text.isEmpty();
            // Three cases: any error but FileNotFound gives the driver's text alone; FileNotFound
            // from a PostgreSQL server with a text gives the fixed phrase plus that text;
            // otherwise the fixed phrase stands alone.
            why = engineError != vcfg::db::engine::FileNotFound ? text
                  : server                                      ? QStringLiteral("Could not locate Database: ") + text
                                                                : QStringLiteral("Could not locate Database");
        });
    const bool opened = records->open(location);
    // Done on success and failure alike, before the reason goes out of scope. It also keeps the
    // collecting handler from running beside the lasting one connected below.
    QObject::disconnect(opening);
    if (!opened) {
        // Named as it may be shown: never with its password.
        const std::optional<vcfg::db::LibraryUrl> url = vcfg::db::ParseLibraryUrl(location);
        // A location that cannot be parsed is called "--db" rather than repeated, because a
        // password in it could not be told apart and hidden.
        Err(QStringLiteral("%1: %2").arg(url ? vcfg::db::DisplayText(*url) : QStringLiteral("--db"),
                                         why.isEmpty() ? QStringLiteral("cannot be opened") : why));
        return nullptr;
    }
    // The captured pointer refers to the record set inside the library being returned. That record
    // set is also the sender, so the connection ends when it is destroyed and the pointer is not
    // used afterwards.
    QObject::connect(records, &vcfg::db::RecordSet::error, [records](int, const QString& text) {
        Err(QStringLiteral("%1: %2").arg(records->location(), OneLine(text)));
    });
    return library;
}

// Makes the record of that name current; false after a message.
bool Find(vcfg::db::RecordSet& records, const QString& name) {
    // The search moves the current position, which is what callers read fields from next.
    if (records.findFirst(Column::Name, name)) return true;
    Err(QStringLiteral("%1: no record named %2").arg(records.location(), vcfg::QuotedValue(name)));
    return false;
}

// Assign takes the library's row of that name.
int Assign(const QString& name, int output, const Port& port, vcfg::db::RecordLibrary& library, bool noJournal,
           bool save) {
    // The name is looked up and the entries are read before the device is contacted, so a mistyped
    // name ends the command without opening the link.
    if (!Find(library.records(), name)) return 2;
    const vcfg::RecordEntries entries = library.entries();
    DeviceLink link;
    // The output's type is the one the device reported: read it first.
    if (!link.Connect(port) || !link.WaitForRead()) return 2;
    // The selected channel counts from 0 while outputs count from 1 here: output 3 selects channel
    // 2.
    link.session().device().SelectedChannel = output - 1;
    const vcfg::AssignPlan plan =
        vcfg::PlanAssign(entries, vcfg::qz5::GetLong(link.session().device(), vcfg::qz5::disp::OutputType, output));
    // The plan is judged against the output's type before anything is sent, so a record that does
    // not fit leaves the output as it was.
    if (plan.fault != vcfg::AssignPlan::Fault::None) {
        Err(vcfg::AssignFaultText(plan, entries));
        return 2;
    }
    // The last check before the first write; a journal that is not ready ends the command with
    // nothing sent.
    if (!JournalReady(noJournal)) return 2;
    // The settings of the output the device echoed since the write began.
    std::set<const vcfg::ChannelField*> echoed;
    // Installed after the initial read, so values reported by that read do not count as echoes,
    // and before sending, so early echoes are not missed. The size test must come before p[1],
    // which holds the output number; echoes for other outputs are ignored.
    link.setObserver([&](host::DispId id, std::span<const host::Variant> p) {
        const vcfg::ChannelField* f = vcfg::FieldOfEvent(id);
        if (f && p.size() >= 2 && vcfg::qz5::ToLong(p[1]) == output) echoed.insert(f);
    });
    const int total = static_cast<int>(vcfg::ChannelFields().size());
    // The count returned may be less than the total, since the callback can stop the sending when
    // the journal no longer keeps up.
    const int sent = link.session().device().sendAssign(output, plan, [&] { return KeepSendingWhileJournaled(link); });
    // Done when the device has answered everything the write sent; a put
    // whose write failed ended the link (and the sending).
    const bool lost = !link.session().device().DeviceConnected ||
                      !link.Settle([&] { return static_cast<int>(echoed.size()) == sent; });
    // The observer refers to the echo set, which is declared after the link and so destroyed
    // before it. Clearing the observer here keeps the link from calling into a set that is gone.
    link.setObserver({});
    const bool journaled = JournalKeptUp();
    for (const DeviceLink::Refusal& r : link.refusals())
        Print(QStringLiteral("Output %1 %2: sent %3, device kept %4")
                  .arg(output)
                  .arg(QLatin1String(r.field->name), r.sent, r.kept));
    const int confirmed = static_cast<int>(echoed.size());
    // Echoes are measured against what was sent, not against the total: 7 sent and 5 echoed ends
    // here with exit code 2. A refused setting that was echoed with another value counts as
    // confirmed and is not a lost one.
    if (lost || confirmed < sent) {
        Err(vcfg::settings::SendSummary(lost, sent, total, confirmed, static_cast<int>(link.refusals().size())));
        return 2;
    }
    // Comes after the refusals and the summary, so the user still learns what the device kept even
    // though the command fails.
    if (!journaled) return 2;
    Err(QStringLiteral("%1 written to output %2, %3 setting(s) refused or changed by the device")
            .arg(vcfg::QuotedValue(name))
            .arg(output)
            .arg(link.refusals().size()));
    // Refusals do not stop the command, they only turn the code handed on from 0 into 3.
    return StoreOrTell(link, link.refusals().empty() ? 0 : 3, save);
}

// A record's columns (the key left empty).
using Row = std::array<QString, vcfg::db::kColumnCount>;

// The current record's columns.
Row CurrentRow(const vcfg::db::RecordSet& records) {
    Row row;
    // Each text sits at the index given by its column's own value, so every user of a Row must
    // index it the same way.
    for (const vcfg::db::ColumnInfo& c : vcfg::db::Columns())
        if (c.column != Column::ID) row[static_cast<int>(c.column)] = records.field(c.column);
    return row;
}

// Copies all records into memory and moves the current position on the way. An empty library gives
// an empty list, since moveFirst then finds nothing. A copy therefore has its whole source read
// before the first write to the target.
std::vector<Row> RowsOf(vcfg::db::RecordSet& records) {
    std::vector<Row> rows;
    for (bool more = records.moveFirst(); more && records.hasCurrent(); more = records.moveNext()) {
        rows.push_back(CurrentRow(records));
    }
    return rows;
}

// Adds the rows to target in order. A name the target holds already,
// letter case aside (as its uniqueness goes), is skipped with a line, or
// overwritten in place with replace.
int AddRows(const std::vector<Row>& rows, vcfg::db::RecordSet& target, bool replace) {
    std::map<QString, int> taken; // folded name -> position in the target
    const std::vector<QString> names = target.columnTexts(Column::Name);
    // The index in the list of names serves later as the record's absolute position, so both must
    // follow the same order. If two names fold alike, emplace keeps the first.
    for (int i = 0; i < static_cast<int>(names.size()); ++i) taken.emplace(names[i].toCaseFolded(), i);
    int added = 0, replaced = 0, skipped = 0;
    for (const Row& row : rows) {
        const QString& name = row[static_cast<int>(Column::Name)];
        const auto it = taken.find(name.toCaseFolded());
        if (it != taken.end() && !replace) {
            Err(QStringLiteral("%1 is in %2 already: skipped (--replace overwrites it)")
                    .arg(vcfg::QuotedValue(name), target.location()));
            ++skipped;
            continue;
        }
        // Either moves to the record to overwrite or begins a new one; the fields set below go to
        // whichever is current. Rows written before a failure are not undone here.
        if (it != taken.end() ? !target.setAbsolutePosition(it->second) : !target.addNew()) return 2;
        // The key is left out: it belongs to the library a row came from, and an overwritten
        // record keeps its own.
        for (const vcfg::db::ColumnInfo& c : vcfg::db::Columns())
            if (c.column != Column::ID) target.setField(c.column, row[static_cast<int>(c.column)]);
        if (!target.update()) {
            Err(QStringLiteral("%1 could not be written to %2; stopped")
                    .arg(vcfg::QuotedValue(name), target.location()));
            return 2;
        }
        if (it != taken.end()) {
            ++replaced;
        } else {
            // A new record is taken to be the last one. Entering it at once makes repeats within
            // the input count too: for "Pump" then "PUMP" into an empty target, the second is
            // skipped, or with replace overwrites the first, giving 1 added and 1 replaced.
            taken.emplace(name.toCaseFolded(), target.recordCount() - 1);
            ++added;
        }
    }
    // Reached only when every row was dealt with, so the three counts add up to the number of
    // rows. Skipped rows do not change the exit code.
    std::fprintf(stderr, "vantorctl: %d record(s) added, %d replaced, %d skipped\n", added, replaced, skipped);
    return 0;
}

// The settings that write a column: the name is the section's.
bool InFile(const vcfg::ChannelField& f) { return vcfg::OwnsColumn(f) && ColumnOf(f) != Column::Name; }

// A record as a settings file section: whole numbers as numbers, the period
// as the rate the device speaks, an empty whole number left out.
std::optional<vcfg::settings::RecordSettings> SectionOf(const Row& row, QString* why) {
    vcfg::settings::RecordSettings r{row[static_cast<int>(Column::Name)], {}};
    for (const vcfg::ChannelField& f : vcfg::ChannelFields()) {
        if (!InFile(f)) continue;
        const QString& text = row[static_cast<int>(ColumnOf(f))];
        std::optional<vcfg::settings::Value> value;
        // Only the whole number case can clear this, so the test after the switch speaks for that
        // kind alone.
        bool ok = true;
        switch (f.kind) {
        case vcfg::FieldKind::Text:
        // Text is kept even when empty, so an empty text is a value, unlike an empty number, which
        // stays absent.
        case vcfg::FieldKind::Scale: value = text; break;
        case vcfg::FieldKind::Whole:
            // An empty text leaves both the value unset and ok true; "12a" clears ok and fails the
            // whole record.
            if (!text.isEmpty()) value = static_cast<std::int32_t>(text.toInt(&ok));
            break;
        // The column holds a period in milliseconds while the section holds a rate, so the number
        // is converted here and back again in RowOf. The C locale keeps the reading independent of
        // the user's language settings. A blank period is left out, not refused.
        case vcfg::FieldKind::Real: {
            // The period as Assign reads and sends it.
            const QString t = vcfg::TrimBlanks(text);
            if (t.isEmpty()) break;
            const vcfg::WholeEntry period = vcfg::ReadWhole16(t, QLocale::c());
            if (!period.ok()) {
                *why = QStringLiteral("%1: the Update Rate %2 is no period from -32768 to 32767 ms")
                           .arg(vcfg::QuotedValue(r.name), text);
                return std::nullopt;
            }
            value = vcfg::PeriodToRate(static_cast<std::int32_t>(period.value));
            break;
        }
        }
        if (!ok) {
            *why = QStringLiteral("%1: %2 is not a whole number").arg(vcfg::QuotedValue(r.name), QLatin1String(f.name));
            return std::nullopt;
        }
        // Assigned even when unset, so an absent number reaches the section as an empty slot.
        r.settings.values[vcfg::settings::PositionOf(f)] = value;
    }
    return r;
}

// The reverse of SectionOf. A setting the section lacks leaves its cell empty, and AddRows writes
// empty cells too, so importing with replace clears the columns a section does not mention.
Row RowOf(const vcfg::settings::RecordSettings& r) {
    Row row;
    row[static_cast<int>(Column::Name)] = r.name;
    for (const vcfg::ChannelField& f : vcfg::ChannelFields()) {
        const auto& v = r.settings.values[vcfg::settings::PositionOf(f)];
        if (!InFile(f) || !v) continue;
        QString& cell = row[static_cast<int>(ColumnOf(f))];
        // The last branch takes what is neither text nor whole number to be a float; std::get
        // throws if a further type is ever held. The rate becomes the period in milliseconds that
        // the library stores.
        if (const auto* t = std::get_if<QString>(&*v)) cell = *t;
        else if (const auto* n = std::get_if<std::int32_t>(&*v)) cell = QString::number(*n);
        else cell = QString::number(vcfg::RateToPeriod(std::get<float>(*v)));
    }
    return row;
}

// Every record is converted before the file is opened, so one unreadable value ends the export
// without touching an existing file.
int Export(vcfg::db::RecordSet& records, const QString& file) {
    vcfg::settings::DeviceSettings out;
    for (const Row& row : RowsOf(records)) {
        QString why;
        const auto section = SectionOf(row, &why);
        if (!section) {
            Err(QStringLiteral("%1: %2").arg(records.location(), why));
            return 2;
        }
        out.records.push_back(*section);
    }
    const QByteArray bytes =
        vcfg::settings::WriteText(out, {QStringLiteral("vantorctl ") + QString::fromLatin1(host::Version()),
                                        QDateTime::currentDateTimeUtc(), records.location()});
    // QSaveFile writes to a temporary file and puts it in place only at commit, so a failed or
    // short write leaves the old file as it was. The chain stops at the first step that fails.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        Err(QStringLiteral("%1: %2").arg(file, f.errorString()));
        return 2;
    }
    std::fprintf(stderr, "vantorctl: %zu record(s) written to %s\n", out.records.size(), qPrintable(file));
    return 0;
}

int Import(const QString& file, vcfg::db::RecordSet& target, bool replace) {
    const vcfg::settings::ParseResult read = vcfg::settings::LoadFile(file);
    if (!read.ok()) {
        Err(read.error->toString());
        return 2;
    }
    // Refuses the whole file when it has no records or carries firmware or output sections, so
    // settings read from a device are not taken for a library.
    if (read.settings.records.empty() || read.settings.firmware || !read.settings.outputs.empty()) {
        Err(QStringLiteral("%1: a library file holds [Record \"name\"] sections only").arg(file));
        return 2;
    }
    // All sections become rows before the target is changed.
    std::vector<Row> rows;
    for (const vcfg::settings::RecordSettings& r : read.settings.records) rows.push_back(RowOf(r));
    return AddRows(rows, target, replace);
}

} // namespace

// Takes a list such as "Pump@1,Fan@2" and gives one set of settings per output. Any bad item gives
// nullopt with the reason in why, never a partial profile. Why must point to a string, as it is
// written without a test.
std::optional<vcfg::settings::DeviceSettings> RecordProfile(const QString& list, const QString& db, QString* why) {
    const auto library = Open(vcfg::db::ConfiguredLibrary(db));
    if (!library) {
        *why = QStringLiteral("the parameter library cannot be opened");
        return std::nullopt;
    }
    vcfg::settings::DeviceSettings profile;
    for (const QString& item : list.split(QLatin1Char(','))) {
        // The last @ divides the item, so a name may hold one itself: "A@B@3" is the name "A@B"
        // for output 3. A comma cannot be part of a name here, because the list is split on commas
        // first.
        const qsizetype at = item.lastIndexOf(QLatin1Char('@'));
        bool ok = false;
        const int output = at < 0 ? 0 : item.mid(at + 1).toInt(&ok);
        const QString name = item.left(at).trimmed();
        // An item without @ has at -1 and "@3" has at 0, and both are refused. The test for an
        // empty name catches " @3", where only blanks stand before the sign.
        if (at <= 0 || name.isEmpty() || !ok || output < 1 || output > vcfg::kOutputCount) {
            *why = QStringLiteral("\"%1\" is not NAME@OUTPUT with an output from 1 to %2")
                       .arg(item)
                       .arg(vcfg::kOutputCount);
            return std::nullopt;
        }
        // An output takes one record, but a record may go to several outputs: "Pump@1,Pump@2" is
        // accepted.
        if (profile.outputs.contains(output)) {
            *why = QStringLiteral("output %1 is given two records").arg(output);
            return std::nullopt;
        }
        if (!library->records().findFirst(Column::Name, name)) {
            *why = QStringLiteral("%1: no record named %2").arg(library->records().location(), vcfg::QuotedValue(name));
            return std::nullopt;
        }
        // Reads the record that findFirst has just made current; on failure SectionOf has already
        // filled why. It leaves the Name setting unset, since the name is the section's title, so
        // that slot is filled separately below.
        auto section = SectionOf(CurrentRow(library->records()), why);
        if (!section) return std::nullopt;
        // The record's name is the output's, as Assign sends it.
        section->settings.values[vcfg::settings::PositionOf(*vcfg::settings::FieldNamed(u"Name"))] =
            vcfg::TrimBlanks(section->name);
        profile.outputs[output] = section->settings;
    }
    return profile;
}

int Records(const QStringList& args) {
    QCommandLineParser p;
    // Makes a single dash with a word, such as -port, mean the same as --port instead of a run of
    // one-letter options.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption db(QStringLiteral("db"), QString(), QStringLiteral("URL"));
    const QCommandLineOption outputOpt(QStringLiteral("output"), QString(), QStringLiteral("N"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QString(), QStringLiteral("P"));
    const QCommandLineOption fromOpt(QStringLiteral("from"), QString(), QStringLiteral("URL"));
    const QCommandLineOption toOpt(QStringLiteral("to"), QString(), QStringLiteral("URL"));
    const QCommandLineOption replaceOpt(QStringLiteral("replace"));
    const QCommandLineOption noJournalOpt(QStringLiteral("no-journal"));
    const QCommandLineOption saveOpt(QStringLiteral("save"));
    const QCommandLineOption reasonOpt(QStringLiteral("reason"), QString(), QStringLiteral("TEXT"));
    p.addOptions({help, db, outputOpt, portOpt, fromOpt, toOpt, replaceOpt, noJournalOpt, saveOpt, reasonOpt});
    // The parser takes the first entry for the program's name and skips it, so "records" is put in
    // front to keep the verb from being lost.
    if (!p.parse(QStringList{QStringLiteral("records")} + args)) {
        Err(p.errorText());
        return 2;
    }
    // Tested before the words are counted, so --help works without a verb.
    if (p.isSet(help)) {
        std::fputs(kRecordsUsage, stdout);
        return 0;
    }
    const QStringList words = p.positionalArguments();
    const QString verb = words.value(0);
    // The number of words expected, the verb included. With no words at all the verb is empty,
    // which falls to -1 like an unknown one.
    const int wanted = verb == u"list" || verb == u"copy"                                               ? 1
                       : verb == u"show" || verb == u"assign" || verb == u"export" || verb == u"import" ? 2
                                                                                                        : -1;
    if (wanted < 0 || words.size() != wanted) {
        Err(QStringLiteral("records takes list, show NAME, assign NAME --output N, copy --from URL --to URL, "
                           "export FILE or import FILE (vantorctl records --help)"));
        return 2;
    }
    // Handled before the configured library is opened, since copy names both of its libraries
    // itself and does not use --db.
    if (verb == u"copy") {
        if (!p.isSet(fromOpt) || !p.isSet(toOpt)) {
            Err(QStringLiteral("records copy needs --from URL and --to URL"));
            return 2;
        }
        const auto source = Open(p.value(fromOpt));
        if (!source) return 2;
        const auto target = Open(p.value(toOpt));
        if (!target) return 2;
        return AddRows(RowsOf(source->records()), target->records(), p.isSet(replaceOpt));
    }
    // Filled for assign only. Every other verb returns before the last line, where both are
    // dereferenced; a new verb must return before it as well.
    std::optional<int> output;
    std::optional<Port> port;
    if (verb == u"assign") {
        bool ok = false;
        const int n = p.value(outputOpt).toInt(&ok);
        // A missing --output gives an empty text, which is no number, so it is refused by the same
        // test.
        if (!ok || n < 1 || n > vcfg::kOutputCount) {
            Err(QStringLiteral("records assign needs --output N with N from 1 to 16"));
            return 2;
        }
        output = n;
        QString why;
        port = ResolvePort(p.value(portOpt), &why);
        if (!port) {
            Err(why);
            return 2;
        }
    }
    // Opened after the output and port have been checked, so a wrong argument is reported without
    // touching the library.
    const auto library = Open(vcfg::db::ConfiguredLibrary(p.value(db)));
    if (!library) return 2;
    vcfg::db::RecordSet* records = &library->records();
    if (verb == u"export") return Export(*records, words[1]);
    if (verb == u"import") return Import(words[1], *records, p.isSet(replaceOpt));
    if (verb == u"list") {
        for (const QString& name : records->columnTexts(Column::Name)) Print(name);
        return 0;
    }
    if (verb == u"show") {
        if (!Find(*records, words[1])) return 2;
        // The record as the library keeps it, under the library's names: the
        // update period in milliseconds (a settings file holds the rate).
        for (const vcfg::ChannelField& f : vcfg::ChannelFields()) {
            const Column c = ColumnOf(f);
            // InFile leaves the name out because a settings file has it in the section's title,
            // but show prints it like any other column.
            if (!InFile(f) && c != Column::Name) continue;
            const QString e = records->field(c);
            // Texts are printed in quotes so that blanks and empty values can be seen; numbers are
            // printed as stored.
            const bool text = f.kind == vcfg::FieldKind::Text || f.kind == vcfg::FieldKind::Scale;
            Print(QStringLiteral("%1 = %2%3")
                      .arg(QLatin1String(vcfg::db::Info(c).name), text ? vcfg::settings::Quote(e) : e,
                           f.kind == vcfg::FieldKind::Real ? QStringLiteral(" ms") : QString()));
        }
        return 0;
    }
    // Must be set before Assign starts sending, because the reason goes into the journal with the
    // settings. It is empty when --reason was not given.
    vcfg::journal::SetReason(p.value(reasonOpt));
    return Assign(words[1], *output, *port, *library, p.isSet(noJournalOpt), p.isSet(saveOpt));
}

} // namespace vctl
