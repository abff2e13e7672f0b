#pragma once
// A Google Benchmark reporter that leaves the output to the display reporter
// the standard flags chose (--benchmark_format=console|json|csv) and keeps
// every run's times, so a program can print ratios between benchmarks of the
// same run afterwards. Ratios go to standard output after a console report
// and to standard error otherwise, so a JSON or CSV report stays parseable.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vantor::bench {

class CollectingReporter : public benchmark::BenchmarkReporter {
public:
    // The library's own reporter for the chosen format; it outlives the run.
    CollectingReporter() : display_(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override {
        display_->SetOutputStream(&GetOutputStream());
        display_->SetErrorStream(&GetErrorStream());
        return display_->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        // The repetitions themselves, or only their aggregates with
        // --benchmark_report_aggregates_only=true.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Iteration) {
                Samples& s = samples_[name];
                s.real.push_back(r.GetAdjustedRealTime());
                s.cpu.push_back(r.GetAdjustedCPUTime());
            } else if (r.aggregate_name == "median") {
                medians_[name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
            }
        }
        display_->ReportRuns(runs);
    }
    void Finalize() override { display_->Finalize(); }

    // Where ratios are printed: beside a console report, or out of the way
    // of a machine-readable one.
    std::FILE* ratioStream() const { return dynamic_cast<benchmark::ConsoleReporter*>(display_) ? stdout : stderr; }

    struct Times {
        double real = 0, cpu = 0; // in the benchmark's own unit
    };
    // The median over a benchmark's repetitions (its one run without them);
    // false when it did not run.
    bool median(const std::string& name, Times* out) const {
        if (const auto m = medians_.find(name); m != medians_.end()) {
            *out = m->second;
            return true;
        }
        const auto it = samples_.find(name);
        if (it == samples_.end() || it->second.real.empty()) return false;
        out->real = Median(it->second.real);
        out->cpu = Median(it->second.cpu);
        return true;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& [name, s] : samples_) n.push_back(name);
        for (const auto& [name, m] : medians_)
            if (!samples_.count(name)) n.push_back(name);
        std::sort(n.begin(), n.end());
        return n;
    }

private:
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    struct Samples {
        std::vector<double> real, cpu;
    };
    benchmark::BenchmarkReporter* display_;
    std::map<std::string, Samples> samples_;
    std::map<std::string, Times> medians_;
};

} // namespace vantor::bench
