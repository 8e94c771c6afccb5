// Peak memory of a load refused for its size, beside the same file loaded without a limit and a
// process that loads nothing. Each load runs in a child process of its own, whose peak resident
// size the system reports when it ends (ru_maxrss), so one load's peak is not hidden by another's.
// The files are tiny and declare huge images: a PNG of 8000 x 8000 (within the PNG reader's own
// bound, so without a limit it is decoded, its missing rows zero), a GIF of 20000 x 20000, a
// 32-bit bitmap of 30000 x 30000 and a run-length one of 23000 x 23000 (both decoded by our own
// decoder natively, which finds them damaged), and an icon whose one entry is that PNG. The limit
// is 2^20 pixels. Counters: kB of peak for the refusal, the unlimited load and the idle child, and
// the refusal's peak over the idle child's.
#include "image/c32bpp_dib.h"
#include "tests/core/png_test_builder.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

Bytes DeclaredPng(uint32_t w, uint32_t h) {
    return pngtest::MakePng({pngtest::Ihdr(w, h, 8, 6), pngtest::Idat(Bytes(64, 0)), pngtest::Iend()});
}

Bytes DeclaredGif(uint16_t w, uint16_t h) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, w);
    Put16(b, h);
    b.insert(b.end(), {0x80, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, ','});
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, w);
    Put16(b, h);
    b.insert(b.end(), {0, 2, 2, 0x4C, 0x01, 0, ';'});
    b.resize(128, 0);
    return b;
}

Bytes DeclaredBmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const Bytes& data) {
    const uint32_t palette = bits <= 8 ? 8 : 0;
    Bytes b = {'B', 'M'};
    Put32(b, uint32_t(54 + palette + data.size()));
    Put32(b, 0);
    Put32(b, 54 + palette);
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, uint32_t(data.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, palette / 4);
    Put32(b, 0);
    b.resize(b.size() + palette, 0xFF);
    b.insert(b.end(), data.begin(), data.end());
    b.resize(b.size() < 128 ? 128 : b.size(), 0);
    return b;
}

Bytes IconWithPng(const Bytes& png) {
    Bytes b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 1);
    b.insert(b.end(), {0, 0, 0, 0});
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, uint32_t(png.size()));
    Put32(b, 22);
    b.insert(b.end(), png.begin(), png.end());
    return b;
}

// Peak resident kilobytes of a child process that runs `work` and ends.
long ChildPeakKb(const std::function<void()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    struct rusage usage = {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return usage.ru_maxrss;
}

void LoadRefusal(benchmark::State& state, const Bytes& file) {
    long refused = 0, unbounded = 0, idle = 0;
    for (auto _ : state) {
        refused = ChildPeakKb([&] {
            c32bppDIB dib;
            sLoadLimits limits;
            limits.maxPixels = uint64_t(1) << 20;
            dib.SetLoadLimits(limits);
            benchmark::DoNotOptimize(dib.LoadPicture_Stream(file));
        });
        unbounded = ChildPeakKb([&] {
            c32bppDIB dib;
            benchmark::DoNotOptimize(dib.LoadPicture_Stream(file));
        });
        idle = ChildPeakKb([] {});
    }
    state.counters["refused_kB"] = double(refused);
    state.counters["unlimited_kB"] = double(unbounded);
    state.counters["idle_kB"] = double(idle);
    state.counters["refused_over_idle"] = idle > 0 ? double(refused) / double(idle) : 0;
}

BENCHMARK_CAPTURE(LoadRefusal, png_8000x8000, DeclaredPng(8000, 8000))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadRefusal, gif_20000x20000, DeclaredGif(20000, 20000))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadRefusal, bmp32_30000x30000, DeclaredBmp(30000, 30000, 32, 0, Bytes(64, 0x80)))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadRefusal, bmp_rle8_23000x23000, DeclaredBmp(23000, 23000, 8, 1, Bytes{0, 1}))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadRefusal, ico_png_8000x8000, IconWithPng(DeclaredPng(8000, 8000)))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
