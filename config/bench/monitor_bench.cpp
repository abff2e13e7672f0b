// config-monitor-bench: how long the event loop of a window with the protocol
// monitor open waits while lines of garbage flood in, against the same window
// with no flood, measured in the same run. A probe timer asks for a tick every
// 5 ms; its lateness is the latency a user's click would meet. Floods: the
// serial line's own rate (11.5 kB/s) and 1 MB as fast as the loop takes it.
#include "protocolmonitor.h"

#include "linkctl/wiretap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Latency {
    double p50 = 0, p99 = 0, max = 0;
    int rows = 0;
};

// Runs the event loop for `ms`, feeding `bytesPerTick` bytes of garbage lines
// every 10 ms (0: none), and measures the probe's lateness.
Latency Run(vcfg::monitor::ProtocolMonitor& mon, int ms, std::size_t bytesPerTick, std::size_t totalBytes) {
    QRandomGenerator random(11);
    std::size_t fed = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        std::size_t tick = 0;
        while (tick < bytesPerTick && fed < totalBytes) {
            std::string line(1 + random.bounded(60), 'x');
            for (char& ch : line) {
                ch = static_cast<char>(random.bounded(256));
                if (ch == '\r') ch = '?';
            }
            line += "\r\n";
            mon.log().append(QZ5_WIRE_RECEIVED, static_cast<std::uint64_t>(clock.nsecsElapsed() / 1000), line.data(),
                             line.size());
            tick += line.size();
            fed += line.size();
        }
    });
    if (bytesPerTick) feeder.start(10);
    std::vector<double> late;
    qint64 last = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        late.push_back(std::max(0.0, (now - last) / 1e6 - 5.0));
        last = now;
    });
    probe.start(5);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    std::sort(late.begin(), late.end());
    Latency l;
    if (!late.empty()) {
        l.p50 = late[late.size() / 2];
        l.p99 = late[late.size() * 99 / 100];
        l.max = late.back();
    }
    l.rows = mon.log().rowCount();
    return l;
}

void Print(const char* what, const Latency& l) {
    std::printf("%-44s p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  rows %d\n", what, l.p50, l.p99, l.max, l.rows);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1100, 700);
    auto* mon = vcfg::monitor::ShowProtocolMonitor(&window, nullptr);
    window.show();
    mon->filter().setHidePings(true);

    const Latency idle = Run(*mon, 3000, 0, 0);
    Print("no flood", idle);
    mon->log().clear();
    const Latency line = Run(*mon, 3000, 115, std::size_t(-1)); // 11.5 kB/s
    Print("garbage at the line rate (11.5 kB/s)", line);
    mon->log().clear();
    const Latency flood = Run(*mon, 8000, 20000, 1024 * 1024); // 2 MB/s until 1 MB is in
    Print("1 MB of garbage at 2 MB/s", flood);
    std::printf("p99 latency under the 1 MB flood / without flood: %+.2f ms\n", flood.p99 - idle.p99);
    return 0;
}
