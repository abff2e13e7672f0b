// vantorctl provision. The link control's state belongs to its process, so
// each port gets a process of its own: this program again, with --worker
// PORT, which provisions that port's units one after another and tells what
// happens as one JSON object per line on its standard output. The first
// process starts the workers, prints their events (as lines for people, or
// passed on with --progress=json), forwards an interrupt, and sums up.
#include "provision.h"

#include "devicelink.h"
#include "records.h"

#include "configcore/journal.h"
#include "configcore/savefile.h"
#include "configcore/settingsfile.h"
#include "configcore/settingstransfer.h"
#include "configcore/startup.h"
#include "configcore/terminaltext.h"
#include "configports/portlist.h"

#include "configdb/library.h"
#include "configdb/provisioning.h"

#include "host/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace vctl {

namespace {

namespace settings = vcfg::settings;

// The codes double as a worker's exit status: RunWorkers treats kSomeFailed as a normal end,
// because the unit events already carry the failures, and turns kError into an error of that port.
constexpr int kOk = 0;
constexpr int kSomeFailed = 1;
constexpr int kError = 2;
// A device that is plugged in while the worker sleeps is noticed up to 200 ms later, on top of the
// time a connection attempt takes.
constexpr int kLookEveryMs = 200;   // between two looks for the next unit
constexpr int kForwardEveryMs = 50; // how soon an interrupt reaches the workers

const char kProvisionUsage[] =
    "usage: vantorctl provision PROFILE --ports PORT,PORT,... [--save] [--loop]\n"
    "                           [--report DIR] [--reason TEXT] [--progress text|json] [--db URL]\n"
    "\n"
    "Writes one profile onto unit after unit, on every port given at once.\n"
    "PROFILE is a device settings file (whole or a patch), or record:NAME@N,...:\n"
    "records of the parameter library (--db as for records) onto outputs.\n"
    "For each port, in a process of its own: wait for a device to answer, read\n"
    "it whole, write the settings that differ from the profile with every echo\n"
    "checked (and journaled, as vantorctl write does), with --save store them in\n"
    "the device's memory, read it back and compare it with the profile, then\n"
    "write the unit's report. With --loop, wait for the unit to go (its node\n"
    "disappears or it stops answering) and for the next one; Ctrl+C ends.\n"
    "\n"
    "One line per unit and step on standard output, such as\n"
    "  COM2 unit 3: verified, 41 settings written, saved\n"
    "and at the end the units passed and failed per port. --progress=json prints\n"
    "one JSON object per event instead (\"event\": step, unit, error, summary).\n"
    "\n"
    "Each unit's report, a JSON and a text file, goes to DIR (default\n"
    "$XDG_STATE_HOME/vantor/provision/, ~/.local/state/vantor/provision/): the\n"
    "time, port, stable name, firmware, the profile's path and SHA-256, the\n"
    "operator, the reason, every setting before and after, the verdict and the\n"
    "step it ended in. With a PostgreSQL library the reports also go to its\n"
    "table \"Provisioning\".\n"
    "An interrupted unit is reported with the step it was in.\n"
    "\n"
    "Exit 0 when every unit passed (and at least one was provisioned), 1 when\n"
    "any failed or was interrupted, 2 on a usage error, an unreadable profile\n"
    "or a port that cannot be used.\n";

// The order matters for the reports: Unit::durations is a std::map keyed by Step, so it lists the
// steps in this order. Leaving never shows up there, as the report is written before that step
// begins.
enum class Step { Waiting, Reading, Writing, Saving, Verifying, Leaving };

// These names go into the events, the JSON report's "step" and "durations" keys, and the verdict
// sentences such as "FAILED while reading", so changing one changes what readers of all three see.
const char* StepName(Step s) {
    switch (s) {
    case Step::Waiting: return "waiting";
    case Step::Reading: return "reading";
    case Step::Writing: return "writing";
    case Step::Saving: return "saving";
    case Step::Verifying: return "verifying";
    case Step::Leaving: return "leaving";
    }
    return "";
}

// What every process of one provisioning run works from.
struct Setup {
    // Handed to the workers unchanged. A relative path still resolves there, because a QProcess
    // without a working directory of its own inherits this one's.
    QString profileArg; // as given: a path or record:…
    settings::DeviceSettings profile;
    // Turns on the OutputType check in WrongOutputType; a settings file is written without that
    // check.
    bool records = false;
    QString profilePath; // absolute for a file; the argument for records
    QString sha256;      // of the file's bytes, or of the records' settings as JSON
    bool save = false;
    bool loop = false;
    QString reportDir;
    QString reason;
    QString db;
    QString operatorName;
};

// Takes the account of the effective user id, and falls back to $USER only when the user database
// has no entry for it.
QString OperatorName() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString DefaultReportDir() {
    // Beside the change journal, in the user's state folder.
    return QFileInfo(vcfg::journal::DefaultPath()).absolutePath() + QStringLiteral("/provision");
}

// Returns nothing and fills why when the profile cannot be had. The first process calls it too, so
// a bad profile ends the run before any worker is started; each worker then loads the profile
// again for itself.
std::optional<Setup> LoadProfile(const QString& arg, const QString& db, QString* why) {
    Setup s;
    s.profileArg = arg;
    static const QLatin1String kRecords("record:");
    if (arg.startsWith(kRecords)) {
        auto profile = RecordProfile(arg.mid(kRecords.size()), db, why);
        if (!profile) return std::nullopt;
        s.profile = *profile;
        s.records = true;
        s.profilePath = arg;
        // Records have no file to hash, so the digest covers the settings they resolved to. The
        // same values give the same digest whatever the argument looked like, and a record edited
        // later gives another one.
        s.sha256 = QString::fromLatin1(
            QCryptographicHash::hash(settings::WriteJson(s.profile), QCryptographicHash::Sha256).toHex());
        return s;
    }
    QByteArray bytes;
    QString reason;
    if (!vcfg::ReadFileWhole(arg, &bytes, &reason)) {
        *why = QStringLiteral("%1: %2").arg(arg, reason);
        return std::nullopt;
    }
    const settings::ParseResult r = settings::Parse(bytes, arg);
    if (!r.ok()) {
        *why = r.error->toString();
        return std::nullopt;
    }
    s.profile = r.settings;
    s.profilePath = QFileInfo(arg).absoluteFilePath();
    // Hashes the bytes as read, not the parsed settings, so the report's digest can be compared
    // with what sha256sum prints for the file. A change of whitespace alone alters it.
    s.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    return s;
}

// ---- the worker: one port's units ----------------------------------------

// One unit as its report tells it.
struct Unit {
    QString port;
    // Counts from 1 within one worker, so two ports each have a unit 1.
    int number = 0;
    // Set once a device has answered, in UTC, and not when the waiting began. WriteReport builds
    // the file names from it.
    QDateTime time;
    QString node;
    QString byId;
    QString firmware;
    // The step in progress, or the one the unit ended in. EmitStep is the place that moves it on,
    // so a Stop leaves it at the step that failed.
    Step step = Step::Waiting;
    // Empty until ProvisionUnit has ended; every way out of that method sets it.
    QString verdict; // passed, failed, interrupted
    QString why;
    // Both readings stay empty until a read has completed. A unit that failed earlier therefore
    // shows null in the JSON report and "-" in the text one.
    std::optional<settings::DeviceSettings> before;
    std::optional<settings::DeviceSettings> after;
    std::vector<settings::SettingsWriter::Result> results;
    int toWrite = 0;
    int written = 0;
    bool saved = false;
    // Milliseconds spent in each step so far, the current one counting.
    QElapsedTimer stepClock;
    std::map<Step, qint64> durations;
    // Adds the time since the last call to the current step and restarts the clock. It must run
    // before step changes, or the time would be booked on the next step. Repeated calls are
    // harmless, as each adds just the time since the one before.
    void closeStep() {
        if (stepClock.isValid()) durations[step] += stepClock.restart();
    }
};

// Compact JSON contains no raw line breaks, so one event is exactly one line, which is what the
// first process splits on. The flush matters because stdout is a pipe in a worker: without it,
// events would sit in the buffer and progress would arrive late.
void Emit(const QJsonObject& event) {
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

QString Head(const Unit& u) { return QStringLiteral("%1 unit %2").arg(u.port).arg(u.number); }

// Moves the unit to its next step and announces it. The old step's time is closed first, while
// u.step still names it; on a unit's first call the clock is not running yet, so nothing is booked
// and the clock starts here.
void EmitStep(Unit& u, Step step, const QString& text) {
    u.closeStep();
    if (!u.stepClock.isValid()) u.stepClock.start();
    u.step = step;
    Emit({{"event", "step"},
          {"port", u.port},
          {"unit", u.number},
          {"step", QLatin1String(StepName(step))},
          {"text", QStringLiteral("%1: %2").arg(Head(u), text)}});
}

// For faults that concern the port as a whole, not one unit. The first process keeps the text as
// the port's error, which makes the whole run exit with kError.
void EmitError(const QString& port, const QString& text) { Emit({{"event", "error"}, {"port", port}, {"text", text}}); }

QString Settings(int n) { return n == 1 ? QStringLiteral("1 setting") : QStringLiteral("%1 settings").arg(n); }

// The sentence people read, used for the event and for the report. For unit 3 on COM2 with 41
// settings written and stored it gives "COM2 unit 3: verified, 41 settings written, saved";
// interrupted after 5 of 41 it gives "COM2 unit 3: INTERRUPTED while writing (5 of 41 settings
// written)".
QString VerdictText(const Unit& u) {
    if (u.verdict == u"passed")
        return QStringLiteral("%1: verified, %2 written%3")
            .arg(Head(u), Settings(u.written), u.saved ? QStringLiteral(", saved") : QString());
    if (u.verdict == u"interrupted")
        return QStringLiteral("%1: INTERRUPTED while %2 (%3 of %4 written)")
            .arg(Head(u), QLatin1String(StepName(u.step)), QString::number(u.written), Settings(u.toWrite));
    // The three texts go in through a single arg() call, which replaces all places at once, so a
    // percent sign in u.why is not taken for a place marker.
    return QStringLiteral("%1: FAILED while %2: %3").arg(Head(u), QLatin1String(StepName(u.step)), u.why);
}

// A missing value becomes JSON null, which keeps "not known" apart from 0 or an empty text.
QJsonValue ValueJson(const std::optional<settings::Value>& v) {
    if (!v) return QJsonValue::Null;
    if (const auto* n = std::get_if<std::int32_t>(&*v)) return *n;
    // JSON numbers are doubles, and widening a float keeps its exact value, so 0.1 held as a float
    // appears as 0.10000000149011612.
    if (const auto* r = std::get_if<float>(&*v)) return static_cast<double>(*r);
    return std::get<QString>(*v);
}

// Empty in three cases: there was no reading at all, the reading lacks this output, or the output
// has no value for this field. The callers treat all three alike.
std::optional<settings::Value> ValueIn(const std::optional<settings::DeviceSettings>& d, int output,
                                       const vcfg::ChannelField& f) {
    if (!d) return std::nullopt;
    const auto it = d->outputs.find(output);
    if (it == d->outputs.end()) return std::nullopt;
    // The values lie in a sequence whose index is the field's position, so PositionOf has to be
    // used here rather than any numbering of one's own.
    return it->second.values[settings::PositionOf(f)];
}

// Finds what the writer recorded for one setting, or nullptr when this unit's write had no change
// for it. Fields are compared by address, so f must be an element of the field table itself; a
// copy of it would never match. The pointer returned points into u.results and lasts as long as
// that vector is left alone.
const settings::SettingsWriter::Result* ResultOf(const Unit& u, int output, const vcfg::ChannelField& f) {
    for (const auto& r : u.results)
        if (r.change.output == output && r.change.field == &f) return &r;
    return nullptr;
}

QString FormatOrDash(const std::optional<settings::Value>& v) {
    return v ? settings::FormatValue(*v) : QStringLiteral("-");
}

// Builds the report from whatever the unit has so far, so it also works for one that failed early.
// It is called once for the file and again for the library, and shows the unit as it is at that
// moment.
QJsonObject ReportJson(const Unit& u, const Setup& s) {
    QJsonArray all;
    // Runs over every output and field, not just those of the profile, so that settings the
    // profile leaves alone are on record too; their "profile" is null.
    for (int output = 1; output <= vcfg::kOutputCount; ++output) {
        for (const vcfg::ChannelField& f : vcfg::ChannelFields()) {
            QJsonObject o{{"output", output},
                          {"setting", QLatin1String(f.name)},
                          {"before", ValueJson(ValueIn(u.before, output, f))},
                          {"after", ValueJson(ValueIn(u.after, output, f))},
                          {"profile", ValueJson(ValueIn(s.profile, output, f))}};
            // "sent" and "kept" exist only for settings the writer had a result for. A null "sent"
            // means that the change was planned but never went out.
            if (const auto* r = ResultOf(u, output, f)) {
                o[QStringLiteral("sent")] = r->wentOut ? ValueJson(r->sent) : QJsonValue::Null;
                o[QStringLiteral("kept")] = ValueJson(r->kept);
            }
            all.append(o);
        }
    }
    // Turns an empty text into null, so a reader can tell that the node, stable name, firmware or
    // cause is not known.
    const auto text = [](const QString& t) { return t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t); };
    QJsonObject durations; // milliseconds per step
    for (const auto& [step, ms] : u.durations) durations[QLatin1String(StepName(step))] = ms;
    return {{"program", QStringLiteral("vantorctl %1").arg(QString::fromLatin1(host::Version()))},
            {"time", u.time.toString(Qt::ISODateWithMs)},
            {"port", u.port},
            {"node", text(u.node)},
            {"byId", text(u.byId)},
            {"firmware", text(u.firmware)},
            {"unit", u.number},
            {"profile", QJsonObject{{"path", s.profilePath}, {"sha256", s.sha256}}},
            {"operator", s.operatorName},
            {"reason", s.reason},
            {"save", s.save},
            {"saved", u.saved},
            {"verdict", u.verdict},
            {"step", QLatin1String(StepName(u.step))},
            {"why", text(u.why)},
            {"toWrite", u.toWrite},
            {"written", u.written},
            {"durations", durations},
            {"settings", all}};
}

QByteArray ReportText(const Unit& u, const Setup& s) {
    const QString dash = QStringLiteral("-");
    QString t;
    // Pads the key to 12 characters, the length of "Stable name:", so the values line up. The
    // value goes in last, so percent signs in a path or a reason stay as they are.
    const auto line = [&t](const char* key, const QString& value) {
        t += QStringLiteral("%1 %2\n").arg(QLatin1String(key), -12).arg(value);
    };
    t += QStringLiteral("Provisioning report, vantorctl %1\n\n").arg(QString::fromLatin1(host::Version()));
    // VerdictText begins with "COM2 unit 3: ", which the port and unit lines repeat below;
    // skipping the head and its two characters ": " leaves the verdict alone.
    line("Verdict:", VerdictText(u).mid(Head(u).size() + 2));
    line("Time:", u.time.toString(Qt::ISODateWithMs));
    line("Port:", u.port);
    line("Node:", u.node.isEmpty() ? dash : u.node);
    line("Stable name:", u.byId.isEmpty() ? dash : u.byId);
    line("Firmware:", u.firmware.isEmpty() ? dash : u.firmware);
    line("Unit:", QString::number(u.number));
    line("Profile:", s.profilePath);
    line("SHA-256:", s.sha256);
    line("Operator:", s.operatorName);
    line("Reason:", s.reason.isEmpty() ? dash : s.reason);
    line("Step:", QLatin1String(StepName(u.step)));
    line("Written:", QStringLiteral("%1 of %2").arg(u.written).arg(Settings(u.toWrite)));
    line("Saved:", u.saved ? QStringLiteral("yes") : QStringLiteral("no"));
    QStringList durations;
    for (const auto& [step, ms] : u.durations)
        durations << QStringLiteral("%1 %2 ms").arg(QLatin1String(StepName(step))).arg(ms);
    line("Durations:", durations.join(QStringLiteral(", ")));
    t += QStringLiteral("\nEvery setting: before -> after (* changed by this unit's write; the write's echo)\n");
    for (int output = 1; output <= vcfg::kOutputCount; ++output) {
        t += QStringLiteral("[Output %1]\n").arg(output);
        for (const vcfg::ChannelField& f : vcfg::ChannelFields()) {
            const auto* r = ResultOf(u, output, f);
            QString echo;
            // Describe starts with the setting's name up to the first ": ". The line already names
            // the setting, so just the rest is kept, including any later ": ".
            if (r)
                echo = QStringLiteral("   (") +
                       settings::SettingsWriter::Describe(*r).section(QStringLiteral(": "), 1) + QLatin1Char(')');
            t += QStringLiteral("%1 %2 = %3 -> %4%5\n")
                     .arg(r ? QStringLiteral("*") : QStringLiteral(" "), QLatin1String(f.name),
                          FormatOrDash(ValueIn(u.before, output, f)), FormatOrDash(ValueIn(u.after, output, f)), echo);
        }
    }
    return t.toUtf8();
}

// The report's two files; their paths, or empty with why.
std::pair<QString, QString> WriteReport(const Unit& u, const Setup& s, QString* why) {
    // Made anew for each unit, since the folder may have disappeared during a long --loop run.
    // mkpath also succeeds when it is already there.
    if (!QDir().mkpath(s.reportDir)) {
        *why = QStringLiteral("%1: the folder cannot be made").arg(s.reportDir);
        return {};
    }
    QString port = u.port;
    // Makes the port usable in a file name: "/dev/ttyUSB0" becomes "_dev_ttyUSB0", and the leading
    // underscore is dropped below, so unit 3 ends in "-dev_ttyUSB0-unit3.json". The time down to
    // the millisecond, the port and the unit number together keep the reports of parallel workers
    // and later runs apart.
    port.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    const QString base = QStringLiteral("%1/%2-%3-unit%4")
                             .arg(s.reportDir, u.time.toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'")),
                                  port.remove(QRegularExpression(QStringLiteral("^_"))))
                             .arg(u.number);
    const QString json = base + QStringLiteral(".json"), text = base + QStringLiteral(".txt");
    QString reason;
    if (!vcfg::WriteFileWhole(json, QJsonDocument(ReportJson(u, s)).toJson(), &reason) ||
        !vcfg::WriteFileWhole(text, ReportText(u, s), &reason)) {
        *why = reason;
        return {};
    }
    return {json, text};
}

// Ends a unit early. An interrupt also breaks off link operations, which then look like link
// failures, so Interrupted() is asked first and the cause passed in is dropped in that case.
void Stop(Unit& u, const QString& why) {
    u.verdict = Interrupted() ? QStringLiteral("interrupted") : QStringLiteral("failed");
    u.why = Interrupted() ? QStringLiteral("interrupted") : why;
}

// A record is meant for one kind of output: one whose output reports
// another type gets nothing, as the configurator's Assign refuses it.
std::optional<QString> WrongOutputType(const Setup& s, const settings::DeviceSettings& device) {
    // Leaves settings files unchecked; the check is for records only.
    if (!s.records) return std::nullopt;
    const vcfg::ChannelField* type = settings::FieldNamed(u"OutputType");
    for (const auto& [output, wanted] : s.profile.outputs) {
        const auto& want = wanted.values[settings::PositionOf(*type)];
        const auto have = ValueIn(device, output, *type);
        // Compares only when both sides have an OutputType. A record that names none, or an output
        // that reports none, does not stop the unit.
        if (want && have && *want != *have)
            return QStringLiteral("the record for output %1 is meant for OutputType %2, the output is %3; nothing "
                                  "was sent")
                .arg(output)
                .arg(settings::FormatValue(*want), settings::FormatValue(*have));
    }
    return std::nullopt;
}

// Reads, writes, saves and reads back the unit on a connected link.
void ProvisionUnit(DeviceLink& link, Unit& u, const Setup& s) {
    u.time = QDateTime::currentDateTimeUtc();
    u.node = link.node();
    if (!u.node.isEmpty()) {
        // The by-id links are looked up by the real device node, so a node that is itself a
        // symbolic link is resolved first. canonicalFilePath gives an empty text when the path no
        // longer exists, and then the name as given is used.
        const QString canonical = QFileInfo(u.node).canonicalFilePath();
        u.byId = vcfg::ports::ByIdFor(canonical.isEmpty() ? u.node : canonical, vcfg::ports::ReadByIdLinks());
    }
    u.firmware = link.firmware();
    link.setAbort(Interrupted);
    EmitStep(u, Step::Reading,
             QStringLiteral("connected (%1), reading")
                 .arg(u.firmware.isEmpty() ? QStringLiteral("firmware not known") : u.firmware));
    // The settings can be compared only after a complete read. Stop returns void, so "return
    // Stop(...)" sets the verdict and leaves in one statement.
    if (!link.WaitForRead()) return Stop(u, link.failure());
    // Asked again after the read, so the report has the latest the link knows and not just what it
    // knew on connecting.
    u.firmware = link.firmware();
    u.before = settings::FromControl(link.session().device(), link.firmware());
    // Only the differences are written. A unit that already matches gives an empty list, and still
    // goes through the read back below before it passes.
    const std::vector<settings::Change> changes = settings::Diff(*u.before, s.profile);
    u.toWrite = static_cast<int>(changes.size());
    // Comes before anything is sent, so a unit of the wrong type keeps its settings. toWrite is
    // already set, and the report then tells of 0 written out of that number.
    if (const auto wrong = WrongOutputType(s, *u.before)) return Stop(u, *wrong);

    // The same verified write as vantorctl write: a snapshot first, then
    // every put journaled (with the reason) and every echo checked.
    EmitStep(u, Step::Writing, QStringLiteral("writing %1").arg(Settings(u.toWrite)));
    settings::SettingsWriter writer;
    // The last argument is asked whether to go on; it turns false on an interrupt, and the changes
    // not sent by then stay unwritten.
    const bool journaled = SendChanges(link, changes, writer, [] { return !Interrupted(); });
    // Taken over before any of the checks below, so that a unit which fails or is interrupted
    // midway still reports what went out to it.
    u.results = writer.results();
    u.written = writer.sentCount();
    if (Interrupted()) return Stop(u, {});
    // Comes ahead of the refusals, because their branch reads the unit again and that needs a link
    // that still answers.
    if (writer.linkLost() || writer.unconfirmed() > 0) {
        const QString cause = link.failure();
        return Stop(u, writer.Summary() + (cause.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(cause)));
    }
    if (writer.refusals() > 0) {
        QStringList refused;
        for (const auto& r : writer.results())
            if (r.wentOut && !r.keptAsSent) refused << settings::SettingsWriter::Describe(r);
        // The unit still answers: its report shows what it holds now.
        link.session().ReadSettings();
        // A failed read here leaves u.after empty and changes nothing else: the unit has failed
        // either way, and the refusals are the cause worth telling.
        if (link.WaitForRead()) u.after = settings::FromControl(link.session().device(), link.firmware());
        return Stop(u, QStringLiteral("%1 refused or changed by the device: %2")
                           .arg(Settings(writer.refusals()), refused.join(QStringLiteral("; "))));
    }
    // A write that is not journaled fails the unit even though the device took every value. This
    // stands before the save, so nothing is stored in the device's memory in that case.
    if (!journaled)
        return Stop(u, QStringLiteral("the change journal could not be written: %1").arg(vcfg::journal::LastError()));

    // Both branches start a new read of the device, which WaitForRead below completes. Without it
    // the comparison would use values known from before the read back.
    if (s.save) {
        EmitStep(u, Step::Saving, QStringLiteral("saving"));
        link.session().SaveSettings(); // stores, then reads back
    } else {
        link.session().ReadSettings();
    }
    if (s.save && !link.Settle([] { return false; })) return Stop(u, link.failure());
    // Set before the verification, so a unit that stored its settings and then fails the
    // comparison is still reported as saved.
    u.saved = s.save;
    EmitStep(u, Step::Verifying, QStringLiteral("reading back"));
    if (!link.WaitForRead()) return Stop(u, link.failure());
    u.after = settings::FromControl(link.session().device(), link.firmware());
    // The same comparison as before the write, now on the values read back. An empty list means
    // nothing is left to write, which is the condition for passing.
    const std::vector<settings::Change> left = settings::Diff(*u.after, s.profile);
    if (!left.empty()) {
        QString text = settings::Describe(left.front());
        // Names the first difference and counts the others: with 3 left it reads "..., and 2
        // more".
        if (left.size() > 1) text += QStringLiteral(", and %1 more").arg(left.size() - 1);
        return Stop(u, QStringLiteral("the device read back differs from the profile: ") + text);
    }
    u.verdict = QStringLiteral("passed");
}

// An empty node means there is no path to watch, so it never counts as gone; the unit's leaving
// then shows only in its no longer answering.
bool NodeGone(const QString& node) { return !node.isEmpty() && !QFileInfo::exists(node); }

// A connected link to the next unit, or nullptr when interrupted first.
std::unique_ptr<DeviceLink> WaitForDevice(const Port& port, const QString& node) {
    for (;;) {
        if (Interrupted()) return nullptr;
        // While the node is missing there is nothing to connect to, so the attempt is skipped and
        // only the sleep remains.
        if (!NodeGone(node)) {
            // Each attempt gets a new DeviceLink, so no state of a failed attempt carries over
            // into the next.
            auto link = std::make_unique<DeviceLink>();
            link->setQuiet(true);
            link->setAbort(Interrupted);
            if (link->Connect(port)) return link;
        }
        QThread::msleep(kLookEveryMs);
    }
}

// Returns once the unit on the link has gone: its node disappeared, or it
// stopped answering. A link that failed with the unit still answering (a
// read that stayed incomplete) is replaced by a new one to watch it, so the
// same unit is never taken for the next.
void WaitForGone(std::unique_ptr<DeviceLink> link, const Port& port, const QString& node) {
    const auto gone = [&] { return Interrupted() || NodeGone(node); };
    // A link without a failure goes straight to KeepAlive. After a failure the old link is
    // destroyed before the new one is made, so that two links never use the port at the same time.
    if (!link->failure().isEmpty()) {
        link.reset();
        if (gone()) return;
        link = std::make_unique<DeviceLink>();
        link->setQuiet(true);
        link->setAbort(gone);
        if (!link->Connect(port)) return; // it does not answer: gone
    }
    // Clears the abort condition left from provisioning or from the reconnect, so KeepAlive's own
    // predicate alone decides when the watching ends.
    link->setAbort({});
    link->KeepAlive(gone); // false when it stops answering: gone too
}

// Sends the unit's report to the team library, when it is a PostgreSQL one.
void StoreInLibrary(const QJsonObject& report, const Setup& s) {
    const auto url = vcfg::db::ParseLibraryUrl(vcfg::db::ConfiguredLibrary(s.db));
    // A library that is not PostgreSQL, or an address that does not parse, is passed over
    // silently; the report files exist independently of it.
    if (!url || url->engine != vcfg::db::Engine::PostgreSQL) return;
    QString why;
    // A failure here is told on standard error and does not change the verdict, unlike a report
    // file that cannot be written.
    if (!vcfg::db::StoreProvisioningReport(*url, report, &why))
        ErrorLine(QStringLiteral("%1: the report could not be stored in table \"Provisioning\": %2")
                      .arg(vcfg::db::DisplayText(*url), why));
}

// Reports the unit and tells the first process its verdict.
void FinishUnit(Unit& u, const Setup& s) {
    // Books the last step's time before the report is built; otherwise the step the unit ended in
    // would lack its final stretch.
    u.closeStep();
    QString why;
    const auto [json, text] = WriteReport(u, s, &why);
    if (json.isEmpty()) {
        // A unit without its report has not passed.
        if (u.verdict == u"passed") u.verdict = QStringLiteral("failed");
        // Replaces any earlier cause, while a verdict of failed or interrupted stays as it is.
        u.why = QStringLiteral("the report could not be written: ") + why;
    }
    // Built again instead of reusing the file's JSON, so the library gets the verdict as it stands
    // after the report files were tried.
    StoreInLibrary(ReportJson(u, s), s);
    Emit({{"event", "unit"},
          {"port", u.port},
          {"unit", u.number},
          {"verdict", u.verdict},
          {"step", QLatin1String(StepName(u.step))},
          {"why", u.why},
          {"written", u.written},
          {"toWrite", u.toWrite},
          {"saved", u.saved},
          {"firmware", u.firmware},
          {"byId", u.byId},
          {"report", json},
          {"textReport", text},
          {"text", VerdictText(u)}});
}

// Takes units on one port until an interrupt, or just one without --loop. Each round runs through
// waiting, provisioning and reporting, and with --loop watches the unit leave before the next
// number is given out.
int Worker(const Setup& s, const QString& portName, pid_t parent) {
    // Must come before the two lines that can bring a SIGTERM, whose default action would end the
    // process at once without a report.
    CatchInterrupts();
    // A worker whose first process is gone (killed) ends as if interrupted,
    // rather than going on to take the next unit with nobody to tell.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The kernel sends the death signal only for a parent that dies after prctl was called. If it
    // had already gone, this process has a new parent by now, so the ids differ and the signal is
    // raised by hand.
    if (::getppid() != parent) ::raise(SIGTERM);
    // Has to be set before the first write, since every journaled change carries this reason.
    vcfg::journal::SetReason(s.reason);
    QString why;
    const auto port = ResolvePort(portName, &why);
    if (!port) {
        EmitError(portName, why);
        return kError;
    }
    const QString node = port->path.isEmpty() ? vcfg::startup::ResolvePort(port->number).path : port->path;
    // Only an absolute path can be checked for existence. Anything else is watched as an empty
    // node, which NodeGone never reports as gone.
    const QString watched = node.startsWith(QLatin1Char('/')) ? node : QString();
    bool anyFailed = false;
    for (int number = 1;; ++number) {
        Unit u;
        u.port = portName;
        u.number = number;
        EmitStep(u, Step::Waiting, QStringLiteral("waiting for a device"));
        std::unique_ptr<DeviceLink> link = WaitForDevice(*port, watched);
        if (!link) break; // interrupted before a unit came: none is half done
        ProvisionUnit(*link, u, s);
        FinishUnit(u, s);
        anyFailed |= u.verdict != u"passed";
        // Checked before the Leaving step, so a single unit need not be unplugged for the command
        // to end.
        if (!s.loop || Interrupted()) break;
        EmitStep(u, Step::Leaving, QStringLiteral("waiting for the unit to go"));
        WaitForGone(std::move(link), *port, watched);
        if (Interrupted()) break;
    }
    return anyFailed ? kSomeFailed : kOk;
}

// ---- the first process: a worker per port ---------------------------------

struct Child {
    QString port;
    std::unique_ptr<QProcess> process;
    // Counted from the worker's unit events, not from its exit code, so units finished before a
    // crash still count.
    int passed = 0;
    int failed = 0;
    // Empty as long as the port is fine. One port with an error makes the exit code kError,
    // whatever the others did.
    QString error;
};

// Takes one line of a worker's; prints it as asked.
void TakeLine(Child& w, const QByteArray& line, bool json) {
    // A line that is not a JSON object gives an empty object here: it counts for nothing and
    // prints nothing as text, but is still passed on with --progress=json.
    const QJsonObject event = QJsonDocument::fromJson(line).object();
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == u"unit") {
        // Interrupted units are counted as failed along with the failed ones, as anything other
        // than "passed" is.
        if (event.value(QStringLiteral("verdict")).toString() == u"passed") ++w.passed;
        else ++w.failed;
    } else if (kind == u"error") {
        w.error = event.value(QStringLiteral("text")).toString();
    }
    if (json) {
        // The worker's line is passed on byte for byte. The caller trimmed its line break, so one
        // is added back.
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fputc('\n', stdout);
    } else if (kind == u"error") {
        ErrorLine(QStringLiteral("%1: %2").arg(w.port, w.error));
    } else if (event.contains(QStringLiteral("text"))) {
        std::fputs((vcfg::TerminalText(event.value(QStringLiteral("text")).toString()) + QLatin1Char('\n'))
                       .toUtf8()
                       .constData(),
                   stdout);
    }
    std::fflush(stdout);
}

int RunWorkers(const QStringList& ports, const QStringList& workerArgs, bool json) {
    CatchInterrupts();
    // The signal handlers below hold plain pointers to the Child objects. Keeping each behind a
    // unique_ptr leaves its address unchanged when the vector grows.
    std::vector<std::unique_ptr<Child>> workers;
    QEventLoop loop;
    int running = 0;
    for (const QString& port : ports) {
        auto w = std::make_unique<Child>();
        w->port = port;
        w->process = std::make_unique<QProcess>();
        QProcess* p = w->process.get();
        Child* worker = w.get();
        p->setProgram(QCoreApplication::applicationFilePath());
        p->setArguments(QStringList{QStringLiteral("provision")} + workerArgs +
                        QStringList{QStringLiteral("--worker"), port});
        // A worker's standard error goes straight to this process's own, while its standard output
        // stays a pipe that carries the events alone.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Output arrives in arbitrary pieces. canReadLine is true only for a complete line, so
        // half an event stays in the buffer until the rest comes.
        QObject::connect(p, &QProcess::readyReadStandardOutput, [p, worker, json] {
            while (p->canReadLine()) TakeLine(*worker, p->readLine().trimmed(), json);
        });
        // Drains the remaining lines first: a worker that ends with kError has usually sent an
        // error event, and that text should win over the general one. The last worker to finish
        // ends the event loop.
        QObject::connect(p, &QProcess::finished, [&loop, &running, p, worker, json](int code, QProcess::ExitStatus st) {
            while (p->canReadLine()) TakeLine(*worker, p->readLine().trimmed(), json);
            if (worker->error.isEmpty() && (st != QProcess::NormalExit || code == kError))
                worker->error = QStringLiteral("its process ended unexpectedly (%1)")
                                    .arg(st == QProcess::NormalExit ? QStringLiteral("exit %1").arg(code)
                                                                    : QStringLiteral("crashed"));
            if (--running == 0) loop.quit();
        });
        workers.push_back(std::move(w));
    }
    for (auto& w : workers) {
        w->process->start();
        // A process that fails to start emits no finished signal. It is left out of running, as
        // the loop would otherwise wait for it forever.
        if (!w->process->waitForStarted()) {
            w->error = QStringLiteral("its process cannot be started: ") + w->process->errorString();
            continue;
        }
        ++running;
    }
    // An interrupt reaches each worker, also when it was sent to this
    // process alone (the configurator's Stop).
    QTimer forward;
    bool forwarded = false;
    QObject::connect(&forward, &QTimer::timeout, [&] {
        // Polled from a timer, because a signal handler itself may do very little. The flag makes
        // sure the workers are signalled once and not at every tick while they finish their
        // reports.
        if (forwarded || !Interrupted()) return;
        forwarded = true;
        // The state check is essential: processId() is 0 for a process that is not running, and
        // kill(0, SIGINT) would signal this whole process group.
        for (auto& w : workers)
            if (w->process->state() == QProcess::Running) ::kill(static_cast<pid_t>(w->process->processId()), SIGINT);
    });
    forward.start(kForwardEveryMs);
    // With no worker started, nothing would ever call quit, so the loop is entered only when at
    // least one is running.
    if (running > 0) loop.exec();

    int passed = 0, failed = 0;
    bool errors = false;
    QJsonArray perPort;
    for (const auto& w : workers) {
        passed += w->passed;
        failed += w->failed;
        if (!w->error.isEmpty()) {
            errors = true;
            if (!json) ErrorLine(QStringLiteral("%1: %2").arg(w->port, w->error));
        }
        perPort.append(
            QJsonObject{{"port", w->port},
                        {"passed", w->passed},
                        {"failed", w->failed},
                        {"error", w->error.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(w->error)}});
    }
    // An error outranks a failed unit, and no unit at all is not a success. Without errors, 3
    // passed and 1 failed gives 1, and 0 passed with 0 failed gives 1 as well; 3 passed with an
    // error on another port gives 2.
    const int exit = errors ? kError : (failed > 0 || passed == 0) ? kSomeFailed : kOk;
    if (json) {
        Emit({{"event", "summary"}, {"ports", perPort}, {"passed", passed}, {"failed", failed}, {"exit", exit}});
    } else {
        QString text;
        for (const auto& w : workers)
            text += QStringLiteral("%1: %2 passed, %3 failed\n").arg(w->port).arg(w->passed).arg(w->failed);
        const int units = passed + failed;
        // With 4 passed and none failed this reads "4 units passed"; with 3 passed and 1 failed,
        // "1 of 4 units failed".
        text += failed == 0
                    ? QStringLiteral("%1 unit%2 passed\n").arg(units).arg(units == 1 ? "" : "s")
                    : QStringLiteral("%1 of %2 unit%3 failed\n").arg(failed).arg(units).arg(units == 1 ? "" : "s");
        std::fputs(vcfg::TerminalText(text).toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
    return exit;
}

} // namespace

// Entry point for both roles. Both parse the same options and load the profile; --worker then
// leads to Worker, and everything after that belongs to the first process alone.
int Provision(const QStringList& args) {
    // Taken before anything slow such as loading records from a database, so that Worker can tell
    // whether its parent has gone in the meantime.
    const pid_t parent = ::getppid();
    QCommandLineParser p;
    // Lets long options be written with one dash too: -loop means --loop and not a row of single
    // letters.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption ports{QStringLiteral("ports"), QStringLiteral("The ports, separated by commas."),
                                   QStringLiteral("LIST")};
    const QCommandLineOption save{QStringLiteral("save"), QStringLiteral("Store each unit's settings in its memory.")};
    const QCommandLineOption loop{QStringLiteral("loop"), QStringLiteral("Unit after unit until interrupted.")};
    const QCommandLineOption report{QStringLiteral("report"), QStringLiteral("The reports' folder."),
                                    QStringLiteral("DIR")};
    const QCommandLineOption reason{QStringLiteral("reason"), QStringLiteral("Why, for the reports."),
                                    QStringLiteral("TEXT")};
    const QCommandLineOption progress{QStringLiteral("progress"), QStringLiteral("text or json."), QStringLiteral("F"),
                                      QStringLiteral("text")};
    const QCommandLineOption db{QStringLiteral("db"), QStringLiteral("The parameter library."), QStringLiteral("URL")};
    QCommandLineOption worker{QStringLiteral("worker"), QStringLiteral("One port's units (as started by provision)."),
                              QStringLiteral("PORT")};
    worker.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("This help.")};
    p.addOptions({ports, save, loop, report, reason, progress, db, worker, help});
    const auto usage = [](const QString& why) {
        ErrorLine(why + QStringLiteral("\n(vantorctl provision --help describes the command)"));
        return kError;
    };
    if (!p.parse(QStringList{QStringLiteral("provision")} + args)) return usage(p.errorText());
    if (p.isSet(help)) {
        std::fputs(kProvisionUsage, stdout);
        return kOk;
    }
    if (p.positionalArguments().size() != 1) return usage(QStringLiteral("provision takes one profile"));
    const QString format = p.value(progress);
    if (format != u"text" && format != u"json") return usage(QStringLiteral("--progress is text or json"));

    QString why;
    auto setup = LoadProfile(p.positionalArguments()[0], p.value(db), &why);
    if (!setup) {
        // A worker tells its failure as an event on standard output, so the first process can
        // record it as that port's error.
        if (p.isSet(worker)) EmitError(p.value(worker), why);
        else ErrorLine(why);
        return kError;
    }
    setup->save = p.isSet(save);
    setup->loop = p.isSet(loop);
    setup->reason = p.value(reason);
    setup->db = p.value(db);
    // Made absolute at once, so the workers and the paths in the events do not depend on the
    // current folder.
    setup->reportDir = p.isSet(report) ? QFileInfo(p.value(report)).absoluteFilePath() : DefaultReportDir();
    setup->operatorName = OperatorName();
    // Must come before the --ports check, since a worker is started without that option.
    if (p.isSet(worker)) return Worker(*setup, p.value(worker), parent);

    if (!p.isSet(ports)) return usage(QStringLiteral("provision needs --ports"));
    QStringList list;
    for (const QString& name : p.value(ports).split(QLatin1Char(','))) {
        const QString port = name.trimmed();
        if (port.isEmpty()) return usage(QStringLiteral("--ports: an empty port name"));
        if (list.contains(port)) return usage(QStringLiteral("--ports: %1 is given twice").arg(port));
        // Done for every port before any worker starts, so one mistyped name stops the command
        // before a device is touched.
        if (!ResolvePort(port, &why)) return usage(QStringLiteral("--ports: ") + why);
        list << port;
    }
    // Tried up front, because a unit whose report cannot be written counts as failed, and that
    // would otherwise show only after its settings were changed.
    if (!QDir().mkpath(setup->reportDir)) {
        ErrorLine(QStringLiteral("%1: the reports' folder cannot be made").arg(setup->reportDir));
        return kError;
    }
    // Checked here for the same reason: ProvisionUnit fails every unit whose changes cannot be
    // journaled.
    if (!JournalReady(false)) return kError;

    // The workers get what this process was given, with the folder made absolute.
    QStringList workerArgs{setup->profileArg, QStringLiteral("--report"), setup->reportDir};
    if (setup->save) workerArgs << QStringLiteral("--save");
    if (setup->loop) workerArgs << QStringLiteral("--loop");
    // Passed on only when given. --progress is not passed at all, since workers always write JSON
    // and this process alone chooses how it is shown.
    if (p.isSet(reason)) workerArgs << QStringLiteral("--reason") << setup->reason;
    if (p.isSet(db)) workerArgs << QStringLiteral("--db") << setup->db;
    return RunWorkers(list, workerArgs, format == u"json");
}

} // namespace vctl
