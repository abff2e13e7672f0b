// Record-name scan and editor opening over a 10,000-record parameter table.
//   QT_QPA_PLATFORM=offscreen configdb_bench                       (SQLite file)
//   QT_QPA_PLATFORM=offscreen configdb_bench --engine=postgresql   (a throw-away
//     server started for the run with testing/pg-test-server, stopped after)
// Targets on either engine: the scan under 50 ms, the editor's opening under
// a quarter of a second.
#include "configcore/configstate.h"
#include "configcore/device.h"
#include "configdb/frmdatabase.h"
#include "configdb/library.h"
#include "configdb/pidtable.h"
#include "form2.h"
#include "prompt/prompt.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kRecords = 10000;
std::unique_ptr<QTemporaryDir> g_dir;
QString g_server; // the server's folder when one was started

bool Server(const char* verb, QString* url = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(VANTOR_PG_TEST_SERVER), {QString::fromLatin1(verb), g_server});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return false;
    if (url) *url = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return true;
}

// A table of realistic, distinct definitions, written in one transaction,
// in the library the windows then find through VANTOR_DB.
bool MakeLargeTable(bool onServer) {
    g_dir = std::make_unique<QTemporaryDir>();
    if (!g_dir->isValid() || !QDir::setCurrent(g_dir->path())) return false;
    QString library = QStringLiteral("vantor.db");
    if (onServer) {
        // The server's own user must reach its folder.
        QFile::setPermissions(g_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                                                 QFile::ExeOther);
        g_server = g_dir->filePath(QStringLiteral("pg"));
        if (!Server("start", &library)) return false;
    }
    qputenv(vcfg::db::kLibraryVariable, library.toUtf8());
    const std::optional<vcfg::db::LibraryUrl> url = vcfg::db::ParseLibraryUrl(library);
    if (!url || !vcfg::db::CreateLibrary(library)) return false;
    bool ok = true;
    {
        QSqlDatabase db;
        if (onServer) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-fill"));
            db.setHostName(url->host);
            db.setUserName(url->user);
            db.setDatabaseName(url->database);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
            db.setDatabaseName(url->path);
        }
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO \"PID Table\" (\"Name\", \"Comments\", \"Index\", \"Length\", \"Filter\", \"Storage Type\", "
            "\"Message\", \"Update Rate\", \"Timeout\", \"Display Offset\", \"Display Scale\", \"Output Offset\", "
            "\"Output Scale\", \"Default Value\", \"Source Channel\", \"Options\", \"Output Type\", \"Output Mode\") "
            "VALUES (?, ?, 24, 16, ?, 1, ?, 100, 500, 0, '0.25', 0, '156.25', 0, 1, 0, ?, 1)"));
        for (int i = 0; ok && i < kRecords; ++i) {
            q.addBindValue(QStringLiteral("Definition %1").arg(i, 5, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("Bench record %1").arg(i));
            q.addBindValue(QStringLiteral("7E8 04 41 %1").arg(i % 256, 2, 16, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("7DF 02 01 %1").arg(i % 256, 2, 16, QLatin1Char('0')));
            q.addBindValue(int(2 << (i % 3)));
            ok = q.exec();
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
    return ok;
}

// The process's library, as the main window holds it.
vcfg::db::RecordLibrary& Library() {
    static vcfg::db::RecordLibrary library;
    return library;
}

void BM_ScanRecordNames(benchmark::State& st) {
    vcfg::db::RecordLibrary& library = vcfg::db::LoadLibrary(Library());
    for (auto _ : st) {
        if (!library.scanNames()) st.SkipWithError("scan failed");
        benchmark::DoNotOptimize(library.RecordNameCount());
    }
    if (library.RecordNameCount() != kRecords) st.SkipWithError("wrong record count");
    st.counters["records"] = library.RecordNameCount();
}
BENCHMARK(BM_ScanRecordNames)->Unit(benchmark::kMillisecond);

// The editor's opening when the main timer's rebuild has left the library
// loaded (the usual case).
void BM_OpenEditor(benchmark::State& st) {
    vcfg::Device device;
    vcfg::db::LoadLibrary(Library());
    for (auto _ : st) {
        vcfg::Form2 editor(device, Library());
        benchmark::DoNotOptimize(&editor);
        st.PauseTiming();
        editor.Unload();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond);

// The same, up to the window drawn on the screen.
void BM_OpenAndShowEditor(benchmark::State& st) {
    vcfg::Device device;
    vcfg::db::LoadLibrary(Library());
    for (auto _ : st) {
        vcfg::Form2 editor(device, Library());
        editor.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(editor.grab());
        st.PauseTiming();
        editor.Unload();
        editor.hide();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndShowEditor)->Unit(benchmark::kMillisecond);

// The editor's opening when the library must be loaded first (the table
// opened and scanned).
void BM_OpenEditorColdDatabase(benchmark::State& st) {
    vcfg::Device device;
    for (auto _ : st) {
        st.PauseTiming();
        vcfg::db::UnloadLibrary(Library());
        st.ResumeTiming();
        vcfg::Form2 editor(device, Library());
        benchmark::DoNotOptimize(&editor);
    }
}
BENCHMARK(BM_OpenEditorColdDatabase)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prompt::ScriptedPrompter quiet; // no box may wait for a user
    bool onServer = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--engine=postgresql") == 0) onServer = true;
    if (!MakeLargeTable(onServer)) {
        if (!g_server.isEmpty()) Server("stop");
        std::fprintf(stderr, "configdb_bench: cannot build the table\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Library().unload();
    if (!g_server.isEmpty()) Server("stop");
    QDir::setCurrent(QDir::tempPath());
    return 0;
}
