// vantor-sampledb [--force] [PATH]
// Creates a parameter database (default: vantor.db in the working directory)
// holding a handful of ready-made output definitions. An existing file is
// kept (exit status 0) unless --force is given, which replaces it.
#include "configdb/pidtable.h"
#include "configdb/recordset.h"
#include "host/version.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

using vcfg::db::Column;

namespace {

// One row of the sample table. The rows below are filled by position, so a member added or moved
// here shifts the values of all seven rows unless they change with it.
struct Definition {
    const char* name;
    const char* comments;
    const char* message; // bus request
    const char* filter;  // reply pattern
    int index, length, storageType;
    // The period is stored as it stands in the UpdateRate column: 50 means one request each 50 ms,
    // twenty a second.
    int updatePeriodMs, timeoutMs;
    int displayOffset;
    // Scales are text so that the decimals reach the table exactly as typed, with no rounding
    // through a double. Coolant Temperature shows scale and offset together: "A-40 degC" is scale
    // 1 with offset -40.
    const char* displayScale;
    int outputOffset;
    // At 19607.843 a one-byte reading of 255 spans 5,000,000 microvolts, or 5 V. The two-byte rows
    // with 76.2939 reach about the same span over 65536 steps.
    const char* outputScale; // microvolts per bit
    int defaultValue, sourceChannel, options, outputType, outputMode;
};

// Output types: 2 square wave, 4 sine wave, 8 analogue level / numeric display.
constexpr Definition kDefinitions[] = {
    {"Engine Speed", "OBD-II PID 0C, rpm x4, tach drive", "7DF 02 01 0C", "7E8 04 41 0C", 24, 16, 1, 50, 500, 0, "0.25",
     0, "0.25", 0, 1, 0, 2, 1},
    {"Vehicle Speed", "OBD-II PID 0D, km/h, speedo pulse", "7DF 02 01 0D", "7E8 03 41 0D", 24, 8, 0, 100, 500, 0, "1",
     0, "19607.8", 0, 1, 0, 2, 1},
    {"Output Shaft Speed", "Mode 22 DID 1940, VR sensor drive", "7E1 03 22 19 40", "7E9 05 62 19 40", 32, 16, 1, 50,
     500, 0, "0.125", 0, "76.2939", 0, 1, 0, 4, 0},
    {"Crank Reference", "Mode 22 DID 0C10, sine reference", "7E0 03 22 0C 10", "7E8 05 62 0C 10", 32, 16, 1, 20, 250, 0,
     "0.25", 0, "76.2939", 0, 1, 0, 4, 0},
    {"Coolant Temperature", "OBD-II PID 05, A-40 degC", "7DF 02 01 05", "7E8 03 41 05", 24, 8, 0, 1000, 2000, -40, "1",
     0, "19607.843", 1000000, 1, 0, 8, 0},
    {"Throttle Position", "OBD-II PID 11, percent", "7DF 02 01 11", "7E8 03 41 11", 24, 8, 0, 100, 500, 0, "0.392157",
     0, "19607.843", 0, 1, 0, 8, 0},
    {"Manifold Pressure", "OBD-II PID 0B, kPa absolute", "7DF 02 01 0B", "7E8 03 41 0B", 24, 8, 0, 200, 500, 0, "1",
     500000, "15686.27", 2500000, 1, 0, 8, 0},
};

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const QString& why) {
    std::fprintf(stderr, "vantor-sampledb: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Answered before the Qt application object is made, as the version needs nothing from it.
    if (host::PrintVersionIfAsked(argc, argv, "vantor-sampledb")) return 0;
    QCoreApplication app(argc, argv);
    QString path = QString::fromLatin1(vcfg::db::kDefaultFile);
    bool force = false;
    const QStringList args = app.arguments().mid(1);
    // Options and path may come in any order, and the last path given wins. A leading '-' marks an
    // option, so a file whose name starts with one has to be written as ./-name.
    for (const QString& a : args) {
        if (a == QLatin1String("--force")) force = true;
        else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::printf("usage: vantor-sampledb [--force] [PATH]\n"
                        "Creates PATH (default vantor.db) with sample output definitions.\n"
                        "An existing file is kept (exit status 0) unless --force is given.\n");
            return 0;
        } else if (a.startsWith(QLatin1Char('-'))) return Fail(QStringLiteral("unknown option %1").arg(a));
        else path = a;
    }
    if (QFileInfo::exists(path)) {
        if (!force) {
            // Somebody's table may be in it: keep it. Not an error, so a start
            // script can call this every time.
            std::printf("vantor-sampledb: %s exists and is kept (--force replaces it)\n", qPrintable(path));
            return 0;
        }
        // CreateDatabase below thus starts from a path where no file exists, whether there was
        // none or it was just removed.
        if (!QFile::remove(path)) return Fail(QStringLiteral("cannot replace %1").arg(path));
    }

    QString why;
    if (!vcfg::db::CreateDatabase(path, &why)) return Fail(why);

    vcfg::db::RecordSet records;
    QString refused;
    // Connected before open() so that a failure to open is caught too. open() and update() only
    // return false; their reason arrives through this signal during the call and is kept in
    // refused for the message that follows.
    QObject::connect(&records, &vcfg::db::RecordSet::error, [&](int number, const QString& text) {
        refused = QStringLiteral("%1 (%2)").arg(text).arg(number);
    });
    if (!records.open(path)) return Fail(QStringLiteral("cannot open %1: %2").arg(path, refused));
    // Each row runs through addNew(), the fields, then update(), which hands the row over; the
    // first row refused ends the program with status 1.
    for (const Definition& d : kDefinitions) {
        records.addNew();
        auto set = [&](Column c, const QString& v) { records.setField(c, v); };
        // setField takes text. QString::number writes plain digits whatever the locale, so 1000000
        // gets no group separators.
        auto num = [&](Column c, int v) { records.setField(c, QString::number(v)); };
        set(Column::Name, QString::fromLatin1(d.name));
        set(Column::Comments, QString::fromLatin1(d.comments));
        set(Column::Message, QString::fromLatin1(d.message));
        set(Column::Filter, QString::fromLatin1(d.filter));
        num(Column::Index, d.index);
        num(Column::Length, d.length);
        num(Column::StorageType, d.storageType);
        num(Column::UpdateRate, d.updatePeriodMs);
        num(Column::Timeout, d.timeoutMs);
        num(Column::DisplayOffset, d.displayOffset);
        set(Column::DisplayScale, QString::fromLatin1(d.displayScale));
        num(Column::OutputOffset, d.outputOffset);
        set(Column::OutputScale, QString::fromLatin1(d.outputScale));
        num(Column::DefaultValue, d.defaultValue);
        num(Column::SourceChannel, d.sourceChannel);
        num(Column::Options, d.options);
        num(Column::OutputType, d.outputType);
        num(Column::OutputMode, d.outputMode);
        if (!records.update())
            return Fail(QStringLiteral("cannot add %1: %2").arg(QString::fromLatin1(d.name), refused));
    }
    // Counted while the record set is still open, and taken from the table itself rather than from
    // the length of kDefinitions.
    const int count = records.recordCount();
    records.close();
    std::printf("vantor-sampledb: wrote %d definitions to %s\n", count, qPrintable(path));
    return 0;
}
