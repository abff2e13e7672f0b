#pragma once
// What the database and editor tests share: a fixture that works in a fresh
// temporary folder (the working directory, where the windows look for
// vantor.db), with fresh shared state, a scripted prompter and a fake device
// link control; lean tables written and read with plain SQL, independent of
// the data layer under test.
#include "configcore/configstate.h"
#include "configcore/device.h"
#include "configdb/library.h"
#include "configdb/pidtable.h"
#include "configdb/recordlibrary.h"
#include "fakeparser.h"
#include "linkctl/dispids.h"
#include "prompt/prompt.h"

#include <QLocale>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testsupport {

using vcfg::test::FakeParser;

using Record = QMap<vcfg::db::Column, QVariant>;

// A record with only a name (and whatever else is given).
Record Named(const QString& name, Record more = {});

// Makes the library (vantor.db in the working directory, or the file or URL
// given) holding the records.
void MakeTable(const std::vector<Record>& records, const QString& library = QStringLiteral("vantor.db"));
// The table's rows in table order, each column as the engine holds it.
std::vector<Record> ReadTable(const QString& library = QStringLiteral("vantor.db"));
std::vector<QString> TableNames(const QString& library = QStringLiteral("vantor.db"));
// Runs one statement on the library directly, as another program would.
void Exec(const QString& library, const QString& statement, const QVariantList& values = {});

// Both engines, for suites that run once per engine.
inline const auto kEngines = ::testing::Values(vcfg::db::Engine::SQLite, vcfg::db::Engine::PostgreSQL);
std::string EngineName(const ::testing::TestParamInfo<vcfg::db::Engine>& info);
std::string EngineName(vcfg::db::Engine engine);

// The four value labels of a data error box the prompter recorded.
QStringList DataErrorLabels(const prompt::ScriptedPrompter::Shown& shown);

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The comma locale: German number format, DecimalIsDot clear.
    void UseCommaLocale();
    // Sets `library` for the engine: vantor.db in the working directory, or
    // a new database on the test server (named in VANTOR_DB for the
    // windows), dropped again at the end.
    void UseLibrary(vcfg::db::Engine engine);

    QString library = QStringLiteral("vantor.db");
    QString serverDatabase;
    QTemporaryDir dir;
    QString previousDir;
    bool savedDecimalIsDot = true;
    prompt::ScriptedPrompter prompts;
    FakeParser parser;
    vcfg::Device device; // the editor's
    // The library the windows use, as the main window holds it.
    vcfg::db::RecordLibrary recordLibrary;
};

// Unloads frmDataBase if loaded and deletes what is waiting for deletion.
void UnloadWindows();

} // namespace testsupport
