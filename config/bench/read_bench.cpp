// Read Config to the last tile filled, against vantor-sim pacing its output
// at 115200 baud, as a ratio to the wire time of the full report. The target
// allows the wire time plus one 100 ms tick of the main timer, and a fifth
// more: time <= 1.2 × (wire + 100 ms).
//
//   config-read-bench [runs]        (default 5 runs; prints every run)
//
// The report's size is measured first by asking the simulator directly on
// its pseudo-terminal; then the configurator (offscreen, real control)
// connects, and each run presses Read Config and waits until every tile
// shows its name, comment and picture again.
#include "configcore/configstate.h"
#include "form1.h"
#include "simlink.h"

#include "prompt/prompt.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using vcfg::Form1;
using vcfg::state;
using vcfg::test::ReportBytes;

// Short slices: the time to the last tile is what is measured.
constexpr int kSliceMs = 5;
bool WaitFor(const std::function<bool()>& done, int ms) { return vcfg::test::WaitFor(done, ms, kSliceMs); }

bool TilesFilled(const Form1& w) {
    for (int i = 0; i < Form1::kTiles; ++i)
        if (!w.Text1[i]->isVisible() || !w.Text2[i]->isVisible() || !w.Picture1[i]->isVisible()) return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    vcfg::test::SimProcess sim({"--pace", "--no-live", "--nvram", dir.filePath("nvram")});
    if (sim.pty().isEmpty()) {
        std::fprintf(stderr, "config-read-bench: %s\n", qPrintable(sim.error()));
        return 1;
    }
    const long bytes = ReportBytes(sim.pty());
    if (bytes <= 0) {
        std::fprintf(stderr, "config-read-bench: no report from the simulator\n");
        return 1;
    }
    const double wire = bytes * 10.0 / 115200.0; // 8N1: ten bits a byte
    const double limit = 1.2 * (wire + 0.1);
    std::printf("full report: %ld bytes, %.1f ms on the wire at 115200 baud; target %.1f ms (ratio %.3f)\n", bytes,
                wire * 1000, limit * 1000, limit / wire);

    qputenv("VANTOR_COM1", sim.pty().toLocal8Bit());
    prompt::ScriptedPrompter prompts; // nothing may wait for a person
    // Start on COM1 without the port dialog.
    QFile ini(dir.path() + "/vantor/VantorConfig.ini");
    QDir().mkpath(dir.path() + "/vantor");
    if (ini.open(QIODevice::WriteOnly)) {
        ini.write("[Communications]\nCOM Port= 1\n");
        ini.close();
    }
    Form1 w;
    if (!w.control()) {
        std::fprintf(stderr, "config-read-bench: the control could not be loaded\n");
        return 1;
    }
    w.show();
    w.findChild<QAction*>("mnuConnect")->trigger();
    if (!WaitFor([&] { return w.device().LinkEstablished; }, 5000) || !WaitFor([&] { return TilesFilled(w); }, 10000)) {
        std::fprintf(stderr, "config-read-bench: no connection or no first read (%s)\n",
                     qPrintable(prompts.texts().join("; ")));
        return 1;
    }
    WaitFor([] { return false; }, static_cast<int>(wire * 1000) + 300); // let the first report end

    // Read Config hides every tile's texts; the simulator reports output
    // after output, code 0 to 18, so the comment of output 16 is the last
    // line of the report and its tile the last one filled.
    std::vector<double> ratios;
    auto* read = w.findChild<QPushButton*>("Command2");
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        read->click();
        const bool ok = WaitFor([&] { return TilesFilled(w); }, 10000);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!ok) {
            std::fprintf(stderr, "config-read-bench: run %d did not complete\n", run + 1);
            return 1;
        }
        ratios.push_back(seconds / wire);
        std::printf("run %d: %.1f ms, ratio %.3f\n", run + 1, seconds * 1000, seconds / wire);
        WaitFor([] { return false; }, 300);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("ratio (time / wire time): median %.3f, worst %.3f, target <= %.3f\n", ratios[ratios.size() / 2],
                ratios.back(), limit / wire);
    w.close();
    return ratios.back() <= limit / wire ? 0 : 2;
}
