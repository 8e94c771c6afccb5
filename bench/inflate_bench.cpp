// Inflate speed: our decoder beside zlib's uncompress and libdeflate on the IDAT streams of the
// benchmark images, our decoder again with the 32-bit bit buffer of the 32-bit product ("own32",
// see inflate_word32.cpp), and once more held to the baseline fast loop where the processor would
// get another ("own_plain"). All five run one after another inside each iteration, so load from
// other processes hits all of them alike; the reported time is ours, the others' and the ratios
// are counters. Both peers also verify the Adler-32 check value, which ours never reads.
#include "formats/inflate.h"
#include "formats/inflate_decoder.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

bool InflateZlibStreamWord32(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize) noexcept;

namespace {

struct cInflateCase {
    std::string name;
    std::vector<uint8_t> stream; // the image's IDAT data, one zlib stream
    size_t rawSize = 0;          // filtered scanlines it inflates to
};

std::vector<cInflateCase> LoadInflateCases() {
    std::vector<cInflateCase> cases;
    const std::string folder = VELMORA_BENCH_IMAGES;
    std::ifstream index(folder + "/inflate_cases.txt");
    std::string file;
    size_t rawSize = 0;
    while (index >> file >> rawSize) {
        std::ifstream in(folder + "/" + file, std::ios::binary);
        cInflateCase c;
        c.name = file.substr(0, file.find('.'));
        c.stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        c.rawSize = rawSize;
        cases.push_back(std::move(c));
    }
    return cases;
}

struct cDecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

using tClock = std::chrono::steady_clock;

double Seconds(tClock::time_point a, tClock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_Inflate(benchmark::State& state, const cInflateCase& c) {
    std::unique_ptr<libdeflate_decompressor, cDecompressorDeleter> ld(libdeflate_alloc_decompressor());
    std::vector<uint8_t> own(c.rawSize, 0), own32(c.rawSize, 0), viaZlib(c.rawSize), viaLd(c.rawSize);
    uLongf zlibLen = static_cast<uLongf>(c.rawSize);
    size_t ldLen = 0;
    if (!InflateZlibStream(own.data(), own.size(), c.stream.data(), c.stream.size()) ||
        !InflateZlibStreamWord32(own32.data(), own32.size(), c.stream.data(), c.stream.size()) ||
        uncompress(viaZlib.data(), &zlibLen, c.stream.data(), static_cast<uLong>(c.stream.size())) != Z_OK ||
        libdeflate_zlib_decompress(ld.get(), c.stream.data(), c.stream.size(), viaLd.data(), viaLd.size(), &ldLen) !=
            LIBDEFLATE_SUCCESS ||
        own != viaZlib || own != viaLd || own32 != own) {
        state.SkipWithError("the decoders disagree on this stream");
        return;
    }

    double ownSum = 0, own32Sum = 0, plainSum = 0, zlibSum = 0, ldSum = 0;
    double ownMin = 1e9, own32Min = 1e9, plainMin = 1e9, zlibMin = 1e9, ldMin = 1e9;
    for (auto _ : state) {
        const auto t0 = tClock::now();
        benchmark::DoNotOptimize(InflateZlibStream(own.data(), own.size(), c.stream.data(), c.stream.size()));
        const auto t1 = tClock::now();
        zlibLen = static_cast<uLongf>(c.rawSize);
        benchmark::DoNotOptimize(
            uncompress(viaZlib.data(), &zlibLen, c.stream.data(), static_cast<uLong>(c.stream.size())));
        const auto t2 = tClock::now();
        benchmark::DoNotOptimize(
            libdeflate_zlib_decompress(ld.get(), c.stream.data(), c.stream.size(), viaLd.data(), viaLd.size(), &ldLen));
        const auto t3 = tClock::now();
        benchmark::DoNotOptimize(InflateZlibStreamWord32(own32.data(), own32.size(), c.stream.data(), c.stream.size()));
        const auto t4 = tClock::now();
        inflate_detail::UsePlainFastLoop(true);
        benchmark::DoNotOptimize(InflateZlibStream(own.data(), own.size(), c.stream.data(), c.stream.size()));
        inflate_detail::UsePlainFastLoop(false);
        const auto t5 = tClock::now();
        const double o = Seconds(t0, t1), z = Seconds(t1, t2), l = Seconds(t2, t3), o32 = Seconds(t3, t4),
                     op = Seconds(t4, t5);
        state.SetIterationTime(o);
        ownSum += o;
        own32Sum += o32;
        own32Min = std::min(own32Min, o32);
        plainSum += op;
        plainMin = std::min(plainMin, op);
        zlibSum += z;
        ldSum += l;
        ownMin = std::min(ownMin, o);
        zlibMin = std::min(zlibMin, z);
        ldMin = std::min(ldMin, l);
    }
    const double n = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.rawSize));
    state.counters["zlib_ms"] = 1e3 * zlibSum / n;
    state.counters["libdeflate_ms"] = 1e3 * ldSum / n;
    state.counters["own/zlib"] = ownSum / zlibSum;
    state.counters["own/libdeflate"] = ownSum / ldSum;
    // Ratios of the fastest runs: less sensitive to a busy machine than the means.
    state.counters["own/zlib_best"] = ownMin / zlibMin;
    state.counters["own/libdeflate_best"] = ownMin / ldMin;
    state.counters["own32/zlib"] = own32Sum / zlibSum;
    state.counters["own32/libdeflate"] = own32Sum / ldSum;
    state.counters["own32/libdeflate_best"] = own32Min / ldMin;
    state.counters["own_plain/libdeflate"] = plainSum / ldSum;
    state.counters["own_plain/libdeflate_best"] = plainMin / ldMin;
}

const bool kRegistered = [] {
    static const std::vector<cInflateCase> cases = LoadInflateCases();
    for (const cInflateCase& c : cases)
        benchmark::RegisterBenchmark(("Inflate/" + c.name).c_str(), BM_Inflate, std::cref(c))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
