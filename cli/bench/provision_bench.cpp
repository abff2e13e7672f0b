// vantorctl provision of N units at once against N vantor-sim pacing their
// output at 115200 baud, as a ratio to the time of one unit measured in the
// same run. Every round starts fresh simulators (factory settings, so each
// unit gets the whole write), runs the program from its start to its end
// with --save, and goes N = 1, 4, 8 interleaved; the ratio is of the medians.
// The reports' time of the write step is put beside the time the echoes of
// its puts take on the wire.
//
//   vantorctl-provision-bench [runs]     (default 5; prints every run)
#include "simlink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Four settings of each output: 64 puts and their echoes on the wire.
// *echoBytes, when given, is what the echoes take on the wire
// ("QZ5 c,k,value" and CR LF each).
QByteArray Profile(long* echoBytes = nullptr) {
    QByteArray p;
    long bytes = 0;
    for (int output = 1; output <= 16; ++output) {
        const QString message = QStringLiteral("7DF 02 01 %1").arg(output, 2, 16, QLatin1Char('0'));
        const QString comment = QStringLiteral("bench comment %1").arg(output);
        const QString name = QStringLiteral("Bench %1").arg(output);
        const QString offset = QString::number(100 + output);
        p += QStringLiteral("[Output %1]\nMessage = \"%2\"\nComments = \"%3\"\nName = \"%4\"\nOutputOffset = %5\n")
                 .arg(output)
                 .arg(message, comment, name, offset)
                 .toUtf8();
        // Message 2, OutputOffset 7, Name 11, Comments 18.
        for (const auto& [code, value] : {std::pair{2, message}, {7, offset}, {11, name}, {18, comment}})
            bytes += QStringLiteral("QZ5 %1,%2,%3\r\n").arg(output).arg(code).arg(value).size();
    }
    if (echoBytes) *echoBytes = bytes;
    return p;
}

// The reports' time of the write step, from the folder's JSON files.
std::vector<double> WriteTimes(const QString& folder) {
    std::vector<double> out;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonObject r = QJsonDocument::fromJson(f.readAll()).object();
        out.push_back(r.value(QStringLiteral("durations")).toObject().value(QStringLiteral("writing")).toDouble());
    }
    return out;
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
    long echoBytes = 0;
    {
        QFile f(profile);
        if (!f.open(QIODevice::WriteOnly) || f.write(Profile(&echoBytes)) < 0) return 1;
    }
    // 8 data bits, a start and a stop bit per byte.
    const double echoWireMs = echoBytes * 10.0 / 115200.0 * 1000.0;
    std::vector<double> writes;
    std::map<int, std::vector<double>> times;
    for (int run = 1; run <= runs; ++run) {
        for (const int n : sizes) {
            std::vector<std::unique_ptr<vcfg::test::SimProcess>> sims;
            QStringList ports;
            for (int i = 0; i < n; ++i) {
                const QString link = dir.filePath(QStringLiteral("unit%1-%2-%3").arg(run).arg(n).arg(i));
                sims.push_back(std::make_unique<vcfg::test::SimProcess>(QStringList{
                    QStringLiteral("--pace"), QStringLiteral("--no-live"), QStringLiteral("--link"), link}));
                if (sims.back()->pty().isEmpty()) {
                    std::fprintf(stderr, "vantorctl-provision-bench: %s\n", qPrintable(sims.back()->error()));
                    return 1;
                }
                ports << link;
            }
            const QString reports = dir.filePath(QStringLiteral("reports-%1-%2").arg(run).arg(n));
            QProcess p;
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QElapsedTimer clock;
            clock.start();
            p.start(vcfg::test::BinDir() + QStringLiteral("/vantorctl"),
                    {QStringLiteral("provision"), profile, QStringLiteral("--ports"), ports.join(QLatin1Char(',')),
                     QStringLiteral("--save"), QStringLiteral("--report"), reports});
            if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                std::fprintf(stderr, "vantorctl-provision-bench: N = %d failed:\n%s\n", n,
                             p.readAllStandardOutput().constData());
                return 1;
            }
            const double ms = clock.nsecsElapsed() / 1e6;
            times[n].push_back(ms);
            for (const double w : WriteTimes(reports)) writes.push_back(w);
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
    std::printf("write step of a unit (64 settings, each echo checked): median %.1f ms, %.2fx the %.1f ms its "
                "echoes take on the wire\n",
                Median(writes), Median(writes) / echoWireMs, echoWireMs);
    return met ? 0 : 1;
}
