// The one main() of the benchmark executables; every bench/*.cpp registers its cases with
// BENCHMARK or RegisterBenchmark and must not define another.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The console table as usual, and every ratio counter ("own/spng", not the "_best" ones) of the
// runs it reports collected for the summary at the end; the iteration runs Google Benchmark makes
// to find an iteration count are never reported, so they never count.
class cSummaryReporter : public benchmark::ConsoleReporter {
    // The case without the run settings Google Benchmark appends ("/min_time:0.500/manual_time").
    static std::string CaseName(const std::string& run) {
        std::string name = run;
        for (const char* setting : {"/min_time:", "/manual_time", "/repeats:", "/iterations:"}) {
            const size_t at = name.find(setting);
            if (at != std::string::npos)
                name.erase(at);
        }
        return name;
    }

public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            for (const auto& [key, counter] : run.counters)
                if (key.find('/') != std::string::npos && key.find("_best") == std::string::npos)
                    m_ratios[{CaseName(run.run_name.str()), key}].push_back(counter.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median of each case's runs per ratio, with how many runs there were.
    void PrintSummary() {
        if (m_ratios.empty())
            return;
        std::printf("\nProject/peer ratios, median over each case's runs (below 1: the project is faster)\n");
        for (auto& [what, values] : m_ratios) {
            std::sort(values.begin(), values.end());
            const size_t n = values.size();
            const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
            std::printf("  %-56s %-22s %7.3f  (%zu run%s)\n", what.first.c_str(), what.second.c_str(), median, n,
                        n == 1 ? "" : "s");
        }
    }

private:
    std::map<std::pair<std::string, std::string>, std::vector<double>> m_ratios;
};

} // namespace

int main(int argc, char** argv) {
    // Peers run side by side in one loop, so the allocator must not favour whoever runs after a
    // large free: with its default, adaptive threshold a freed block raises the threshold and the
    // next decoder gets memory that is already resident, skipping the page faults the first one
    // paid for. A fixed threshold gives every large block fresh from the system and returns it
    // on free, the same cold start for all. Cases that compare both regimes set theirs.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    cSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintSummary();
    return 0;
}
