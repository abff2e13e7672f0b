// config-idle-bench: the configurator's cost at rest and at start, each next
// to a bare Qt window (qt-bare-window) measured the same way in the same run,
// on an Xvfb server of the benchmark's own.
//
//   config-idle-bench [--seconds N] [--warm W] [--rounds R]
//       The CPU share (user + system time from /proc/PID/stat over N seconds,
//       default 30, after W seconds at rest, default 60, so that the tiles'
//       trends hold their whole minute) of: the bare window; VantorConfig connected to vantor-sim
//       without live values (--no-live); with live values at the simulator's
//       rates; and with live values and the Live Values window open. R rounds
//       (default 3) run the four interleaved; the medians are printed. The
//       configurator runs in demo mode, which connects and reads, and stays.
//       Target: at most 2 % of a core with live values, window open or not.
//   config-idle-bench --start [--rounds R]
//       Start to first paint (from just before the program is started to
//       the first paint reaching the X server) and peak resident memory of
//       VantorConfig against the bare window, R rounds (default 9)
//       interleaved, medians and their ratios. Target: at most 1.3 for both.
//       The CPU time of each run (user + system until it quit, first paint
//       and tear-down) is printed beside: on a loaded machine it moves far
//       less than the wall time does.
//       The bare window with a line of text (qt-bare-window --text) runs
//       beside them, its ratios printed too: the empty window loads no
//       fonts, which any window with a caption must. The target is judged
//       against the empty window.
//
// Exit status: 0 when the targets are met, 2 when not, 1 when something
// could not be measured.
#include "simlink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using vcfg::test::BinDir;
using vcfg::test::WaitFor;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// User plus system time of a process in seconds, all its threads; nullopt
// when it is gone.
std::optional<double> CpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray stat = f.readAll();
    // The command name in parentheses may hold blanks; fields count after it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Fields 14 and 15 of the line (utime, stime) are the 12th and 13th after
    // the name.
    if (fields.size() < 13) return std::nullopt;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// An X server for the run: Xvfb on a display number it picks itself.
class XServer {
public:
    bool start() {
        proc_.setProgram(QStringLiteral("Xvfb"));
        proc_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1600x1200x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        proc_.start();
        if (!proc_.waitForStarted(5000)) return false;
        if (!WaitFor([&] { return proc_.canReadLine() || proc_.state() != QProcess::Running; }, 10000)) return false;
        const QByteArray number = proc_.readLine().trimmed();
        if (number.isEmpty()) return false;
        display_ = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    ~XServer() {
        proc_.terminate();
        proc_.waitForFinished(5000);
    }
    const QString& display() const { return display_; }

private:
    QProcess proc_;
    QString display_;
};

// A home of the configurator's own: its port COM1 (the simulator's line
// when given), no port dialog.
QProcessEnvironment HomeFor(const QTemporaryDir& home, const QString& display, const QString& pty) {
    QDir().mkpath(home.filePath(QStringLiteral("config/vantor")));
    QFile ini(home.filePath(QStringLiteral("config/vantor/VantorConfig.ini")));
    if (ini.open(QIODevice::WriteOnly)) ini.write("[Communications]\nCOM Port= 1\n");
    QProcessEnvironment env = vcfg::test::IsolatedEnvironment(home.path());
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!pty.isEmpty()) {
        env.insert(QStringLiteral("VANTOR_COM1"), pty);
        QFile profile(home.filePath(QStringLiteral("config/vantor/QZ5Parser.ini")));
        if (profile.open(QIODevice::WriteOnly)) profile.write(("[Serial Ports]\nCOM1=" + pty + "\n").toLocal8Bit());
    }
    return env;
}

// ---------------------------------------------------------------------------
// CPU share at rest

enum class Idle { BareWindow, NoLive, Live, LiveWindow };
constexpr Idle kIdleKinds[] = {Idle::BareWindow, Idle::NoLive, Idle::Live, Idle::LiveWindow};

const char* NameOf(Idle kind) {
    switch (kind) {
    case Idle::BareWindow: return "bare Qt window";
    case Idle::NoLive: return "VantorConfig connected, no live values";
    case Idle::Live: return "VantorConfig connected, live values";
    case Idle::LiveWindow: return "VantorConfig connected, live values, Live Values window";
    }
    return "";
}

// One measurement: starts what `kind` names, waits until it is at rest
// (connected, read, and the window open where asked), then takes the CPU
// share over `seconds`. nullopt, with why, when it did not get there.
std::optional<double> IdleShare(Idle kind, const QString& display, int warm, int seconds, QString* why) {
    QTemporaryDir home;
    std::optional<vcfg::test::SimProcess> sim;
    if (kind != Idle::BareWindow) {
        QStringList options{QStringLiteral("--pace"), QStringLiteral("--nvram"), home.filePath("nvram")};
        if (kind == Idle::NoLive) options << QStringLiteral("--no-live");
        sim.emplace(options);
        if (sim->pty().isEmpty()) {
            *why = sim->error();
            return std::nullopt;
        }
    }
    QProcessEnvironment env = HomeFor(home, display, sim ? sim->pty() : QString());
    QProcess app;
    app.setWorkingDirectory(home.path());
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.setStandardErrorFile(home.filePath(QStringLiteral("stderr.txt")));
    // Ready: the bare window's first paint; the configurator's demo mode
    // saves main-window.png once every tile is filled and live-values.png
    // once the Live Values window is open.
    QByteArray ready = "first-paint-ns";
    if (kind == Idle::BareWindow) {
        env.insert(QStringLiteral("VANTOR_FIRST_PAINT"), QStringLiteral("print"));
        app.setProgram(BinDir() + QStringLiteral("/qt-bare-window"));
    } else {
        env.insert(QStringLiteral("VANTOR_DEMO"), QStringLiteral("1"));
        env.insert(QStringLiteral("VANTOR_DEMO_DIR"), home.filePath(QStringLiteral("shots")));
        env.insert(QStringLiteral("VANTOR_DEMO_LINGER"), QStringLiteral("forever"));
        env.insert(QStringLiteral("VANTOR_DEMO_TIMEOUT"), QStringLiteral("60"));
        if (kind == Idle::LiveWindow) env.insert(QStringLiteral("VANTOR_DEMO_LIVE"), QStringLiteral("1"));
        ready = kind == Idle::LiveWindow ? "live-values.png" : "main-window.png";
        app.setProgram(BinDir() + QStringLiteral("/VantorConfig"));
    }
    app.setProcessEnvironment(env);
    app.start();
    QByteArray out;
    const bool started = WaitFor(
        [&] {
            out += app.readAllStandardOutput();
            return out.contains(ready) || app.state() == QProcess::NotRunning;
        },
        70'000);
    if (!started || app.state() != QProcess::Running) {
        *why = QStringLiteral("%1 did not get ready (%2)")
                   .arg(QString::fromLatin1(NameOf(kind)), QString::fromLocal8Bit(out));
        app.kill();
        app.waitForFinished(5000);
        return std::nullopt;
    }
    // Settle (the first read's echoes, the window's first paints), and let
    // the trends fill.
    WaitFor([] { return false; }, 1000 * (kind == Idle::BareWindow ? 2 : std::max(2, warm)), 200);
    const auto before = CpuSeconds(app.processId());
    QElapsedTimer wall;
    wall.start();
    WaitFor([&] { return app.state() != QProcess::Running; }, seconds * 1000, 200);
    const auto after = CpuSeconds(app.processId());
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished(5000);
    }
    if (!before || !after) {
        *why = QStringLiteral("%1 ended during the measurement").arg(QString::fromLatin1(NameOf(kind)));
        return std::nullopt;
    }
    return (*after - *before) / elapsed;
}

int RunIdle(const QString& display, int warm, int seconds, int rounds) {
    std::vector<std::vector<double>> shares(std::size(kIdleKinds));
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < std::size(kIdleKinds); ++k) {
            QString why;
            const auto share = IdleShare(kIdleKinds[k], display, warm, seconds, &why);
            if (!share) {
                std::fprintf(stderr, "config-idle-bench: %s\n", qPrintable(why));
                return 1;
            }
            shares[k].push_back(*share * 100);
            std::printf("round %d: %-56s %6.2f %% of a core\n", round + 1, NameOf(kIdleKinds[k]), *share * 100);
            std::fflush(stdout);
        }
    std::printf("\nCPU share over %d s after %d s at rest, median of %d interleaved rounds (target: at most 2 %% "
                "with live values):\n",
                seconds, warm, rounds);
    for (std::size_t k = 0; k < std::size(kIdleKinds); ++k)
        std::printf("  %-56s %6.2f %% of a core\n", NameOf(kIdleKinds[k]), Median(shares[k]));
    const bool met = Median(shares[2]) <= 2.0 && Median(shares[3]) <= 2.0;
    std::printf("target %s\n", met ? "met" : "NOT met");
    return met ? 0 : 2;
}

// ---------------------------------------------------------------------------
// Start to first paint

struct Start {
    double ms = 0;    // from just before the program starts to its first paint
    double rssMb = 0; // peak resident memory until it quit
    double cpuMs = 0; // user + system time until it quit
};

// Runs `program` with VANTOR_FIRST_PAINT=exit and waits for it; fork and
// wait4 directly, for the child's own peak memory.
std::optional<Start> StartOnce(const QStringList& command, const QProcessEnvironment& env, const QString& dir) {
    std::vector<std::string> vars;
    for (const QString& k : env.keys()) vars.push_back((k + QLatin1Char('=') + env.value(k)).toStdString());
    vars.push_back("VANTOR_FIRST_PAINT=exit");
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string path = command.front().toStdString(), cwd = dir.toStdString();
    std::vector<std::string> args;
    for (const QString& a : command) args.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    const std::int64_t begin = MonotonicNs();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    long long paintedNs = 0;
    const std::size_t at = text.find("first-paint-ns ");
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "first-paint-ns %lld", &paintedNs) != 1)
        return std::nullopt;
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return Start{double(paintedNs - begin) / 1e6, double(usage.ru_maxrss) / 1024.0,
                 ms(usage.ru_utime) + ms(usage.ru_stime)};
}

int RunStart(const QString& display, int rounds) {
    QTemporaryDir home;
    const QProcessEnvironment env = HomeFor(home, display, QString());
    const QString bare = BinDir() + QStringLiteral("/qt-bare-window");
    const QStringList commands[] = {
        {bare}, {bare, QStringLiteral("--text")}, {BinDir() + QStringLiteral("/VantorConfig")}};
    constexpr int kPrograms = 3;
    std::vector<double> ms[kPrograms], rss[kPrograms], cpu[kPrograms];
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < kPrograms; ++k) {
            const auto s = StartOnce(commands[k], env, home.path());
            if (!s) {
                std::fprintf(stderr, "config-idle-bench: %s printed no first paint\n",
                             qPrintable(commands[k].join(' ')));
                return 1;
            }
            ms[k].push_back(s->ms);
            rss[k].push_back(s->rssMb);
            cpu[k].push_back(s->cpuMs);
        }
    double t[kPrograms], r[kPrograms], c[kPrograms];
    for (int k = 0; k < kPrograms; ++k) t[k] = Median(ms[k]), r[k] = Median(rss[k]), c[k] = Median(cpu[k]);
    std::printf("start to first paint under Xvfb, median of %d interleaved rounds:\n", rounds);
    std::printf("  bare Qt window            %7.1f ms  %6.1f MB peak RSS  %6.1f ms CPU\n", t[0], r[0], c[0]);
    std::printf("  bare Qt window with text  %7.1f ms  %6.1f MB peak RSS  %6.1f ms CPU\n", t[1], r[1], c[1]);
    std::printf("  VantorConfig              %7.1f ms  %6.1f MB peak RSS  %6.1f ms CPU\n", t[2], r[2], c[2]);
    std::printf("  ratio to the bare window  %7.2f x   %6.2f x            %6.2f x (target: at most 1.30 for the "
                "first two)\n",
                t[2] / t[0], r[2] / r[0], c[2] / c[0]);
    std::printf("  ratio to the one with text%7.2f x   %6.2f x            %6.2f x\n", t[2] / t[1], r[2] / r[1],
                c[2] / c[1]);
    const bool met = t[2] / t[0] <= 1.3 && r[2] / r[0] <= 1.3;
    std::printf("target %s\n", met ? "met" : "NOT met");
    return met ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool start = false;
    int seconds = 30, warm = 60, rounds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--start") start = true;
        else if (a == "--seconds" && i + 1 < argc) seconds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--warm" && i + 1 < argc) warm = std::max(0, std::atoi(argv[++i]));
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr,
                         "usage: config-idle-bench [--seconds N] [--warm W] [--rounds R] | --start [--rounds R]\n");
            return 1;
        }
    }
    XServer x;
    if (!x.start()) {
        std::fprintf(stderr, "config-idle-bench: Xvfb could not be started\n");
        return 1;
    }
    return start ? RunStart(x.display(), rounds ? rounds : 9)
                 : RunIdle(x.display(), warm, seconds, rounds ? rounds : 3);
}
