// ParseCommands over an in-memory port fed with a full report of sixteen
// channels, against the serial line rate: 115200 baud carries 11,520 bytes
// per second (ten bits per byte). The counter line_rate_x is how many times
// faster than the line the reports are handled; the target is 2,000.
// The same run with a wire observer that counts bytes must keep at least 0.8
// of the speed without one: the program ends by printing that ratio of the
// medians of interleaved repetitions (nine unless the flags say otherwise),
// and exits 3 when it is not met.
#include "host/dispatch.h"
#include "linkctl/control.h"
#include "linkctl/link_state.h"
#include "linkctl/protocol.h"
#include "linkctl/serial.h"
#include "linkctl/wiretap.h"
#include "testing/benchreport.h"
#include "testing/fakeserial.h"
#include "testing/pty.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>

using namespace linkctl;

namespace {

constexpr double kLineBytesPerSecond = 115200.0 / 10.0;

// A host that looks at every event's values, as the configurator's handlers do.
class Host : public host::EventSink {
public:
    std::size_t events = 0;
    std::size_t checksum = 0;
    void OnEvent(host::DispId id, std::span<const host::Variant> params) override {
        ++events;
        checksum += static_cast<std::size_t>(id);
        // Adding up the text sizes makes reading each value part of the measured work.
        for (const auto& p : params)
            if (p.type() == host::VarType::Text) checksum += p.toText().size();
    }
};

// What the device sends after "QZ5 0,1": every setting of outputs 1 to 16.
std::string FullReport() {
    static const char* names[16] = {"Engine Speed",      "Vehicle Speed",     "Coolant Temp",    "Intake Air Temp",
                                    "Throttle Position", "Mass Air Flow",     "Fuel Level",      "Engine Load",
                                    "Timing Advance",    "Manifold Pressure", "Battery Voltage", "Ambient Temp",
                                    "Oil Temp",          "Fuel Rate",         "Lambda",          "Spare"};
    std::string s;
    // Each channel adds 19 lines, 304 in all. parseFullReport() multiplies by the same 16 and 19,
    // so a line added or removed here must be matched there.
    for (int c = 1; c <= 16; ++c) {
        namespace k = protocol::code;
        s += protocol::EncodeInteger(c, k::SourceChannel, c <= 10 ? 1 : 2);
        s += protocol::EncodeText(c, k::Message, "7DF 02 01 0C");
        s += protocol::EncodeText(c, k::Filter, "7E8 04 41 0C");
        s += protocol::EncodeInteger(c, k::Index, 24);
        s += protocol::EncodeInteger(c, k::Length, c % 3 ? 8 : 16);
        s += protocol::EncodeInteger(c, k::StorageType, c % 3);
        s += protocol::EncodeText(c, k::OutputScale, "19607.8");
        s += protocol::EncodeInteger(c, k::OutputOffset, c == 9 ? -2500000 : 0);
        s += protocol::EncodeText(c, k::DisplayScale, "0.392157");
        s += protocol::EncodeInteger(c, k::DisplayOffset, -40);
        // The rates run through four values: channel 1 gets 5, channel 2 gets 7.5, channel 3 gets
        // 10 and channel 4 gets 2.5.
        s += protocol::EncodeReal(c, k::UpdateRate, 2.5f * static_cast<float>(c % 4 + 1));
        s += protocol::EncodeText(c, k::Name, names[c - 1]);
        s += protocol::EncodeInteger(c, k::Options, 0);
        s += protocol::EncodeInteger(c, k::OutputType, c % 3 == 0 ? 8 : c % 3 == 1 ? 2 : 4);
        s += protocol::EncodeInteger(c, k::OutputMode, 1);
        s += protocol::EncodeInteger(c, k::AuxValue, 0);
        s += protocol::EncodeInteger(c, k::DefaultValue, 2500000);
        s += protocol::EncodeInteger(c, k::Timeout, 250);
        s += protocol::EncodeText(c, k::Comments, "deg C, 40 below zero at 0");
    }
    return s;
}

// The cheapest useful observer: it counts what it is shown.
struct ByteCounter {
    std::uint64_t bytes = 0;
    std::uint64_t calls = 0;
    // A static function with a self pointer, because the observer is registered as a plain
    // function plus a context pointer.
    static void observe(void* self, int, std::uint64_t, const unsigned char*, std::size_t size) {
        auto* c = static_cast<ByteCounter*>(self);
        c->bytes += size;
        ++c->calls;
    }
};

void parseFullReport(benchmark::State& state, ByteCounter* tap) {
    static linkctl::testing::FakeBackend port;
    SetSerialBackend(&port);
    const std::string report = FullReport();
    CQZ5ParserCtrl ctrl;
    ctrl.Connect();
    Host host;
    ctrl.Advise(&host);
    if (tap) SetWireObserver(&ByteCounter::observe, tap);
    for (auto _ : state) {
        // A chunk of the report's size is what the kernel hands a read of
        // a full report; the calls listed are dropped so the list stays small.
        port.incoming.push_back(report);
        port.steps.clear();
        ctrl.ParseCommands();
    }
    benchmark::DoNotOptimize(host.checksum);
    if (host.events != static_cast<std::size_t>(state.iterations()) * 16 * 19)
        state.SkipWithError("not every report became an event");
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(report.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["line_rate_x"] = benchmark::Counter(bytes / kLineBytesPerSecond, benchmark::Counter::kIsRate);
    state.counters["report_bytes"] = static_cast<double>(report.size());
    SetWireObserver(nullptr, nullptr);
    if (tap && tap->bytes != static_cast<std::uint64_t>(state.iterations()) * report.size())
        state.SkipWithError("the observer did not see every byte");
    ctrl.Advise(nullptr);
    ctrl.ClosePort();
    SetSerialBackend(nullptr);
}

void BM_ParseCommandsFullReport(benchmark::State& state) { parseFullReport(state, nullptr); }
BENCHMARK(BM_ParseCommandsFullReport)->Unit(benchmark::kMicrosecond);

void BM_ParseCommandsFullReportTapped(benchmark::State& state) {
    // The library may call this function several times with growing iteration counts, so each call
    // needs a counter that starts at zero.
    ByteCounter counter;
    parseFullReport(state, &counter);
    state.counters["tap_calls_per_report"] =
        static_cast<double>(counter.calls) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_ParseCommandsFullReportTapped)->Unit(benchmark::kMicrosecond);

// The pure report reader alone, one line of each form.
void BM_ParseReport(benchmark::State& state) {
    // The loop takes these four in turn, so the reported item rate is lines per second averaged
    // over the forms.
    const std::string lines[] = {"QZ5 3,4,16", "QZ5 12,10,2.500000", "QZ5 7,11,Oil Temp", "QZ5 5,18,deg C, 40 below"};
    std::size_t n = 0;
    for (auto _ : state) {
        const auto r = protocol::ParseReport(lines[n++ % 4]);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseReport);

// Connect asks who else holds the port before it opens it: one pass over
// every process's descriptors. Measured on a pseudo-terminal this process
// holds both ends of (so it is not among the holders).
void BM_FindNodeHolders(benchmark::State& state) {
    const testing_support::PseudoTerminal pty;
    if (!pty.ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::vector<PortHolder> holders;
    for (auto _ : state) {
        if (FindNodeHolders(pty.name(), holders) != 0) state.SkipWithError("look-up failed");
        benchmark::DoNotOptimize(holders.data());
    }
}
BENCHMARK(BM_FindNodeHolders)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The tap's ratio compares medians of interleaved repetitions, so a
    // burst of load on a shared machine does not decide it; flags given on
    // the command line still win.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=9", interleave = "--benchmark_enable_random_interleaving=true";
    const auto given = [&](const char* flag) {
        return std::any_of(argv + 1, argv + argc,
                           [&](const char* a) { return std::strncmp(a, flag, std::strlen(flag)) == 0; });
    };
    if (!given("--benchmark_repetitions")) args.insert(args.begin() + 1, repetitions.data());
    if (!given("--benchmark_enable_random_interleaving")) args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    vantor::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    vantor::bench::CollectingReporter::Times plain, tapped;
    if (reporter.median("BM_ParseCommandsFullReport", &plain) &&
        reporter.median("BM_ParseCommandsFullReportTapped", &tapped) && tapped.real > 0) {
        const double ratio = plain.real / tapped.real;
        std::fprintf(reporter.ratioStream(),
                     "wire tap: speed with a byte-counting observer / without = %.3f (medians of interleaved "
                     "repetitions; target 0.8: %s)\n",
                     ratio, ratio >= 0.8 ? "met" : "NOT met");
        return ratio >= 0.8 ? 0 : 3;
    }
    return 0;
}
