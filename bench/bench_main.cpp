// The one main() of the benchmark executables; every bench/*.cpp registers its cases with
// BENCHMARK or RegisterBenchmark and must not define another.
#include "bench_summary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <utility>
#include <vector>

namespace {
std::map<std::pair<std::string, std::string>, std::vector<double>>& Ratios() {
    static std::map<std::pair<std::string, std::string>, std::vector<double>> ratios;
    return ratios;
}
} // namespace

void RecordRatio(const std::string& benchmark, const std::string& key, double value) {
    Ratios()[{benchmark, key}].push_back(value);
}

void PrintRatioSummary() {
    if (Ratios().empty())
        return;
    std::printf("\nProject/peer ratios, median of each case's runs (below 1: the project is faster)\n");
    for (auto& [what, values] : Ratios()) {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        std::printf("  %-52s %-22s %7.3f  (%zu run%s)\n", what.first.c_str(), what.second.c_str(), median, n,
                    n == 1 ? "" : "s");
    }
}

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatioSummary();
    return 0;
}
