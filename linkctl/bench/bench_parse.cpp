// ParseCommands over an in-memory port fed with a full report of sixteen
// channels, against the serial line rate: 115200 baud carries 11,520 bytes
// per second (ten bits per byte). The counter line_rate_x is how many times
// faster than the line the reports are handled; the target is 2,000.
#include "host/dispatch.h"
#include "linkctl/control.h"
#include "linkctl/link_state.h"
#include "linkctl/protocol.h"
#include "linkctl/serial.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

using namespace linkctl;

namespace {

constexpr double kLineBytesPerSecond = 115200.0 / 10.0;

class MemoryPort : public SerialBackend {
public:
    std::string data;
    std::size_t next = 0;
    int findHolders(const std::string&, std::vector<PortHolder>& holders) override {
        holders.clear();
        return syserr::Success;
    }
    int open(const std::string&, Handle& h) override { h = 1; return syserr::Success; }
    int close(Handle) override { return syserr::Success; }
    int setQueueSizes(Handle, std::size_t, std::size_t) override { return syserr::Success; }
    int buildLineSettings(Handle, std::string_view mode, LineSettings& s) override { return ParseModeString(mode, s); }
    int applyLineSettings(Handle, const LineSettings&) override { return syserr::Success; }
    int applyTimeouts(Handle, const Timeouts&) override { return syserr::Success; }
    int write(Handle, std::span<const std::uint8_t>) override { return syserr::Success; }
    int read(Handle, std::span<std::uint8_t> buffer, std::size_t& got) override {
        got = std::min(buffer.size(), data.size() - next);
        std::memcpy(buffer.data(), data.data() + next, got);
        next += got;
        return syserr::Success;
    }
    int discardInput(Handle) override {
        next = data.size();
        return syserr::Success;
    }
    int discardOutput(Handle) override { return syserr::Success; }
};

// A host that looks at every event's values, as the configurator's handlers do.
class Host : public host::EventSink {
public:
    std::size_t events = 0;
    std::size_t checksum = 0;
    void OnEvent(host::DispId id, std::span<const host::Variant> params) override {
        ++events;
        checksum += static_cast<std::size_t>(id);
        for (const auto& p : params)
            if (p.type() == host::VarType::Text) checksum += p.toText().size();
    }
};

// What the device sends after "QZ5 0,1": every setting of outputs 1 to 16.
std::string FullReport() {
    static const char* names[16] = {"Engine Speed", "Vehicle Speed", "Coolant Temp", "Intake Air Temp",
                                    "Throttle Position", "Mass Air Flow", "Fuel Level", "Engine Load",
                                    "Timing Advance", "Manifold Pressure", "Battery Voltage", "Ambient Temp",
                                    "Oil Temp", "Fuel Rate", "Lambda", "Spare"};
    std::string s;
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

void BM_ParseCommandsFullReport(benchmark::State& state) {
    static MemoryPort port;
    SetSerialBackend(&port);
    port.data = FullReport();
    CQZ5ParserCtrl ctrl;
    ctrl.Connect();
    Host host;
    ctrl.Advise(&host);
    for (auto _ : state) {
        port.next = 0;
        ctrl.ParseCommands();
    }
    benchmark::DoNotOptimize(host.checksum);
    if (host.events != static_cast<std::size_t>(state.iterations()) * 16 * 19) state.SkipWithError("not every report became an event");
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(port.data.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["line_rate_x"] = benchmark::Counter(bytes / kLineBytesPerSecond, benchmark::Counter::kIsRate);
    state.counters["report_bytes"] = static_cast<double>(port.data.size());
    ctrl.Advise(nullptr);
    ctrl.ClosePort();
    SetSerialBackend(nullptr);
}
BENCHMARK(BM_ParseCommandsFullReport)->Unit(benchmark::kMicrosecond);

// The pure report reader alone, one line of each form.
void BM_ParseReport(benchmark::State& state) {
    const std::string lines[] = {"QZ5 3,4,16", "QZ5 12,10,2.500000", "QZ5 7,11,Oil Temp", "QZ5 5,18,deg C, 40 below"};
    std::size_t n = 0;
    for (auto _ : state) {
        const auto r = protocol::ParseReport(lines[n++ % 4]);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseReport);

} // namespace

BENCHMARK_MAIN();
