// vantorctl provision of N units at once against N vantor-sim pacing their
// output at 115200 baud, as a ratio to the time of one unit measured in the
// same run. Every round starts fresh simulators (factory settings, so each
// unit gets the whole write), runs the program from its start to its end
// with --save, and goes N = 1, 4, 8 interleaved; the ratio is of the medians.
//
//   vantorctl-provision-bench [runs]     (default 5; prints every run)
#include "simlink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Four settings of each output: 64 puts and their echoes on the wire.
QByteArray Profile() {
    QByteArray p;
    for (int output = 1; output <= 16; ++output)
        p += QStringLiteral("[Output %1]\nMessage = \"7DF 02 01 %2\"\nComments = \"bench comment %1\"\n"
                            "Name = \"Bench %1\"\nOutputOffset = %3\n")
                 .arg(output)
                 .arg(output, 2, 16, QLatin1Char('0'))
                 .arg(100 + output)
                 .toUtf8();
    return p;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    constexpr double kTarget = 1.2;
    const int sizes[] = {1, 4, 8};

    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    const QString profile = dir.filePath(QStringLiteral("profile.txt"));
    {
        QFile f(profile);
        if (!f.open(QIODevice::WriteOnly) || f.write(Profile()) < 0) return 1;
    }
    std::map<int, std::vector<double>> times;
    for (int run = 1; run <= runs; ++run) {
        for (const int n : sizes) {
            std::vector<std::unique_ptr<vcfg::test::SimProcess>> sims;
            QStringList ports;
            for (int i = 0; i < n; ++i) {
                const QString link = dir.filePath(QStringLiteral("unit%1-%2-%3").arg(run).arg(n).arg(i));
                sims.push_back(std::make_unique<vcfg::test::SimProcess>(
                    QStringList{QStringLiteral("--pace"), QStringLiteral("--no-live"), QStringLiteral("--link"), link}));
                if (sims.back()->pty().isEmpty()) {
                    std::fprintf(stderr, "vantorctl-provision-bench: %s\n", qPrintable(sims.back()->error()));
                    return 1;
                }
                ports << link;
            }
            QProcess p;
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QElapsedTimer clock;
            clock.start();
            p.start(vcfg::test::BinDir() + QStringLiteral("/vantorctl"),
                    {QStringLiteral("provision"), profile, QStringLiteral("--ports"), ports.join(QLatin1Char(',')),
                     QStringLiteral("--save"), QStringLiteral("--report"), dir.filePath(QStringLiteral("reports"))});
            if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                std::fprintf(stderr, "vantorctl-provision-bench: N = %d failed:\n%s\n", n,
                             p.readAllStandardOutput().constData());
                return 1;
            }
            const double ms = clock.nsecsElapsed() / 1e6;
            times[n].push_back(ms);
            std::printf("run %d  N = %d  %.1f ms\n", run, n, ms);
            std::fflush(stdout);
        }
    }
    const double one = Median(times[1]);
    bool met = true;
    for (const int n : sizes) {
        const double ratio = Median(times[n]) / one;
        if (n > 1 && ratio > kTarget) met = false;
        std::printf("N = %d: median %.1f ms, %.2fx the time of one unit\n", n, Median(times[n]), ratio);
    }
    std::printf("target: N units in at most %.1fx the time of one: %s\n", kTarget, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
