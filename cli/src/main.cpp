// vantorctl: a device's settings from a terminal or a script, through the
// same control, session, settings files and echo checks as VantorConfig.
// Results go to standard output; progress (on a terminal only) and errors to
// standard error.
#include "devicelink.h"
#include "provision.h"
#include "records.h"

#include "configcore/appinfo.h"
#include "configcore/startup.h"
#include "configports/doctor.h"
#include "configports/portlist.h"
#include "configports/probe.h"

#include "configcore/journal.h"
#include "configcore/journalquery.h"
#include "configcore/livevalues.h"
#include "configcore/parserctl.h"
#include "configcore/savefile.h"
#include "configcore/settingsedit.h"
#include "configcore/settingstransfer.h"
#include "configcore/snapshots.h"
#include "configcore/terminaltext.h"
#include "configdb/library.h"
#include "configdb/teamjournal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include "trace.h"

#include <csignal>
#include <cstdio>
#include <iostream>

#include "host/version.h"

#include <signal.h>
#include <unistd.h>

namespace vctl {

namespace {

// The numbers are the exit statuses that kUsage and the command texts promise to scripts, so a
// change here must be made there too. The doctor's own status, kPortUnusable, shares the value 1
// with kDifferent.
enum Exit {
    kOk = 0,
    kDifferent = 1,
    // Also what Usage returns for bad arguments, and what ConfirmAndWrite returns when the
    // question is answered with no.
    kError = 2,
    // WriteChanges returns this only when the link held and every setting sent was seen back; an
    // unconfirmed setting makes the result kError, even if another one was refused.
    kRefused = 3,
};

// doctor: the port cannot be used, and why was said.
constexpr int kPortUnusable = 1;
// How long the doctor waits for the device to answer its ping.
constexpr int kDoctorPingMs = 3000;

// Main prints this on standard output with status 0 for --help, -h and help. An empty command line
// goes to Usage instead and ends with 2. The exit status table must agree with enum Exit and
// kPortUnusable.
const char kUsage[] = "usage: vantorctl COMMAND [OPTIONS]\n"
                      "\n"
                      "Reads, compares and writes the settings of a Vantor device.\n"
                      "\n"
                      "Commands:\n"
                      "  read     read all sixteen outputs and write them as a settings file\n"
                      "  diff     show what a settings file would change on the device, or how two differ\n"
                      "  edit     change settings in a settings file, without a device\n"
                      "  write    write what a settings file changes, and check every echo\n"
                      "  save     store the device's current settings in its memory\n"
                      "  restore  go back to the settings stored in the device's memory\n"
                      "  records  the parameter library: list, show, assign a record to an output, copy\n"
                      "  monitor  print every line on the wire until interrupted\n"
                      "  ports    list the serial ports: node, stable name, adapter, access, holder\n"
                      "  doctor   say why a port cannot be used and what to do\n"
                      "  live     print or record the outputs' live values as CSV rows\n"
                      "  undo     put back what the last write session changed\n"
                      "  journal  print the change journal: who wrote what, when and why\n"
                      "  provision  write one profile onto unit after unit on several ports, with reports\n"
                      "\n"
                      "vantorctl COMMAND --help describes a command; vantorctl --version prints the version.\n"
                      "\n"
                      "Ports: COM1 to COM4, resolved as the device link control resolves them\n"
                      "(VANTOR_COMn, then [Serial Ports] in QZ5Parser.ini, then /dev/ttyS<n-1>),\n"
                      "a device path such as /dev/ttyUSB0, or a network port: rfc2217://HOST:PORT\n"
                      "(telnet with the line set by the client) or tcp://HOST:PORT (raw bytes),\n"
                      "IPv6 in brackets. Without --port, the port stored by VantorConfig.\n"
                      "While the device is asked to answer, a terminal on standard error sees\n"
                      "the seconds counting; a port that cannot be opened or a device that does\n"
                      "not answer ends with the vantorctl doctor command to run, and a port in\n"
                      "use names the program holding it.\n"
                      "\n"
                      "Every setting written to a device is recorded in the change journal,\n"
                      "$XDG_STATE_HOME/vantor/journal.log (~/.local/state/vantor/journal.log);\n"
                      "write and records assign send nothing when it cannot be written, unless\n"
                      "given --no-journal. Each line names the write session, the user and the\n"
                      "reason (--reason TEXT); before a session's first put the device's\n"
                      "settings are saved in $XDG_STATE_HOME/vantor/snapshots/.\n"
                      "\n"
                      "Exit status:\n"
                      "  0  success; for diff: no difference; for monitor, live: interrupted\n"
                      "  1  diff: the device differs from the file, or the two files differ;\n"
                      "     doctor: the port cannot be\n"
                      "     used (the reason is printed)\n"
                      "  2  an error: bad arguments, an unreadable or damaged file, a port that\n"
                      "     cannot be opened or is in use, a device that does not answer (or\n"
                      "     stops answering), a read that stays incomplete, a link lost during a\n"
                      "     write (settings sent but not seen back are unconfirmed, not refused)\n"
                      "  3  write, records assign: the device echoed a setting other than it was\n"
                      "     sent (it refused or changed it)\n";

// synopsis and text are what a command's --help prints; name also appears in Parse's complaint
// about the number of files and in the line WholeDevice prints when it is done.
struct Command {
    const char* name;
    const char* synopsis;
    const char* text;
};

// The commands pick their entry by its position: Read takes 0, Diff 1, Write 2, and so on up to
// Journal with 11. The order is not that of kUsage (edit is 8 here), so a new entry belongs at the
// end, or every index after it must move along.
const Command kCommands[] = {
    {"read", "vantorctl read [--port P] [-o FILE] [--format text|json]",
     "Connects, reads all sixteen outputs and writes them as a settings file\n"
     "(standard output unless -o is given). The read is whole when every\n"
     "setting of every output arrived; what is missing is asked for twice more,\n"
     "then the read fails (the read is incomplete: Output 5 OutputScale did not\n"
     "arrive), and no file is written or changed. Exit 0, or 2 on any failure.\n"},
    {"diff",
     "vantorctl diff FILE [--port P] [--outputs LIST] [--format text|patch]\n"
     "       vantorctl diff FILE1 FILE2 [--outputs LIST]",
     "Reads the device and prints, output by output, each setting the file\n"
     "would change: Output 3 OutputScale: \"19607.8\" -> \"0.25\".\n"
     "--format patch prints the differences as a settings file instead, the\n"
     "file's value of each setting that differs, which write takes back:\n"
     "vantorctl diff wanted.txt --format patch > changes.txt.\n"
     "An equal device ends with no differences on standard error.\n"
     "Given two files, compares them without a device: each setting of an output\n"
     "they hold with different values, or that only one of them names:\n"
     "Output 3 OutputOffset: 0 -> 25, Output 4 Name: \"RPM\" -> (not in the file).\n"
     "Exit 0 when equal, 1 when different, 2 on error.\n"},
    {"write",
     "vantorctl write FILE [--port P] [--outputs LIST] [--dry-run] [--yes] [--save] [--no-journal] [--reason TEXT]",
     "Reads the device, shows the difference, asks for confirmation when\n"
     "standard input is a terminal (or takes --yes), then sends only the\n"
     "settings that differ, in the order a whole-record write uses, and checks\n"
     "each echo. Each setting the device refused or changed is reported:\n"
     "Output 3 OutputOffset: sent 25, device kept 0.\n"
     "Nothing is sent after an error in the file. --dry-run shows the\n"
     "difference and sends nothing. When the link ends on the way (an\n"
     "unplugged adapter, a hung device, a write that timed out) nothing more\n"
     "is sent and the summary says how far it got:\n"
     "the link was lost after 48 of 63 settings were sent: 11 confirmed, 37\n"
     "unconfirmed (not seen back).\n"
     "Each setting sent goes to the change journal; when the journal cannot\n"
     "be written nothing is sent (exit 2) unless --no-journal is given, and\n"
     "when it fails on the way the sending stops and the settings that went\n"
     "out unrecorded are named. --reason is journaled with each setting, and\n"
     "before the first one the device's settings are saved as a snapshot\n"
     "(vantorctl undo puts them back).\n"
     "What is written is in the device's working settings only until it is\n"
     "saved; the last line says how many: 2 setting(s) are in the device's\n"
     "working settings only; \"vantorctl save\" stores them. --save stores\n"
     "them in the device's memory once every setting was kept as sent.\n"
     "Nothing to change ends with no differences; nothing written, and\n"
     "--dry-run with dry run: 3 settings would be written.\n"
     "Exit 0 when every setting was kept as sent, 3 when the device refused\n"
     "any, 2 on error or a lost link.\n"},
    {"save", "vantorctl save [--port P]", "Tells the device to store its current settings in its memory.\n"},
    {"restore", "vantorctl restore [--port P] [--reason TEXT]",
     "Tells the device to go back to the settings stored in its memory, after\n"
     "saving its current settings as a snapshot.\n"},
    {"monitor", "vantorctl monitor [--port P] [--decode] [--no-pings]",
     "Connects as the configurator does, keeps the link alive and prints one\n"
     "line per line on the wire until interrupted (Ctrl+C): the seconds since\n"
     "the port opened, the direction and the line with control characters\n"
     "shown, such as\n"
     "  12.345 \u2192 QZ5 3,6,0.25\\r\\n\n"
     "--decode adds what each line means under it (Output 3 OutputScale = 0.25);\n"
     "--no-pings leaves out the keep-alive pings and their answers.\n"
     "Exit 0 when interrupted, 2 when the port cannot be opened or the device\n"
     "stops answering.\n"},
    {"ports", "vantorctl ports [--json]",
     "Lists every serial port of this machine and every port COM1 to COM4\n"
     "lead to: device node, stable name under /dev/serial/by-id, description,\n"
     "maker, serial number, USB vendor:product id, whether you may open it,\n"
     "which program holds it, and the COM names that lead to it. --json prints\n"
     "an array of objects instead. Exit 0, or 2 on a usage error.\n"},
    {"doctor", "vantorctl doctor [PORT]",
     "Checks a port (COM1 to COM4 or a device path; without PORT the port\n"
     "stored by VantorConfig) step by step and stops at the first problem,\n"
     "saying what to do: 1 the node the name resolves to and from where,\n"
     "2 the node exists (else the ports that do), 3 it is a terminal device,\n"
     "4 you may open it (else its owner, group and mode and the fix),\n"
     "5 no other program holds it (else which one), 6 a device answers the\n"
     "ping within three seconds, 7 its firmware revision.\n"
     "A network port (rfc2217://HOST:PORT, tcp://HOST:PORT, or a COM name that\n"
     "leads to one) is checked as: 1 the address, 2 the name resolves, 3 the\n"
     "TCP connection (refused, no route, time-out, in use), 4 the telnet\n"
     "COM-PORT option, 5 the line settings (a refusal is noted, not fatal),\n"
     "6 the ping, 7 the firmware revision.\n"
     "Exit 0 when all seven pass, 1 when the port cannot be used, 2 on a\n"
     "usage error.\n"},
    {"edit", "vantorctl edit FILE --set \"Output N Setting=value\" [--set ...] [-o OUT]",
     "Changes settings in a settings file without a device. Each --set names an\n"
     "output, a setting and its value as the file writes it (texts in double\n"
     "quotes): --set \"Output 3 OutputOffset=25\" --set 'Output 3 Name=\"RPM\"'.\n"
     "A value is taken only when the file would then still be read: the same\n"
     "checks and refusals as the reader's (a text longer than the link carries,\n"
     "a number out of range, an unknown setting). The file is written whole,\n"
     "in its own form (text or JSON), to OUT when given, else over FILE; its\n"
     "comment lines are not kept. After any error nothing is written.\n"
     "Exit 0, or 2 on error.\n"},
    {"live", "vantorctl live [--port P] [--outputs LIST] [--csv FILE] [--duration S]",
     "Connects, reads the outputs' names and display scaling, turns Hush off and\n"
     "prints one CSV row per live value the device reports, after the header\n"
     "  time_s,output,name,value_uV,display_value\n"
     "time_s counts from the first row's start; display_value is the value times\n"
     "Display Scale plus Display Offset (empty when the scale is no number).\n"
     "--outputs keeps only those outputs (1,3,5-8); --csv appends the rows to\n"
     "FILE instead (the header only when FILE is new or empty, flushed at least\n"
     "once a second); --duration ends after S seconds, otherwise Ctrl+C ends it.\n"
     "Exit 0 when the time is up or interrupted, 2 when the port cannot be\n"
     "opened, the device stops answering or FILE cannot be written.\n"},
    {"undo", "vantorctl undo [--port P] [--session ID] [--dry-run] [--yes] [--force] [--reason TEXT] [--no-journal]",
     "Puts back what the last write session on the port (or session ID)\n"
     "changed: each setting it changed gets the value of the session's\n"
     "snapshot (else the value the journal recorded before it). Reads the\n"
     "device, shows the difference, asks as write does, then writes it as\n"
     "write does: journaled (reason \"undo of session ID\" unless --reason is\n"
     "given), after a snapshot of its own, so an undo can be undone.\n"
     "A setting a later session changed again is named and left as it is,\n"
     "unless --force. Settings the device already holds as before are not sent.\n"
     "Exit codes as for write; 2 when the journal holds no such session.\n"},
    {"journal",
     "vantorctl journal [--port P] [--output N] [--since DATE] [--session ID] [--user NAME] [--json] [--db URL]",
     "Prints the change journal as a table: time, port, output, setting, the\n"
     "value before, sent and kept, the session, the user and the reason; only\n"
     "the entries of port P (as journaled: COM1 or the path), output N, from\n"
     "DATE (2027-01-01, UTC) on, of session ID or of user NAME when given.\n"
     "--json prints an array of objects instead. --db URL reads the team's\n"
     "journal in that PostgreSQL library instead: what everyone wrote.\n"
     "When the parameter library is a PostgreSQL database (VANTOR_DB or\n"
     "[Database] URL=), every entry and snapshot is also stored there (tables\n"
     "\"Change Journal\" and \"Snapshots\"); while the server cannot be reached\n"
     "they wait in $XDG_STATE_HOME/vantor/team-outbox/ and go with the next\n"
     "write, undo or journal --db, once each.\n"
     "Exit 0, or 2 when the journal cannot be read or on a usage error.\n"},
};

// Returns kError so that a caller can tell the user and end in one statement, return Usage(...).
// The text goes to standard error, which keeps standard output to results alone.
int Usage(const QString& why) {
    ErrorLine(why + QStringLiteral("\n(vantorctl --help lists the commands)"));
    return kError;
}

// Standard output; no control character but the line end reaches a terminal.
void Out(const QString& text) { std::fputs(vcfg::TerminalText(text).toUtf8().constData(), stdout); }

// The options every device command takes, --help included.
struct Options {
    // The parser knows only the options Parse adds to it: port, help and those the command lists
    // as extra. Ask it only about those; Qt warns about an option it was not given and reports it
    // as not set.
    QCommandLineParser parser;
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("COM1..COM4, a device path or a network port."),
                            QStringLiteral("P")};
    // With single-dash words read as long options, -o FILE and -o=FILE work, but -oFILE would be
    // looked up as an option named oFILE.
    QCommandLineOption output{QStringList{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("Write the file here."), QStringLiteral("FILE")};
    // The default makes value() return text when the option is absent, so only isSet can tell
    // whether it was given; DiffFiles relies on that. Each command checks the value itself: Read
    // takes text or json, Diff takes text or patch.
    QCommandLineOption format{QStringLiteral("format"), QStringLiteral("text or json."), QStringLiteral("F"),
                              QStringLiteral("text")};
    // Read through OutputsOf, where an absent option becomes an empty set that stands for all
    // outputs.
    QCommandLineOption outputs{QStringLiteral("outputs"), QStringLiteral("Only these outputs (1,3,5-8)."),
                               QStringLiteral("LIST")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"), QStringLiteral("Show the difference, send nothing.")};
    QCommandLineOption yes{QStringLiteral("yes"), QStringLiteral("Write without asking.")};
    QCommandLineOption save{QStringLiteral("save"), QStringLiteral("Store what was written in the device's memory.")};
    // Added by write and undo, the two commands that reach ConfirmAndWrite, which hands it to
    // JournalReady.
    QCommandLineOption noJournal{QStringLiteral("no-journal"),
                                 QStringLiteral("Write without recording the change journal.")};
    QCommandLineOption reason{QStringLiteral("reason"), QStringLiteral("Why, for the change journal."),
                              QStringLiteral("TEXT")};
    QCommandLineOption session{QStringLiteral("session"), QStringLiteral("The write session."), QStringLiteral("ID")};
    QCommandLineOption force{QStringLiteral("force"), QStringLiteral("Also settings changed again later.")};
    QCommandLineOption decode{QStringLiteral("decode"), QStringLiteral("Say what each line means.")};
    QCommandLineOption noPings{QStringLiteral("no-pings"), QStringLiteral("Leave out pings and their answers.")};
    QCommandLineOption csv{QStringLiteral("csv"), QStringLiteral("Append the rows to this file."),
                           QStringLiteral("FILE")};
    QCommandLineOption duration{QStringLiteral("duration"), QStringLiteral("End after this many seconds."),
                                QStringLiteral("S")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This help.")};
};

// Parses a command's arguments; nullopt with the exit code when it ends here
// (--help, or a usage error).
std::optional<int> Parse(Options& o, const Command& c, const QStringList& args, int files,
                         std::initializer_list<QCommandLineOption*> extra, int maxFiles = -1) {
    // Makes -port COM2 the same as --port COM2. OptionValue looks at the raw arguments and accepts
    // both spellings for the same reason.
    o.parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Added for every command that comes through here. Those that use no port (edit, ports, a diff
    // of two files) refuse it afterwards with a sentence of their own rather than as an unknown
    // option.
    o.parser.addOption(o.port);
    o.parser.addOption(o.help);
    for (QCommandLineOption* x : extra) o.parser.addOption(*x);
    // Qt takes the first argument for the program's name and skips it. That is why RunCommand puts
    // the command's name in front; without it the first real argument would be lost.
    if (!o.parser.parse(args)) return Usage(o.parser.errorText());
    // Asked before the files are counted, so that diff --help works without naming a file.
    if (o.parser.isSet(o.help)) {
        Out(QStringLiteral("usage: %1\n\n%2").arg(QString::fromUtf8(c.synopsis), QString::fromUtf8(c.text)));
        return kOk;
    }
    // Without maxFiles the count must be exactly files. Diff passes 1 and 2, so one or two files
    // pass while none or three end in the usage error.
    if (maxFiles < files) maxFiles = files;
    const auto given = o.parser.positionalArguments().size();
    if (given < files || given > maxFiles)
        return Usage(QStringLiteral("%1 takes %2")
                         .arg(QLatin1String(c.name), maxFiles > files ? QStringLiteral("one or two settings files")
                                                     : files          ? QStringLiteral("one settings file")
                                                                      : QStringLiteral("no file argument")));
    // Empty means go on with the command. Callers test whether there is a value, not what it is,
    // because kOk is 0 and --help must still end the command.
    return std::nullopt;
}

// A progress bar of outputs read, on standard error when it is a terminal.
std::function<void(int)> ProgressBar() {
    // An empty function tells WaitForRead to report no progress, so a script's standard error
    // stays free of the bar.
    if (!::isatty(STDERR_FILENO)) return {};
    // Each call draws over the line before it. With 3 of 16 outputs read it shows three # signs,
    // thirteen dots and 3/16.
    return [](int outputs) {
        // outputs must stay between 0 and n, since the rest of the bar is n - outputs characters
        // long. WaitForRead passes the number of outputs reported, or n once the read is complete.
        const int n = vcfg::kOutputCount;
        std::fprintf(stderr, "\rreading outputs [%s%s] %2d/%d", QByteArray(outputs, '#').constData(),
                     QByteArray(n - outputs, '.').constData(), outputs, n);
        // The line is left only when the bar is full, so that the next message starts on a line of
        // its own. WaitForRead calls again only when the count changes, which keeps an unchanged
        // full bar from adding more line ends.
        if (outputs == n) std::fputc('\n', stderr);
        std::fflush(stderr);
    };
}

// Without --port the value is empty, and ResolvePort then falls back to the stored port. The
// reason for a failure is printed here, so callers only return kError.
std::optional<Port> PortOf(const Options& o) {
    QString why;
    auto p = ResolvePort(o.parser.value(o.port), &why);
    if (!p) ErrorLine(why);
    return p;
}

// Connects and reads the whole device.
std::optional<vcfg::settings::DeviceSettings> ReadDevice(DeviceLink& link, const Port& port) {
    // Connect and WaitForRead each print their own reason, so an empty result means the user has
    // been told. The bar is drawn only once the device has answered.
    if (!link.Connect(port) || !link.WaitForRead(ProgressBar())) return std::nullopt;
    // The link belongs to the caller and stays open, which lets Write and Undo send over the same
    // connection that was just read.
    return vcfg::settings::FromControl(link.session().device(), link.firmware());
}

// An empty result means that the error was printed already; callers add nothing and end with
// kError.
std::optional<vcfg::settings::DeviceSettings> LoadSettings(const QString& path) {
    const vcfg::settings::ParseResult r = vcfg::settings::LoadFile(path);
    if (!r.ok()) {
        ErrorLine(r.error->toString());
        return std::nullopt;
    }
    return r.settings;
}

int Read(const QStringList& args) {
    Options o;
    // The pattern of the commands here: a value from Parse ends the command with that status, also
    // when it is 0 after --help.
    if (auto end = Parse(o, kCommands[0], args, 0, {&o.output, &o.format})) return *end;
    const QString format = o.parser.value(o.format);
    // Checked before the port is looked up, so a mistyped format costs no connection and no read.
    if (format != u"text" && format != u"json") return Usage(QStringLiteral("--format is text or json"));
    const auto port = PortOf(o);
    if (!port) return kError;
    DeviceLink link;
    const auto device = ReadDevice(link, *port);
    if (!device) return kError;
    // The text form is given the program's version, the time in UTC and the port as shown to the
    // user; WriteJson gets the settings alone.
    const QByteArray bytes =
        format == u"json" ? vcfg::settings::WriteJson(*device)
                          : vcfg::settings::WriteText(
                                *device, {QStringLiteral("vantorctl %1").arg(QString::fromLatin1(host::Version())),
                                          QDateTime::currentDateTimeUtc(), port->shown});
    // The bytes go out without Out, which escapes control characters for a terminal and could
    // change a value in the file. A flush that fails turns the result into kError.
    if (!o.parser.isSet(o.output)) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        return std::fflush(stdout) == 0 ? kOk : kError;
    }
    QString why;
    // Reached only after a whole read, so a device that falls silent halfway leaves an existing
    // file as it was.
    if (!vcfg::WriteFileWhole(o.parser.value(o.output), bytes, &why)) {
        ErrorLine(QStringLiteral("%1: %2").arg(o.parser.value(o.output), why));
        return kError;
    }
    // Success is told on standard error too; standard output is kept for the settings themselves.
    // The port and the file name are filled in by one arg call, so a percent sign with a digit in
    // the first is not taken for a place to put the second.
    ErrorLine(QStringLiteral("%1 outputs read from %2 to %3")
                  .arg(vcfg::kOutputCount)
                  .arg(port->shown, o.parser.value(o.output)));
    return kOk;
}

// Three results: empty optional after an error that was printed, an empty set when --outputs was
// not given (no filter), or the outputs listed, such as 1, 3, 5, 6, 7 and 8 for 1,3,5-8. Users of
// the set must therefore test empty() before contains().
std::optional<std::set<int>> OutputsOf(const Options& o) {
    if (!o.parser.isSet(o.outputs)) return std::set<int>{};
    QString why;
    auto list = vcfg::settings::ParseOutputList(o.parser.value(o.outputs), &why);
    if (!list) ErrorLine(QStringLiteral("--outputs: ") + why);
    return list;
}

// The file's difference against the device, printed; the link stays
// connected for a write. nullopt after an error (already told).
// With patch, the differences are printed as a settings file.
std::optional<std::vector<vcfg::settings::Change>> Compare(const Options& o, DeviceLink& link,
                                                           std::optional<Port>* port, bool patch = false) {
    // The list and the file are both read before either is tested, so one run tells about errors
    // in both. This also comes before the port is opened: a damaged file ends the command without
    // touching the device.
    const auto outputs = OutputsOf(o);
    const auto file = LoadSettings(o.parser.positionalArguments()[0]);
    if (!outputs || !file) return std::nullopt;
    *port = PortOf(o);
    // The port is handed back through the pointer because Write needs it afterwards for its
    // question.
    if (!*port) return std::nullopt;
    const auto device = ReadDevice(link, **port);
    if (!device) return std::nullopt;
    // The device comes first and the file second: a change leads from the device's value to the
    // file's, the direction Write then sends.
    auto changes = vcfg::settings::Diff(*device, *file, *outputs);
    // Lines for a reader pass through Out; the patch below is a settings file meant to be read
    // back by write.
    if (!patch) {
        for (const auto& c : changes) Out(vcfg::settings::Describe(c) + QLatin1Char('\n'));
    } else {
        // The file's bytes as they are: a terminal's rewording would change values.
        const QByteArray bytes =
            vcfg::settings::WriteText(vcfg::settings::PatchOf(changes),
                                      {QStringLiteral("vantorctl %1 diff").arg(QString::fromLatin1(host::Version())),
                                       QDateTime::currentDateTimeUtc(), (*port)->shown});
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    }
    // Standard output may be buffered when it is not a terminal. Flushing here puts the
    // differences out before the question or the closing line that follows on standard error.
    std::fflush(stdout);
    // An empty list means that device and file agree, which is not the same as the empty optional
    // of an error; Diff turns the first into 0 and the second into 2.
    return changes;
}

// Two files compared, without a device.
int DiffFiles(const Options& o) {
    // Refused rather than ignored, since --port would suggest that a device takes part in the
    // comparison.
    if (o.parser.isSet(o.port)) return Usage(QStringLiteral("diff of two files takes no --port"));
    // isSet and not value, because value returns the default text even when the user gave no
    // format.
    if (o.parser.isSet(o.format)) return Usage(QStringLiteral("diff of two files takes no --format"));
    const auto outputs = OutputsOf(o);
    const QStringList files = o.parser.positionalArguments();
    // Both files are loaded before the test below, so errors in the two are told in one run.
    const auto first = LoadSettings(files[0]);
    const auto second = LoadSettings(files[1]);
    if (!outputs || !first || !second) return kError;
    bool different = false;
    for (const auto& d : vcfg::settings::CompareFiles(*first, *second)) {
        // CompareFiles is given no output list, so the filter is applied here, before different is
        // set. Two files that differ only in output 4 count as equal with --outputs 3, and the
        // exit status is 0.
        if (!outputs->empty() && !outputs->contains(d.output)) continue;
        different = true;
        Out(vcfg::settings::Describe(d) + QLatin1Char('\n'));
    }
    std::fflush(stdout);
    if (different) return kDifferent;
    ErrorLine(QStringLiteral("no differences"));
    return kOk;
}

int Diff(const QStringList& args) {
    Options o;
    // One or two files: with one the device is the other side, with two no device is involved.
    if (auto end = Parse(o, kCommands[1], args, 1, {&o.outputs, &o.format}, 2)) return *end;
    // Decided before the format is checked and before a DeviceLink is made, so comparing files
    // needs neither a port nor the link control.
    if (o.parser.positionalArguments().size() == 2) return DiffFiles(o);
    const QString format = o.parser.value(o.format);
    if (format != u"text" && format != u"patch") return Usage(QStringLiteral("--format is text or patch"));
    DeviceLink link;
    std::optional<Port> port;
    // The format changes only how the differences are printed; the exit status comes from the same
    // list either way.
    const auto changes = Compare(o, link, &port, format == u"patch");
    if (!changes) return kError;
    if (!changes->empty()) return kDifferent;
    ErrorLine(QStringLiteral("no differences"));
    return kOk;
}

// The question goes to standard error so that it is still seen when standard output is redirected.
// Only y or yes, in either case and with blanks around it, agrees; an empty line or the end of
// input means no.
bool Confirm(const QString& question) {
    std::fprintf(stderr, "%s [y/N] ", qPrintable(question));
    std::fflush(stderr);
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    return answer == u"y" || answer == u"yes";
}

// Whether the write may ask: false after the usage error, when it would
// have to and standard input is no terminal.
bool MayAsk(const Options& o, bool* ask) {
    *ask = !o.parser.isSet(o.dryRun) && !o.parser.isSet(o.yes);
    // With --dry-run or --yes nothing is asked, so any standard input will do. Write and Undo call
    // this before they connect: a script that forgot --yes ends at once instead of after a full
    // read.
    return !*ask || ::isatty(STDIN_FILENO);
}
constexpr char kNoTerminal[] = "standard input is not a terminal: give --yes to write without asking";

// The journal checked, the question asked when `ask`, then the write, and
// with save the store in the device's memory.
int ConfirmAndWrite(const Options& o, DeviceLink& link, const Port& port,
                    const std::vector<vcfg::settings::Change>& changes, bool ask, bool save) {
    // The journal comes before the question, so nobody is asked to agree to a write that would
    // then not be sent.
    if (!JournalReady(o.parser.isSet(o.noJournal))) return kError;
    // Only an explicit yes gets past this point when ask is set; otherwise no setting has been
    // sent and the status is 2.
    if (ask && !Confirm(QStringLiteral("Write %1 setting(s) to %2?").arg(changes.size()).arg(port.shown))) {
        std::fprintf(stderr, "vantorctl: nothing written\n");
        return kError;
    }
    // WriteChanges runs first and its status goes into StoreOrTell, which stores in the device's
    // memory only when that status is kOk.
    return StoreOrTell(link, WriteChanges(link, changes), save);
}

// Everything that can be refused without a device is checked first. Then Compare reads the device
// and prints the differences, and the same list, over the same link, goes to ConfirmAndWrite.
int Write(const QStringList& args) {
    Options o;
    if (auto end = Parse(o, kCommands[2], args, 1, {&o.outputs, &o.dryRun, &o.yes, &o.save, &o.noJournal, &o.reason}))
        return *end;
    const bool dryRun = o.parser.isSet(o.dryRun);
    // The two contradict each other: a dry run leaves nothing written that could be stored.
    if (dryRun && o.parser.isSet(o.save)) return Usage(QStringLiteral("--dry-run writes nothing to --save"));
    bool ask = false;
    if (!MayAsk(o, &ask)) return Usage(QLatin1String(kNoTerminal));
    // Set before the link exists, so it is in place when the first setting is journaled. Without
    // --reason it is empty.
    vcfg::journal::SetReason(o.parser.value(o.reason));
    DeviceLink link;
    std::optional<Port> port;
    const auto found = Compare(o, link, &port);
    if (!found) return kError;
    const std::vector<vcfg::settings::Change>& changes = *found;
    // Tested before the empty list, so an equal device still gets the dry run line, with 0
    // settings. The status is 0 even when there are differences, unlike that of diff.
    if (dryRun) {
        ErrorLine(QStringLiteral("dry run: %1 would be written").arg(SettingsCount(static_cast<int>(changes.size()))));
        return kOk;
    }
    if (changes.empty()) {
        ErrorLine(QStringLiteral("no differences; nothing written"));
        return kOk;
    }
    return ConfirmAndWrite(o, link, *port, changes, ask, o.parser.isSet(o.save));
}

// Works wholly in memory: the file is read and parsed, each assignment is applied, and only then
// is the result written. An error on the way leaves the files on disk as they were.
int Edit(const QStringList& args) {
    Options o;
    // May be given several times; values() returns all of them in the order of the command line.
    QCommandLineOption set{QStringLiteral("set"), QStringLiteral("Output N Setting=value."),
                           QStringLiteral("ASSIGNMENT")};
    if (auto end = Parse(o, kCommands[8], args, 1, {&set, &o.output})) return *end;
    if (o.parser.isSet(o.port)) return Usage(QStringLiteral("edit takes no --port"));
    const QStringList assignments = o.parser.values(set);
    if (assignments.isEmpty()) return Usage(QStringLiteral("edit needs at least one --set"));
    const QString path = o.parser.positionalArguments()[0];
    QByteArray bytes;
    QString why;
    // Read as bytes and parsed separately, not through LoadSettings, because the bytes are needed
    // again below to tell which form the file has.
    if (!vcfg::ReadFileWhole(path, &bytes, &why)) {
        ErrorLine(QStringLiteral("%1: %2").arg(path, why));
        return kError;
    }
    vcfg::settings::ParseResult file = vcfg::settings::Parse(bytes, path);
    if (!file.ok()) {
        ErrorLine(file.error->toString());
        return kError;
    }
    // Each assignment is applied to the settings the ones before it left. The first one refused
    // ends the command, and those already applied are dropped with the settings in memory.
    for (const QString& a : assignments) {
        if (const auto bad = vcfg::settings::ApplyAssignment(file.settings, a)) {
            ErrorLine(QStringLiteral("%1: %2; nothing written").arg(path, *bad));
            return kError;
        }
    }
    // The first character that is not white space decides: an opening brace means JSON, anything
    // else the text form. The output is written in the same form, whatever the name given to -o.
    const bool json = bytes.trimmed().startsWith('{');
    // The port is left empty in the text form's heading, since no device took part.
    const QByteArray out =
        json ? vcfg::settings::WriteJson(file.settings)
             : vcfg::settings::WriteText(file.settings,
                                         {QStringLiteral("vantorctl %1 edit").arg(QString::fromLatin1(host::Version())),
                                          QDateTime::currentDateTimeUtc(), QString()});
    const QString target = o.parser.isSet(o.output) ? o.parser.value(o.output) : path;
    if (!vcfg::WriteFileWhole(target, out, &why)) {
        ErrorLine(QStringLiteral("%1: %2").arg(target, why));
        return kError;
    }
    // Counts the --set options, not the settings: naming one setting twice is told as 2 settings.
    ErrorLine(QStringLiteral("%1 set in %2").arg(SettingsCount(static_cast<int>(assignments.size())), target));
    return kOk;
}

// Looks up a write session in the journal, reads the device and lets PlanUndo work out which
// settings to put back. From there it goes the way of Write, through ConfirmAndWrite, so the undo
// is journaled like any other write.
int Undo(const QStringList& args) {
    Options o;
    if (auto end = Parse(o, kCommands[10], args, 0, {&o.session, &o.dryRun, &o.yes, &o.force, &o.reason, &o.noJournal}))
        return *end;
    bool ask = false;
    if (!MayAsk(o, &ask)) return Usage(QLatin1String(kNoTerminal));
    const QString journalPath = vcfg::journal::Path();
    QString why;
    // The null pointer means that the number of damaged lines is not asked for; the journal
    // command is the one that tells it.
    const auto entries = vcfg::journal::ReadJournal(journalPath, nullptr, &why);
    if (!entries) {
        ErrorLine(QStringLiteral("%1: %2").arg(journalPath, why));
        return kError;
    }
    const auto port = PortOf(o);
    if (!port) return kError;
    // Without --session the last one on this port is taken. port->journal is the name Connect
    // gives to the journal, COM1 or the path, so the port should be named here as it was for the
    // write.
    const QString session =
        o.parser.isSet(o.session) ? o.parser.value(o.session) : vcfg::journal::LastSession(*entries, port->journal);
    // Settled before the device is opened: with no session to undo there is no reason to connect.
    if (session.isEmpty()) {
        ErrorLine(QStringLiteral("the change journal holds no write session on %1").arg(port->journal));
        return kError;
    }
    DeviceLink link;
    // The plan needs the device's present values, since settings that are already as they were
    // before the session are not sent again.
    const auto device = ReadDevice(link, *port);
    if (!device) return kError;
    // The snapshot holds what the session found; without it (pruned) the
    // journal's values before each put stand in.
    const vcfg::journal::UndoPlan plan = vcfg::journal::PlanUndo(
        *entries, port->journal, session, *device,
        vcfg::snapshots::LoadSession(vcfg::snapshots::FolderBeside(journalPath), session), o.parser.isSet(o.force));
    if (!plan.error.isEmpty()) {
        ErrorLine(plan.error);
        return kError;
    }
    // The same list is printed with or without --force; only the wording says whether these
    // settings are put back or left alone.
    for (const QString& s : plan.changedLater)
        ErrorLine((o.parser.isSet(o.force) ? QStringLiteral("put back although changed again later: ")
                                           : QStringLiteral("skipped, changed again later: ")) +
                  s);
    for (const auto& c : plan.changes) Out(vcfg::settings::Describe(c) + QLatin1Char('\n'));
    std::fflush(stdout);
    // Comes before the dry run, so an undo without effect gives the same line and status 0 in both
    // cases.
    if (plan.changes.empty()) {
        ErrorLine(QStringLiteral("session %1: nothing to put back").arg(plan.session));
        return kOk;
    }
    if (o.parser.isSet(o.dryRun)) {
        ErrorLine(
            QStringLiteral("dry run: %1 would be written").arg(SettingsCount(static_cast<int>(plan.changes.size()))));
        return kOk;
    }
    // Set only here because the default text names the session, which is known once the plan is
    // made. It must stay ahead of ConfirmAndWrite, where the settings are sent.
    vcfg::journal::SetReason(o.parser.isSet(o.reason) ? o.parser.value(o.reason)
                                                      : QStringLiteral("undo of session %1").arg(plan.session));
    // Undo has no --save, so what it puts back is in the device's working settings only, and
    // StoreOrTell points that out.
    return ConfirmAndWrite(o, link, *port, plan.changes, ask, false);
}

// The team's database: the parameter library named (option, VANTOR_DB or
// [Database] URL=) when it is PostgreSQL; empty otherwise.
QString TeamLibrary(const QString& option) {
    // An empty option leaves the choice to the environment and the profile; Main passes one for
    // every command but records assign and provision.
    const QString named = vcfg::db::NamedLibrary(option);
    const auto url = vcfg::db::ParseLibraryUrl(named);
    // The result is empty for a library of another kind and for a URL that does not parse. Main
    // then sets up no mirror and sends nothing.
    return url && url->engine == vcfg::db::Engine::PostgreSQL ? named : QString();
}

// Built from DefaultPath wherever it is used here, so the mirror Main sets, SendToTeam and Journal
// all work on the same folder.
QString Outbox() { return vcfg::db::team::OutboxBeside(vcfg::journal::DefaultPath()); }

// Sends what waits in the outbox; a server that cannot be reached keeps it
// there for the next time, and that is said.
void SendToTeam(const QString& url) {
    // Returns nothing on purpose of the callers' flow: a failure is told, but the status of the
    // command that ran before stays as it was.
    const vcfg::db::team::SendResult r = vcfg::db::team::Send(Outbox(), url);
    if (!r.error.isEmpty())
        ErrorLine(QStringLiteral("%1; %2 entries kept in %3 to send later").arg(r.error).arg(r.pending).arg(Outbox()));
}

// Has a parser of its own because its options are filters: --port here names the port as journaled
// and is not resolved, and --output takes a number where Options has a file name.
int Journal(const QStringList& args) {
    QCommandLineParser p;
    // The same reading of single-dash words as in Parse, so options can be spelled alike for every
    // command.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
    const QCommandLineOption port{QStringLiteral("port"), QString(), QStringLiteral("P")};
    const QCommandLineOption output{QStringLiteral("output"), QString(), QStringLiteral("N")};
    const QCommandLineOption since{QStringLiteral("since"), QString(), QStringLiteral("DATE")};
    const QCommandLineOption session{QStringLiteral("session"), QString(), QStringLiteral("ID")};
    const QCommandLineOption user{QStringLiteral("user"), QString(), QStringLiteral("NAME")};
    const QCommandLineOption json{QStringLiteral("json")};
    const QCommandLineOption db{QStringLiteral("db"), QString(), QStringLiteral("URL")};
    p.addOptions({help, port, output, since, session, user, json, db});
    const Command& c = kCommands[11];
    if (!p.parse(args)) return Usage(p.errorText());
    if (p.isSet(help)) {
        Out(QStringLiteral("usage: %1\n\n%2").arg(QString::fromUtf8(c.synopsis), QString::fromUtf8(c.text)));
        return kOk;
    }
    if (!p.positionalArguments().isEmpty()) return Usage(QStringLiteral("journal takes no file argument"));
    vcfg::journal::Filter f;
    // The port is taken as typed, without ResolvePort: a COM name and the device path it leads to
    // are two different filters. An option that was not given leaves its text empty.
    f.port = p.value(port);
    f.session = p.value(session);
    f.user = p.value(user);
    if (p.isSet(output)) {
        bool ok = false;
        f.output = p.value(output).toInt(&ok);
        // Text that is no number, 0 and 17 all end here; the numbers are those the user sees,
        // counted from 1.
        if (!ok || f.output < 1 || f.output > vcfg::kOutputCount)
            return Usage(QStringLiteral("--output takes an output from 1 to 16"));
    }
    if (p.isSet(since)) {
        f.since = QDate::fromString(p.value(since), Qt::ISODate);
        // A date that does not exist, such as 2027-02-30, is invalid and refused just like text in
        // another form.
        if (!f.since.isValid()) return Usage(QStringLiteral("--since takes a date such as 2027-01-01"));
    }
    const QString path = vcfg::journal::DefaultPath();
    // Only ReadJournal fills this in. With --db it stays 0, so the line about damaged lines, which
    // names the local file, appears only for that file.
    int skipped = 0;
    QString why;
    std::optional<std::vector<vcfg::journal::Entry>> entries;
    if (p.isSet(db)) {
        // Of the team's database: what waits here goes first.
        const QString url = TeamLibrary(p.value(db));
        // A library file or another kind of database gives an empty URL here and ends as a usage
        // error, before any server is contacted.
        if (url.isEmpty()) return Usage(QStringLiteral("--db takes a PostgreSQL library URL"));
        // Sent first so that the list includes this machine's latest writes. When sending fails
        // the team's entries are still asked for, and a failure there is told separately.
        if (vcfg::db::team::Pending(Outbox()) > 0) SendToTeam(url);
        entries = vcfg::db::team::ReadEntries(url, &why);
        if (!entries) ErrorLine(why);
    } else {
        entries = vcfg::journal::ReadJournal(path, &skipped, &why);
        if (!entries) ErrorLine(QStringLiteral("%1: %2").arg(path, why));
    }
    if (!entries) return kError;
    if (skipped) ErrorLine(QStringLiteral("%1: %2 damaged line(s) left out").arg(path).arg(skipped));
    // The filter is applied here for both sources, so the options mean the same with and without
    // --db.
    const auto selected = vcfg::journal::Select(*entries, f);
    if (p.isSet(json)) {
        // JSON goes out byte for byte, for a program to read; the table passes through Out, which
        // keeps control characters in names and reasons from a terminal.
        const QByteArray bytes = vcfg::journal::JsonText(selected);
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    } else {
        Out(vcfg::journal::TableText(selected));
    }
    // No entry that matches is not an error: the output is then an empty selection with status 0.
    return std::fflush(stdout) == 0 ? kOk : kError;
}

// A command that changes settings (restore) first reads them whole: its
// snapshot holds them.
int WholeDevice(const QStringList& args, const Command& c, void (vcfg::LinkSession::*command)(),
                bool changesSettings = false) {
    // Serves save and restore, which differ in the session method passed in and in
    // changesSettings.
    Options o;
    if (auto end = Parse(o, c, args, 0,
                         changesSettings ? std::initializer_list<QCommandLineOption*>{&o.reason}
                                         : std::initializer_list<QCommandLineOption*>{}))
        return *end;
    const auto port = PortOf(o);
    if (!port) return kError;
    // Asked only for restore, because --reason was added to the parser only in that case.
    if (changesSettings) vcfg::journal::SetReason(o.parser.value(o.reason));
    DeviceLink link;
    if (!link.Connect(*port)) return kError;
    // Restore waits for the full read because its snapshot is taken from it; a read that fails
    // ends the command before the device is told anything. Save needs no more than the connection.
    if (changesSettings && !link.WaitForRead()) return kError;
    (link.session().*command)();
    // Done once the device has answered a ping sent after the command.
    if (!link.Settle([] { return false; })) return kError;
    // Reached once the ping was answered, so the line means that the device handled the command,
    // for example save: COM1 (/dev/ttyS0).
    Out(QStringLiteral("%1: %2\n").arg(QLatin1String(c.name), port->shown));
    return kOk;
}

// The trace prints while KeepAlive runs the link: each parse takes in what arrived, and the ping a
// second keeps the device answering. An interrupt is the regular end.
int Monitor(const QStringList& args) {
    Options o;
    if (auto end = Parse(o, kCommands[5], args, 0, {&o.decode, &o.noPings})) return *end;
    const auto port = PortOf(o);
    if (!port) return kError;
    DeviceLink link;
    // The trace starts before the port opens, so the connection shows too.
    if (!link.control()) return kError; // already told why
    // The two flags are, in this order, whether to explain each line and whether to leave out the
    // pings.
    if (!linkctl::trace::StartWireTrace(*link.control(), std::cout,
                                        {o.parser.isSet(o.decode), o.parser.isSet(o.noPings)})) {
        std::fprintf(stderr, "vantorctl: the device link control has no wire tap\n");
        return kError;
    }
    // From here on Ctrl+C only sets a flag, so the command can end by itself, stop the trace and
    // write out what std::cout still holds.
    CatchInterrupts();
    // KeepAlive asks Interrupted on every pass of its loop and returns true only when that ended
    // it. A failed connection or a silent device gives false, and the status is 2.
    bool ok = link.Connect(*port) && link.KeepAlive([] { return Interrupted(); });
    // Done on both the good and the bad way out, while link and the control it owns still exist.
    linkctl::trace::StopWireTrace(*link.control());
    std::cout.flush();
    return ok ? kOk : kError;
}

int Ports(const QStringList& args) {
    Options o;
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("Print JSON.")};
    if (auto end = Parse(o, kCommands[6], args, 0, {&json})) return *end;
    // Parse accepts --port for every command, so it has to be turned down here: the list always
    // covers all ports.
    if (o.parser.isSet(o.port)) return Usage(QStringLiteral("ports takes no --port"));
    const QList<vcfg::ports::PortInfo> ports = vcfg::ports::Scan();
    if (o.parser.isSet(json)) Out(QString::fromUtf8(vcfg::ports::ToJson(ports)));
    else Out(vcfg::ports::FormatTable(ports));
    return kOk;
}

// Does not go through Parse, which would add --port and refuse the port given as a plain argument.
int Doctor(const QStringList& args) {
    Options o;
    o.parser.addPositionalArgument(QStringLiteral("PORT"),
                                   QStringLiteral("COM1..COM4, a device path or a network port."));
    o.parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    o.parser.addOption(o.help);
    if (!o.parser.parse(args)) return Usage(o.parser.errorText());
    if (o.parser.isSet(o.help)) {
        Out(QStringLiteral("usage: %1\n\n%2")
                .arg(QString::fromUtf8(kCommands[7].synopsis), QString::fromUtf8(kCommands[7].text)));
        return kOk;
    }
    const QStringList given = o.parser.positionalArguments();
    if (given.size() > 1) return Usage(QStringLiteral("doctor takes one port"));
    // value(0) is empty when no port was given, and the stored one is used in its place.
    QString port = given.value(0);
    if (port.isEmpty()) {
        // A stored number below 1 counts as none, the same rule as in ResolvePort.
        const std::optional<int> stored = vcfg::startup::StoredPort();
        if (!stored || *stored < 1)
            return Usage(QStringLiteral("no port given and none stored by %1").arg(vcfg::appinfo::Title()));
        port = QStringLiteral("COM%1").arg(*stored);
    }
    // A COM name can lead to a network port too, so the question is where the port leads and not
    // how it is written. The two kinds have different checks but share the way the verdict is
    // printed and returned.
    if (vcfg::ports::LeadsToNetwork(port)) {
        // Handed over as a function, so that GatherNetworkFacts decides whether and when the
        // device is pinged. A value returned is the text PingPort got.
        const auto ping = [](const vcfg::ports::NetworkFacts& f) -> std::optional<QString> {
            // An address given reaches the control as COM1.
            if (f.origin == u"given") return vcfg::ports::PingPort(1, kDoctorPingMs, f.target);
            // A COM name is passed on by its number: mid(3) of COM3 is 3.
            return vcfg::ports::PingPort(f.port.mid(3).toInt(), kDoctorPingMs);
        };
        const vcfg::ports::Verdict v = vcfg::ports::DiagnoseNetwork(vcfg::ports::GatherNetworkFacts(port, ping));
        Out(v.lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        // A port that cannot be used is status 1 and not kError, so a script can tell it from a
        // mistake in the arguments.
        return v.ok() ? kOk : kPortUnusable;
    }
    // The same split as for a network port: a path goes through COM1 with the node beside it, a
    // COM name by its own number.
    const auto ping = [](const vcfg::ports::DoctorFacts& f) -> std::optional<QString> {
        // A device path reaches the control as COM1.
        if (f.origin == u"given") return vcfg::ports::PingPort(1, kDoctorPingMs, f.node);
        return vcfg::ports::PingPort(f.port.mid(3).toInt(), kDoctorPingMs);
    };
    const vcfg::ports::Verdict v = vcfg::ports::Diagnose(vcfg::ports::GatherFacts(port, ping));
    Out(v.lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return v.ok() ? kOk : kPortUnusable;
}

// The settings are read first, then an observer on the session turns each live value into a row
// while KeepAlive runs the link. Rows go to standard output, or through the recorder to the file
// of --csv.
int Live(const QStringList& args) {
    Options o;
    if (auto end = Parse(o, kCommands[9], args, 0, {&o.outputs, &o.csv, &o.duration})) return *end;
    const auto outputs = OutputsOf(o);
    if (!outputs) return kError;
    // Left empty without --duration, and then only an interrupt or an error ends the recording.
    std::optional<std::int64_t> durationMs;
    if (o.parser.isSet(o.duration)) {
        bool ok = false;
        const double seconds = o.parser.value(o.duration).toDouble(&ok);
        // Written as !(seconds > 0) so that not-a-number is refused along with zero and negative
        // values. The upper limit also keeps out infinity, and 1e9 seconds make 1e12 milliseconds,
        // which fit the integer below.
        if (!ok || !(seconds > 0) || seconds > 1e9)
            return Usage(QStringLiteral("--duration takes a number of seconds above 0"));
        // 2.5 seconds become 2500. Fractions of a millisecond are cut off, so 0.0001 becomes 0 and
        // the command ends at its first check.
        durationMs = static_cast<std::int64_t>(seconds * 1000.0);
    }
    const auto port = PortOf(o);
    if (!port) return kError;

    // One clock serves the recorder, the time in the rows and the duration, so their times can be
    // compared with each other.
    QElapsedTimer clock;
    clock.start();
    vcfg::live::Recorder recorder;
    const QString file = o.parser.value(o.csv);
    // Opened before the link, so a file that cannot be written ends the command before the device
    // is touched. An empty name means standard output, and the recorder is then never started.
    if (!file.isEmpty() && !recorder.start(file, clock.elapsed())) {
        ErrorLine(QStringLiteral("%1: %2").arg(file, recorder.error()));
        return kError;
    }
    DeviceLink link;
    // The read first: rows carry the outputs' names and display scaling.
    if (!link.Connect(*port) || !link.WaitForRead()) return kError;
    host::Control* control = link.session().device().control();
    const host::Variant off[] = {host::Variant(false)};
    // The control may be missing or may refuse the put; either way the command ends here instead
    // of waiting for values with Hush still on.
    if (!control || !control->Invoke(vcfg::qz5::disp::Hush, host::InvokeKind::Put, off).ok()) {
        std::fprintf(stderr, "vantorctl: the device link control refused Hush\n");
        return kError;
    }

    // Taken after the read, so neither time_s nor the duration includes the time spent connecting
    // and reading.
    const std::int64_t startMs = clock.elapsed();
    // The header ends in CR LF for the file; those two characters are replaced by a plain line end
    // here, as they are for the rows below.
    if (file.isEmpty()) Out(QString::fromUtf8(vcfg::live::CsvHeader().chopped(2) + '\n'));
    else
        std::fprintf(stderr, "vantorctl: recording to %s until %s\n", qPrintable(file),
                     durationMs ? "the time is up" : "interrupted");
    // Shared by the observer and the stop function, either of which may find that the file can no
    // longer be written.
    bool writeFailed = false;
    link.session().setLiveObserver([&](int i, std::int32_t value) {
        // The session counts outputs from 0 and the user from 1: i = 2 is output 3. An empty set
        // lets every output through.
        if (!outputs->empty() && !outputs->contains(i + 1)) return;
        const std::int64_t now = clock.elapsed();
        const vcfg::live::Row row = vcfg::live::RowOf(now - startMs, i, value, link.session().device().ChannelTable[i]);
        // Each row is flushed at once, so a program reading from a pipe sees a value when it
        // arrives and not when a buffer is full.
        if (file.isEmpty()) {
            // A terminal or a pipe reads lines; the file keeps CSV's CR LF.
            const QByteArray line =
                vcfg::TerminalText(QString::fromUtf8(vcfg::live::CsvRow(row).chopped(2))).toUtf8() + '\n';
            std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
            std::fflush(stdout);
        } else if (!recorder.write(row, now)) {
            // Only noted here, because this runs inside a parse. The stop function below is asked
            // right after that parse and ends the loop.
            writeFailed = true;
        }
    });
    // Set before the loop starts, so that Ctrl+C ends it through the stop function and the file is
    // closed and its rows counted.
    CatchInterrupts();
    const bool alive = link.KeepAlive([&] {
        const std::int64_t now = clock.elapsed();
        // Asked on every pass of the loop, so rows already written reach the file in time even
        // when no new value comes in to trigger it.
        if (recorder.recording() && !recorder.flushIfDue(now)) writeFailed = true;
        return Interrupted() || writeFailed || (durationMs && now - startMs >= *durationMs);
    });
    // The observer refers to local variables, and some of them, such as startMs and writeFailed,
    // are gone before link is. It must not be left in the session.
    link.session().setLiveObserver({});
    // Comes before the result of KeepAlive, which is true in this case: the write error itself
    // made the loop stop.
    if (writeFailed) {
        ErrorLine(QStringLiteral("%1: %2").arg(file, recorder.error()));
        return kError;
    }
    // Also runs when the device fell silent: the rows recorded until then are kept and counted,
    // while the status is still 2.
    if (recorder.recording()) {
        recorder.stop();
        std::fprintf(stderr, "vantorctl: %lld row(s), %lld bytes in %s\n", static_cast<long long>(recorder.rows()),
                     static_cast<long long>(recorder.size()), qPrintable(file));
    }
    return alive ? kOk : kError;
}

// A volatile sig_atomic_t is what a signal handler may portably write while the program reads it.
volatile std::sig_atomic_t interrupted = 0;
// Does nothing but set the flag; printing, flushing and closing the link are left to the code that
// asks Interrupted.
extern "C" void OnInterrupt(int) { interrupted = 1; }

} // namespace

// After this call SIGINT and SIGTERM no longer end the process by themselves. A loop that runs
// from then on has to ask Interrupted, or the user cannot stop it that way.
void CatchInterrupts() {
    // Cleared by the braces, so no flags are set, SA_RESTART among them: a blocking system call
    // may return early with EINTR when the signal comes.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interrupted != 0; }

// Called before anything is sent. True means the write may go ahead, either because the journal
// can be written or because the user chose to do without it.
bool JournalReady(bool off) {
    if (off) {
        // An empty path turns off the journal that Main turned on for every command.
        vcfg::journal::Enable(QString());
        std::fprintf(stderr, "vantorctl: writing without the change journal (--no-journal)\n");
        return true;
    }
    QString why;
    const QString path = vcfg::journal::Path();
    if (vcfg::journal::CheckWritable(path, &why)) return true;
    ErrorLine(vcfg::journal::NotWritableText(path, why) + QStringLiteral("; nothing was sent"));
    return false;
}

// SendChanges has the writer ask this while it sends. False stops the sending at the first setting
// that could not be recorded, so few settings go out without a trace in the journal.
bool KeepSendingWhileJournaled(DeviceLink& link) {
    // The parse comes first: it takes in the echoes that have arrived, so the answer below
    // reflects them.
    link.Poll();
    return vcfg::journal::Unrecorded().isEmpty();
}

// Called once sending is over. False means that settings reached the link without a journal entry,
// which WriteChanges turns into kError even if the device kept them all.
bool JournalKeptUp() {
    // Flushed first, so that the two questions below also cover what was still waiting to be
    // written.
    vcfg::journal::Flush();
    // The write stands without its snapshot; only undo misses it.
    if (const QString why = vcfg::journal::SnapshotError(); !why.isEmpty())
        ErrorLine(QStringLiteral("the snapshot before the write could not be saved: ") + why);
    const QStringList unrecorded = vcfg::journal::Unrecorded();
    if (unrecorded.isEmpty()) return true;
    ErrorLine(QStringLiteral("the change journal could not be written (%1); sending stopped; these settings went out "
                             "unrecorded: %2")
                  .arg(vcfg::journal::LastError(), unrecorded.join(QStringLiteral(", "))));
    return false;
}

// Only 1 takes the singular, so 0 gives 0 settings.
QString SettingsCount(int n) { return n == 1 ? QStringLiteral("1 setting") : QStringLiteral("%1 settings").arg(n); }

// code is the result of the write and is passed on, unless the save itself fails, which makes it
// kError. A result of kRefused is therefore never saved.
int StoreOrTell(DeviceLink& link, int code, bool save) {
    vcfg::Device& device = link.session().device();
    // Counted before the save, because the messages afterwards are about the settings that were
    // waiting then.
    const int unsaved = device.Unsaved.count();
    // A lost link or a failed journal has said so last; the device's state is not known.
    if (code == kError) return code;
    // All three must hold: --save given, every setting kept as sent, and something not yet stored.
    // With nothing unsaved no command is sent.
    if (save && code == kOk && unsaved > 0) {
        // Done once the device has answered a ping sent after the save.
        if (!vcfg::qz5::Call(device, vcfg::qz5::disp::SaveCurrentSettings) || !link.Settle([] { return false; })) {
            // The save may have reached the device before it fell silent, so the line claims
            // neither success nor failure.
            ErrorLine(QStringLiteral("the device did not answer after the save; whether it stored %1 is not known")
                          .arg(SettingsCount(unsaved)));
            return kError;
        }
        ErrorLine(QStringLiteral("%1 stored in the device's memory").arg(SettingsCount(unsaved)));
        return code;
    }
    if (save && unsaved > 0)
        ErrorLine(QStringLiteral("not saved (--save): the device did not keep every setting as sent"));
    // Told both without --save and after a save that was held back, since in either case the
    // values are only in the working settings.
    if (unsaved > 0) ErrorLine(vcfg::UnsavedLine(unsaved));
    return code;
}

bool SendChanges(DeviceLink& link, const std::vector<vcfg::settings::Change>& changes,
                 vcfg::settings::SettingsWriter& writer, const std::function<bool()>& keepSending) {
    // The writer learns of echoes only through this observer, so it has to be in place before the
    // first setting is sent. It sees each event after the session has handled it.
    link.setObserver([&](host::DispId id, std::span<const host::Variant> p) { writer.OnEvent(id, p); });
    // Before going on, the writer asks for the journal's state first and then for the caller's
    // wish. The short circuit means that keepSending is not asked once an entry is missing.
    writer.Send(link.session().device(), changes,
                [&] { return KeepSendingWhileJournaled(link) && (!keepSending || keepSending()); });
    // A device that stops answering (hung, a write that timed out) has ended
    // the link as surely as an unplugged one.
    if (!writer.linkLost() && !link.Settle([&] { return !writer.waiting(); })) writer.setLinkLost();
    // Removed before returning because it refers to the caller's writer, which may be gone while
    // the link lives on.
    link.setObserver({});
    // Comes after the wait for the last echoes and after the link's state is settled, so the
    // results are closed with both known.
    writer.Finish();
    // The result speaks of the journal only. Refusals, a lost link and unconfirmed settings are
    // asked from the writer, as WriteChanges does.
    return JournalKeptUp();
}

int WriteChanges(DeviceLink& link, const std::vector<vcfg::settings::Change>& changes) {
    vcfg::settings::SettingsWriter writer;
    const bool journaled = SendChanges(link, changes, writer);
    // Settings kept as sent are left to the summary. Those that never went out are not listed
    // either, since the device had no chance to refuse them.
    for (const auto& r : writer.results())
        if (r.wentOut && !r.keptAsSent) Out(vcfg::settings::SettingsWriter::Describe(r) + QLatin1Char('\n'));
    ErrorLine(writer.Summary());
    // Errors come before refusals. With 48 of 63 settings sent, 11 confirmed and 37 not seen back,
    // the status is 2 even if the device refused one of the 11.
    if (!journaled || writer.linkLost() || writer.unconfirmed() > 0) return kError;
    return writer.refusals() ? kRefused : kOk;
}

int RunCommand(const QString& command, const QStringList& rest);

// The value of --name VALUE, --name=VALUE or -name VALUE in args; empty
// when not given.
QString OptionValue(const QStringList& args, const QString& name) {
    // Looks at the raw arguments, before the command has its own parser, because Main must know
    // the library before the command journals anything. An option without a value at the end of
    // the line gives an empty text.
    for (qsizetype i = 0; i < args.size(); ++i) {
        for (const QString& dash : {QStringLiteral("--"), QStringLiteral("-")}) {
            if (args[i] == dash + name) return args.value(i + 1);
            // For --db=URL this cuts two dashes, two letters and the equals sign, five characters,
            // and leaves URL.
            if (args[i].startsWith(dash + name + QLatin1Char('='))) return args[i].mid(dash.size() + name.size() + 1);
        }
    }
    return {};
}

// Sets up the journal and the team's mirror before the command runs, because the commands journal
// without knowing about a team, and sends the outbox after it.
int Main(const QStringList& args) {
    if (args.isEmpty()) return Usage(QStringLiteral("no command given"));
    const QString command = args[0];
    const QStringList rest = args.mid(1);
    // Answered before the journal is enabled, so asking for help needs no journal and no library.
    if (command == u"--help" || command == u"-h" || command == u"help") {
        Out(QString::fromUtf8(kUsage));
        return kOk;
    }
    // On for every command; write and undo may turn it off again in JournalReady when --no-journal
    // is given.
    vcfg::journal::Enable(vcfg::journal::DefaultPath());
    // records assign and provision write to the team of the library they name.
    const bool assign = command == u"records" && rest.value(0) == u"assign";
    const bool provision = command == u"provision";
    const QString team = TeamLibrary(assign || provision ? OptionValue(rest, QStringLiteral("db")) : QString());
    // Without a team no mirror is set, and entries go to the local journal alone.
    if (!team.isEmpty()) vcfg::journal::SetMirror(vcfg::db::team::OutboxMirror(Outbox()));
    // What a writing command journaled goes to the team's database before it
    // ends. Provision's workers (a process per port) journal into the outbox;
    // their first process sends it once they are done, one sender at a time.
    const bool provisionFirst = provision && OptionValue(rest, QStringLiteral("worker")).isEmpty();
    // Only these are followed by a send. For the others, whatever waits in the outbox stays there
    // until one of these, or journal --db, runs.
    if (command == u"write" || command == u"restore" || command == u"undo" || assign || provisionFirst) {
        // Kept while the outbox is sent, so an unreachable server does not turn a good write into
        // a failed one. The outbox is sent after a failed command too, because some settings may
        // have gone out and been journaled.
        const int code = RunCommand(command, rest);
        if (!team.isEmpty()) SendToTeam(team);
        return code;
    }
    return RunCommand(command, rest);
}

// The command's name is put back in front for those that hand their arguments to
// QCommandLineParser, which skips the first one. Records and Provision are given the arguments
// without it.
int RunCommand(const QString& command, const QStringList& rest) {
    if (command == u"read") return Read(QStringList{command} + rest);
    if (command == u"diff") return Diff(QStringList{command} + rest);
    if (command == u"write") return Write(QStringList{command} + rest);
    if (command == u"edit") return Edit(QStringList{command} + rest);
    if (command == u"save")
        return WholeDevice(QStringList{command} + rest, kCommands[3], &vcfg::LinkSession::SaveSettings);
    if (command == u"restore")
        return WholeDevice(QStringList{command} + rest, kCommands[4], &vcfg::LinkSession::RestoreSettings, true);
    if (command == u"records") return Records(rest);
    if (command == u"monitor") return Monitor(QStringList{command} + rest);
    if (command == u"ports") return Ports(QStringList{command} + rest);
    if (command == u"doctor") return Doctor(QStringList{command} + rest);
    if (command == u"live") return Live(QStringList{command} + rest);
    if (command == u"undo") return Undo(QStringList{command} + rest);
    if (command == u"journal") return Journal(QStringList{command} + rest);
    if (command == u"provision") return Provision(rest);
    // Names are matched exactly, so a command in capitals or cut short ends here with status 2.
    return Usage(QStringLiteral("unknown command \"%1\"").arg(command));
}

} // namespace vctl

int main(int argc, char** argv) {
    // Handled before the application object exists, so printing the version needs neither Qt's
    // setup nor a command.
    if (host::PrintVersionIfAsked(argc, argv, "vantorctl")) return 0;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantorctl"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(host::Version()));
    // Warnings of the libraries (a profile that could not be read) read as the tool's own lines.
    qSetMessagePattern(QStringLiteral("vantorctl: %{message}"));
    // The program's own name is dropped, so Main finds the command at position 0.
    return vctl::Main(app.arguments().mid(1));
}
