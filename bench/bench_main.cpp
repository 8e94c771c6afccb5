// The one main() of the benchmark executable; every bench/*.cpp registers its cases with
// BENCHMARK or RegisterBenchmark and must not define another.
#include <benchmark/benchmark.h>

#include <malloc.h>

int main(int argc, char** argv) {
    // Peers run side by side in one loop, so the allocator must not favour whoever runs after a
    // large free: with its default, adaptive threshold a freed block raises the threshold and the
    // next decoder gets memory that is already resident, skipping the page faults the first one
    // paid for. A fixed threshold gives every large block fresh from the system and returns it
    // on free, the same cold start for all.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
