// vantorctl read of a whole device against vantor-sim pacing its output at
// 115200 baud, as a ratio to the wire time of the full report measured in
// the same run: the read itself (connect, ping, full report, every setting
// taken from the control) with vantorctl's own connection code in this
// process, and the whole program from its start to its end.
//
//   vantorctl-read-bench [runs]     (default 5; prints every run)
//
// The report's size is measured first by asking the simulator directly on
// its pseudo-terminal.
#include "devicelink.h"
#include "settingstransfer.h"
#include "simlink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    constexpr double kTarget = 1.05;

    QTemporaryDir dir;
    vcfg::test::SimProcess sim({"--pace", "--no-live"});
    if (sim.pty().isEmpty()) {
        std::fprintf(stderr, "vantorctl-read-bench: %s\n", qPrintable(sim.error()));
        return 1;
    }
    double delivered = 0;
    const long bytes = vcfg::test::ReportBytes(sim.pty(), &delivered);
    if (bytes <= 0) {
        std::fprintf(stderr, "vantorctl-read-bench: no report from the simulator\n");
        return 1;
    }
    const double wire = bytes * 10.0 / 115200.0; // 8N1: ten bits a byte
    std::printf("full report: %ld bytes, %.1f ms on the wire at 115200 baud; the simulator delivers it in %.1f ms\n",
                bytes, wire * 1000, delivered * 1000);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    qputenv("XDG_STATE_HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    QString why;
    const auto port = vctl::ResolvePort(sim.pty(), &why);
    std::vector<double> reads;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        {
            vctl::DeviceLink link;
            const double start = clock.nsecsElapsed() / 1e6;
            if (!link.Connect(*port)) return 1;
            const double connected = clock.nsecsElapsed() / 1e6;
            if (!link.WaitForRead()) return 1;
            // Where the time goes: making the control and opening the port
            // until the device's first answer, then the report.
            std::printf("read %d: control %.1f ms, connect and first answer %.1f ms, report %.1f ms\n", run + 1, start,
                        connected - start, clock.nsecsElapsed() / 1e6 - connected);
            const auto device = vcfg::settings::FromControl(link.firmware());
            if (device.outputs.size() != 16) return 1;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        reads.push_back(seconds / wire);
        std::printf("read %d: %.1f ms, ratio %.3f\n", run + 1, seconds * 1000, seconds / wire);
    }

    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        p.start(vcfg::test::BinDir() + QStringLiteral("/vantorctl"),
                {QStringLiteral("read"), QStringLiteral("--port"), sim.pty(), QStringLiteral("-o"),
                 dir.filePath(QStringLiteral("device.txt"))});
        const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!ok) {
            std::fprintf(stderr, "vantorctl-read-bench: run %d failed: %s\n", run + 1,
                         p.readAllStandardError().constData());
            return 1;
        }
        ratios.push_back(seconds / wire);
        std::printf("program %d: %.1f ms, ratio %.3f\n", run + 1, seconds * 1000, seconds / wire);
    }
    std::sort(reads.begin(), reads.end());
    std::sort(ratios.begin(), ratios.end());
    std::printf("ratio (the read / wire time of the report): median %.3f, worst %.3f, target <= %.2f\n",
                reads[reads.size() / 2], reads.back(), kTarget);
    std::printf("ratio (the whole vantorctl read program / wire time): median %.3f, worst %.3f\n",
                ratios[ratios.size() / 2], ratios.back());
    return reads[reads.size() / 2] <= kTarget ? 0 : 2;
}
