// vantorctl read of a whole device against vantor-sim pacing its output at
// 115200 baud, as a ratio to the wire time of the full report measured in
// the same run: the read itself (connect, ping, full report, every setting
// taken from the control) with vantorctl's own connection code in this
// process, and the whole program from its start to its end. Each round reads
// the local pseudo-terminal, then the same device model through a ser2net
// on 127.0.0.1 over RFC 2217 and over raw TCP (simulators of their own, so
// the local port is never held by a server), interleaved.
//
//   vantorctl-read-bench [runs]     (default 5; prints every run)
//
// The report's size is measured first by asking the simulator directly on
// its pseudo-terminal.
#include "configcore/settingstransfer.h"
#include "devicelink.h"
#include "simlink.h"
#include "testing/ser2net.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Target {
    const char* name;
    QString port;
    std::vector<double> reads, programs;
};

} // namespace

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
    // A server and a simulator for each kind: ser2net keeps a node a moment
    // after its client left, and the next kind must not find it in use.
    vcfg::test::SimProcess behindTelnet({"--pace", "--no-live"});
    vcfg::test::SimProcess behindRaw({"--pace", "--no-live"});
    vantor::testing::Ser2netServer telnetServer(behindTelnet.pty());
    vantor::testing::Ser2netServer rawServer(behindRaw.pty());
    for (const auto* server : {&telnetServer, &rawServer})
        if (!server->ok()) {
            std::fprintf(stderr, "vantorctl-read-bench: %s\n", qPrintable(server->error()));
            return 1;
        }
    Target targets[] = {{"local", sim.pty(), {}, {}},
                        {"rfc2217", telnetServer.telnetUrl(), {}, {}},
                        {"raw tcp", rawServer.rawUrl(), {}, {}}};
    for (int run = 0; run < runs; ++run) {
        for (Target& t : targets) {
            QString why;
            const auto port = vctl::ResolvePort(t.port, &why);
            if (!port) return 1;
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
                std::printf("read %d %s: control %.1f ms, connect and first answer %.1f ms, report %.1f ms\n", run + 1,
                            t.name, start, connected - start, clock.nsecsElapsed() / 1e6 - connected);
                const auto device = vcfg::settings::FromControl(link.session().device(), link.firmware());
                if (device.outputs.size() != 16) return 1;
            }
            const double seconds = clock.nsecsElapsed() / 1e9;
            t.reads.push_back(seconds / wire);
            std::printf("read %d %s: %.1f ms, ratio %.3f\n", run + 1, t.name, seconds * 1000, seconds / wire);
        }
    }

    for (int run = 0; run < runs; ++run) {
        for (Target& t : targets) {
            QProcess p;
            p.setProcessEnvironment(env);
            QElapsedTimer clock;
            clock.start();
            p.start(vcfg::test::BinDir() + QStringLiteral("/vantorctl"),
                    {QStringLiteral("read"), QStringLiteral("--port"), t.port, QStringLiteral("-o"),
                     dir.filePath(QStringLiteral("device.txt"))});
            const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            const double seconds = clock.nsecsElapsed() / 1e9;
            if (!ok) {
                std::fprintf(stderr, "vantorctl-read-bench: run %d (%s) failed: %s\n", run + 1, t.name,
                             p.readAllStandardError().constData());
                return 1;
            }
            t.programs.push_back(seconds / wire);
            std::printf("program %d %s: %.1f ms, ratio %.3f\n", run + 1, t.name, seconds * 1000, seconds / wire);
        }
    }
    for (const Target& t : targets)
        std::printf("ratio %-8s the read / wire time: median %.3f, worst %.3f; the whole program: median %.3f, "
                    "worst %.3f\n",
                    t.name, Median(t.reads), *std::max_element(t.reads.begin(), t.reads.end()), Median(t.programs),
                    *std::max_element(t.programs.begin(), t.programs.end()));
    std::printf("target for the local read: median <= %.2f\n", kTarget);
    return Median(targets[0].reads) <= kTarget ? 0 : 2;
}
