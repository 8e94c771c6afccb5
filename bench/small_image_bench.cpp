// Small images, where a fixed cost per image outweighs the decoding: the 32 x 32 icon as a 32-bit
// icon file, a 16 x 16 cursor and the program's 16 x 16 link GIF, each loaded whole through the
// image buffer (the reader dispatch, the buffer's creation and its settings) as the control loads
// them. The peers decode the same pixels: libspng the icon's PNG twin (icon_rgba_32.png) and the
// cursor's PNG made below, stb_image the GIF itself.
#include "image/c32bpp_dib.h"

#include <benchmark/benchmark.h>
#include <spng.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using tBytes = std::vector<uint8_t>;
using tClock = std::chrono::steady_clock;

tBytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return tBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool DecodeSpng(const tBytes& png) {
    spng_ctx* ctx = spng_ctx_new(0);
    size_t size = 0;
    bool ok = false;
    if (ctx && spng_set_png_buffer(ctx, png.data(), png.size()) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
        void* out = std::malloc(size);
        ok = out && spng_decode_image(ctx, out, size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
        std::free(out);
    }
    spng_ctx_free(ctx);
    return ok;
}

bool DecodeStb(const tBytes& bytes) {
    int w = 0, h = 0, n = 0;
    stbi_uc* p = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    stbi_image_free(p);
    return p != nullptr;
}

void BM_Small(benchmark::State& state, const tBytes& ours, int32_t side, const std::function<bool()>& peer,
              const char* key) {
    {
        c32bppDIB probe;
        if (!probe.LoadPicture_Stream(ours, side, side) || probe.Width() != side || !peer()) {
            state.SkipWithError("an image did not load");
            return;
        }
    }
    double ownSum = 0, peerSum = 0;
    for (auto _ : state) {
        const auto t0 = tClock::now();
        {
            c32bppDIB dib;
            benchmark::DoNotOptimize(dib.LoadPicture_Stream(ours, side, side));
        }
        const auto t1 = tClock::now();
        benchmark::DoNotOptimize(peer());
        const auto t2 = tClock::now();
        const double o = std::chrono::duration<double>(t1 - t0).count();
        const double p = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(o);
        ownSum += o;
        peerSum += p;
    }
    const double n = double(state.iterations());
    state.counters["own_us"] = 1e6 * ownSum / n;
    state.counters["peer_us"] = 1e6 * peerSum / n;
    state.counters[key] = ownSum / peerSum;
}

const bool kRegistered = [] {
    const std::string images = VELMORA_BENCH_IMAGES, assets = VELMORA_BENCH_ASSETS;
    static const tBytes ico = ReadAll(images + "/icon_bgra_32.ico"), icoTwin = ReadAll(images + "/icon_rgba_32.png");
    static const tBytes cur = ReadAll(images + "/cursor_bgra_16.cur");
    static const tBytes gif = ReadAll(assets + "/link.gif");
    // The cursor's PNG twin: the same 16 x 16 pixels, written by our own writer once.
    static const tBytes curTwin = [] {
        c32bppDIB dib;
        tBytes png;
        if (dib.LoadPicture_Stream(cur, 16, 16))
            dib.SaveToStream_PNG(png);
        return png;
    }();
    auto reg = [](const std::string& name, const tBytes& ours, int32_t side, std::function<bool()> peer,
                  const char* key) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [=, &ours](benchmark::State& s) { BM_Small(s, ours, side, peer, key); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    };
    reg(
        "Small/icon_bgra_32.ico", ico, 32, [] { return DecodeSpng(icoTwin); }, "own/spng_png_twin");
    reg(
        "Small/cursor_bgra_16.cur", cur, 16, [] { return DecodeSpng(curTwin); }, "own/spng_png_twin");
    reg(
        "Small/link_16.gif", gif, 16, [] { return DecodeStb(gif); }, "own/stb");
    return true;
}();

} // namespace
