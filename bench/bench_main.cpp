// The one main() of the benchmark executable; every bench/*.cpp registers its cases with
// BENCHMARK or RegisterBenchmark and must not define another.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
