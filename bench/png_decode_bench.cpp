// Whole PNG decodes, file bytes to pixels, on the benchmark images: our reader through the
// built-in inflate decoder (the reported time) and through zlib (the path it prefers when zlib is
// present), beside libspng, libpng's simplified API and stb_image decoding to straight RGBA8.
// All five run inside each iteration, so load from other processes hits them alike; their times
// and the ratios are counters. Ours also premultiplies and writes BGRA rows bottom-up. Every case
// runs in both memory regimes (bench_summary.h), each decoder in the same one.
#include "bench_summary.h"
#include "formats/png_parser.h"
#include "image/c32bpp_dib.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct cPngCase {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<cPngCase> LoadPngCases() {
    std::vector<cPngCase> cases;
    const std::string folder = VELMORA_BENCH_IMAGES;
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::ifstream in(folder + "/" + n, std::ios::binary);
        cases.push_back({n.substr(0, n.size() - 4),
                         std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    return cases;
}

struct cFree {
    void operator()(void* p) const { std::free(p); }
};
using tBuffer = std::unique_ptr<uint8_t, cFree>;

// Each peer decodes into memory it allocates per image, as a caller would; null on failure.
tBuffer DecodeSpng(const std::vector<uint8_t>& png, size_t& size) {
    spng_ctx* ctx = spng_ctx_new(0);
    tBuffer out;
    if (ctx && spng_set_png_buffer(ctx, png.data(), png.size()) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
        out.reset(static_cast<uint8_t*>(std::malloc(size)));
        if (spng_decode_image(ctx, out.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
            out.reset();
    }
    spng_ctx_free(ctx);
    return out;
}

tBuffer DecodeLibpng(const std::vector<uint8_t>& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return nullptr;
    image.format = PNG_FORMAT_RGBA;
    tBuffer out(static_cast<uint8_t*>(std::malloc(PNG_IMAGE_SIZE(image))));
    if (!png_image_finish_read(&image, nullptr, out.get(), 0, nullptr))
        out.reset();
    png_image_free(&image);
    return out;
}

tBuffer DecodeStb(const std::vector<uint8_t>& png) {
    int w = 0, h = 0, n = 0;
    return tBuffer(stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4));
}

bool DecodeOwn(const std::vector<uint8_t>& png, bool useZlib, c32bppDIB& dib) {
    cPNGparser parser(useZlib);
    parser.LoadStream(png, dib, 0, int32_t(png.size()), 0);
    return dib.Handle() != 0;
}

// Our buffer must hold the peer's straight RGBA, premultiplied and stored bottom-up as BGRA.
bool SamePixels(const c32bppDIB& dib, const uint8_t* rgba) {
    const int32_t w = dib.Width(), h = dib.Height();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = dib.BitsPointer() + size_t(h - 1 - y) * size_t(w) * 4;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* s = rgba + (size_t(y) * size_t(w) + size_t(x)) * 4;
            const unsigned a = s[3];
            const uint8_t want[4] = {uint8_t(s[2] * a / 255), uint8_t(s[1] * a / 255), uint8_t(s[0] * a / 255),
                                     uint8_t(a)};
            if (!std::equal(want, want + 4, row + 4 * x))
                return false;
        }
    }
    return true;
}

using tClock = std::chrono::steady_clock;
double Seconds(tClock::time_point a, tClock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_PngDecode(benchmark::State& state, const cPngCase& c, eRegime regime) {
    EnterRegime(regime);
    {
        c32bppDIB own, viaZlib;
        size_t spngSize = 0;
        const tBuffer spng = DecodeSpng(c.bytes, spngSize);
        if (!DecodeOwn(c.bytes, false, own) || !DecodeOwn(c.bytes, true, viaZlib) || !spng ||
            !SamePixels(own, spng.get()) || !SamePixels(viaZlib, spng.get())) {
            state.SkipWithError("our decode disagrees with libspng on this image");
            return;
        }
    }
    // Peers side by side; the first is the reported time.
    const std::function<bool()> runs[] = {
        [&] {
            c32bppDIB dib;
            return DecodeOwn(c.bytes, false, dib);
        },
        [&] {
            c32bppDIB dib;
            return DecodeOwn(c.bytes, true, dib);
        },
        [&] {
            size_t n = 0;
            return DecodeSpng(c.bytes, n) != nullptr;
        },
        [&] { return DecodeLibpng(c.bytes) != nullptr; },
        [&] { return DecodeStb(c.bytes) != nullptr; },
    };
    constexpr size_t kRuns = sizeof runs / sizeof runs[0];
    double sum[kRuns] = {}, best[kRuns];
    std::fill(best, best + kRuns, 1e9);
    for (auto _ : state) {
        double t[kRuns];
        for (size_t i = 0; i < kRuns; ++i) {
            const auto t0 = tClock::now();
            benchmark::DoNotOptimize(runs[i]());
            t[i] = Seconds(t0, tClock::now());
            sum[i] += t[i];
            best[i] = std::min(best[i], t[i]);
        }
        state.SetIterationTime(t[0]);
    }
    const double n = double(state.iterations());
    state.counters["zlibpath_ms"] = 1e3 * sum[1] / n;
    state.counters["spng_ms"] = 1e3 * sum[2] / n;
    state.counters["libpng_ms"] = 1e3 * sum[3] / n;
    state.counters["stb_ms"] = 1e3 * sum[4] / n;
    state.counters["own/spng"] = sum[0] / sum[2];
    state.counters["zlibpath/spng"] = sum[1] / sum[2];
    state.counters["own/libpng"] = sum[0] / sum[3];
    state.counters["own/stb"] = sum[0] / sum[4];
    // Ratios of the fastest runs: less sensitive to a busy machine than the means.
    state.counters["own/spng_best"] = best[0] / best[2];
    state.counters["zlibpath/spng_best"] = best[1] / best[2];
}

// --- peak memory of our decode ---

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The three blocks a decode must hold at its peak: the collected IDAT data, the inflated filtered
// rows (every Adam7 pass with its filter bytes) and the 32-bit buffer. 0 when the file is odd.
double EssentialBytes(const std::vector<uint8_t>& png) {
    uint64_t idat = 0, width = 0, height = 0, bitsPerPixel = 0;
    bool interlaced = false;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t len = BigEndian32(&png[pos]);
        const char* type = reinterpret_cast<const char*>(&png[pos + 4]);
        if (std::memcmp(type, "IHDR", 4) == 0 && len >= 13) {
            const uint8_t* h = &png[pos + 8];
            width = BigEndian32(h);
            height = BigEndian32(h + 4);
            static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
            bitsPerPixel = uint64_t(h[8]) * kChannels[h[9] % 7];
            interlaced = h[12] == 1;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            idat += len;
        }
        pos += size_t(len) + 12;
    }
    auto rawRows = [&](uint64_t w, uint64_t h) { return w && h ? h * (1 + (w * bitsPerPixel + 7) / 8) : 0; };
    uint64_t raw = 0;
    if (!interlaced) {
        raw = rawRows(width, height);
    } else {
        static const int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
        static const int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
        for (int p = 0; p < 7; ++p)
            raw += rawRows((width + kStep[p][0] - 1 - kStart[p][0]) / kStep[p][0],
                           (height + kStep[p][1] - 1 - kStart[p][1]) / kStep[p][1]);
    }
    return double(idat + raw + width * height * 4);
}

// Resident-set figures of this process in bytes, from /proc; "VmHWM" is the peak since the last
// reset. The benchmark's main makes every large block come straight from the system and go back
// to it when freed, so the resident set follows the decode's own blocks.
double ProcStatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, std::strlen(key), key) == 0 && line[std::strlen(key)] == ':')
            return 1024.0 * std::strtod(line.c_str() + std::strlen(key) + 1, nullptr);
    return 0;
}

bool ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return bool(out.flush());
}

void BM_PngDecodePeakMemory(benchmark::State& state, const cPngCase& c) {
    // Memory that was resident before the decode is not counted by the peak: every block fresh.
    EnterRegime(eRegime::Fresh);
    const double essential = EssentialBytes(c.bytes);
    malloc_trim(0);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!ResetPeak()) {
            state.SkipWithError("cannot reset the peak resident set");
            return;
        }
        const double before = ProcStatusBytes("VmRSS");
        state.ResumeTiming();
        {
            c32bppDIB dib;
            benchmark::DoNotOptimize(DecodeOwn(c.bytes, false, dib));
        }
        state.PauseTiming();
        worst = std::max(worst, ProcStatusBytes("VmHWM") - before);
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = worst / (1024.0 * 1024.0);
    state.counters["essential_MiB"] = essential / (1024.0 * 1024.0);
    state.counters["peak/essential"] = essential > 0 ? worst / essential : 0;
}

const bool kRegistered = [] {
    static const std::vector<cPngCase> cases = LoadPngCases();
    for (const eRegime regime : {eRegime::Fresh, eRegime::Recycled})
        for (const cPngCase& c : cases)
            benchmark::RegisterBenchmark(("PngDecode/" + c.name + "/" + RegimeName(regime)).c_str(), BM_PngDecode,
                                         std::cref(c), regime)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    // Only the large images say anything about copies: a small one is lost in page granularity.
    for (const cPngCase& c : cases)
        if (EssentialBytes(c.bytes) > 4e6)
            benchmark::RegisterBenchmark(("PngDecodePeakMemory/" + c.name).c_str(), BM_PngDecodePeakMemory,
                                         std::cref(c))
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
