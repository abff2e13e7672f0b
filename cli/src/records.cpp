#include "records.h"

#include "channelfield.h"
#include "configstate.h"
#include "parserctl.h"
#include "recordtransfer.h"
#include "settingsfile.h"

#include "configdb/pidtable.h"
#include "configdb/recordset.h"

#include <QCommandLineParser>

#include <cstdio>

namespace vctl {

namespace {

using vcfg::db::Column;

const char kRecordsUsage[] = "usage: vantorctl records list [--db DB]\n"
                             "       vantorctl records show NAME [--db DB]\n"
                             "       vantorctl records assign NAME --output N [--port P] [--db DB]\n"
                             "\n"
                             "The parameter library (vantor.db in the current folder unless --db names\n"
                             "another file). list prints every record's name; show prints a record's\n"
                             "settings; assign writes a record to output N as the configurator's Assign\n"
                             "does: the record must be meant for the output's type, all nineteen\n"
                             "settings go in the same order, and the echoes are checked as the\n"
                             "configurator checks them. Each setting the device did not keep is\n"
                             "reported: Output 3 OutputOffset: sent 25, device kept 0.\n"
                             "Exit 0, 3 when the device refused a setting, 2 on error.\n";

void Err(const QString& text) { std::fprintf(stderr, "vantorctl: %s\n", qPrintable(text)); }
void Print(const QString& text) { std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout); }

// The table's column a setting is kept in.
Column ColumnOf(const vcfg::ChannelField& f) {
    for (const vcfg::db::ColumnInfo& c : vcfg::db::Columns())
        if (QLatin1String(c.name) == QLatin1String(f.column)) return c.column;
    return Column::ID; // every setting has a column; the core's table test holds it
}

// The library opened; nullptr after one line on standard error.
std::unique_ptr<vcfg::db::RecordSet> Open(const QString& path) {
    auto records = std::make_unique<vcfg::db::RecordSet>();
    QString why;
    QObject::connect(records.get(), &vcfg::db::RecordSet::error, [&why](int engineError, const QString& text) {
        // A missing file reads as the configurator says it.
        if (why.isEmpty())
            why = engineError == vcfg::db::engine::FileNotFound ? QStringLiteral("Could not locate Database") : text;
    });
    if (!records->open(path)) {
        Err(QStringLiteral("%1: %2").arg(path, why.isEmpty() ? QStringLiteral("cannot be opened") : why));
        return nullptr;
    }
    return records;
}

// Makes the record of that name current; false after a message.
bool Find(vcfg::db::RecordSet& records, const QString& name) {
    if (records.findFirst(Column::Name, name)) return true;
    Err(QStringLiteral("%1: no record named \"%2\"").arg(records.path(), name));
    return false;
}

vcfg::RecordEntries EntriesOf(const vcfg::db::RecordSet& records) {
    vcfg::RecordEntries entries;
    for (const vcfg::ChannelField& f : vcfg::ChannelFields())
        entries[vcfg::FieldPosition(f.name)] = records.field(ColumnOf(f));
    return entries;
}

int Assign(const QString& name, int output, const Port& port, vcfg::db::RecordSet& records) {
    if (!Find(records, name)) return 2;
    const vcfg::RecordEntries entries = EntriesOf(records);
    DeviceLink link;
    // The output's type is the one the device reported: read it first.
    if (!link.Connect(port) || !link.WaitForRead()) return 2;
    vcfg::state().SelectedChannel = output - 1;
    const vcfg::AssignPlan plan = vcfg::AssignRecord(output, entries);
    if (plan.fault != vcfg::AssignPlan::Fault::None) {
        Err(vcfg::AssignFaultText(plan, entries));
        return 2;
    }
    // Done when the device has answered everything the write sent.
    if (!link.Settle([] { return false; })) return 2;
    for (const DeviceLink::Refusal& r : link.refusals())
        Print(QStringLiteral("Output %1 %2: sent %3, device kept %4")
                  .arg(output)
                  .arg(QLatin1String(r.field->name), r.sent, r.kept));
    std::fprintf(stderr, "vantorctl: \"%s\" written to output %d, %zu setting(s) refused or changed by the device\n",
                 qPrintable(name), output, link.refusals().size());
    return link.refusals().empty() ? 0 : 3;
}

} // namespace

int Records(const QStringList& args) {
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption db(QStringLiteral("db"), QString(), QStringLiteral("DB"),
                                QString::fromLatin1(vcfg::db::kDefaultFile));
    const QCommandLineOption outputOpt(QStringLiteral("output"), QString(), QStringLiteral("N"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QString(), QStringLiteral("P"));
    p.addOptions({help, db, outputOpt, portOpt});
    if (!p.parse(QStringList{QStringLiteral("records")} + args)) {
        Err(p.errorText());
        return 2;
    }
    if (p.isSet(help)) {
        std::fputs(kRecordsUsage, stdout);
        return 0;
    }
    const QStringList words = p.positionalArguments();
    const QString verb = words.value(0);
    const int wanted = verb == u"list" ? 1 : (verb == u"show" || verb == u"assign") ? 2 : -1;
    if (wanted < 0 || words.size() != wanted) {
        Err(QStringLiteral("records takes list, show NAME or assign NAME --output N (vantorctl records --help)"));
        return 2;
    }
    std::optional<int> output;
    std::optional<Port> port;
    if (verb == u"assign") {
        bool ok = false;
        const int n = p.value(outputOpt).toInt(&ok);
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
    const auto records = Open(p.value(db));
    if (!records) return 2;
    if (verb == u"list") {
        for (const QString& name : records->columnTexts(Column::Name)) Print(name);
        return 0;
    }
    if (verb == u"show") {
        if (!Find(*records, words[1])) return 2;
        const vcfg::RecordEntries entries = EntriesOf(*records);
        for (const vcfg::ChannelField& f : vcfg::ChannelFields()) {
            const QString& e = entries[vcfg::FieldPosition(f.name)];
            const bool text = f.kind == vcfg::FieldKind::Text || f.kind == vcfg::FieldKind::Scale;
            Print(QStringLiteral("%1 = %2").arg(QLatin1String(f.name), text ? vcfg::settings::Quote(e) : e));
        }
        return 0;
    }
    return Assign(words[1], *output, *port, *records);
}

} // namespace vctl
