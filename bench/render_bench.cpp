// Rendering speed: our resampling, rotation, compositing and drop shadow beside pixman doing the
// same job in the same iteration, so load from other processes hits both alike. The reported time
// is ours; pixman's time and the ratios (mean and best run) are counters. Every case runs in both
// memory regimes (bench_summary.h): where ours makes a new buffer, the peer's output is new too in
// the fresh regime and kept in the recycled one.
#include "bench_summary.h"
#include "image/c32bpp_dib.h"
#include "platform/gdi.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;

double Seconds(tClock::time_point a, tClock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A premultiplied test picture: colour gradients under an alpha that is opaque in the middle,
// fades at the edges and has transparent holes, so every blend branch is taken.
std::unique_ptr<c32bppDIB> MakePicture(int32_t w, int32_t h) {
    auto dib = std::make_unique<c32bppDIB>();
    if (!dib->InitializeDIB(w, h))
        return nullptr;
    dib->isAlphaBlendFriendly(false);
    uint8_t* p = dib->BitsPointer();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x, p += 4) {
            const int32_t edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
            uint32_t a = edge >= 64 ? 255u : uint32_t(edge * 4);
            if (((x / 37) + (y / 41)) % 7 == 0)
                a = 0;
            p[0] = uint8_t((uint32_t(x) * 255u / uint32_t(w)) * a / 255u);
            p[1] = uint8_t((uint32_t(y) * 255u / uint32_t(h)) * a / 255u);
            p[2] = uint8_t((uint32_t(x + y) & 0xFFu) * a / 255u);
            p[3] = uint8_t(a);
        }
    dib->SetAlpha(true);
    return dib;
}

struct cPixman {
    pixman_image_t* img = nullptr;
    explicit cPixman(pixman_image_t* i) : img(i) {}
    ~cPixman() {
        if (img)
            pixman_image_unref(img);
    }
    cPixman(const cPixman&) = delete;
    cPixman& operator=(const cPixman&) = delete;
};

pixman_image_t* Wrap(c32bppDIB& dib) {
    // Bottom-up BGRA premultiplied is a8r8g8b8 upside down: start at the top row, negative stride.
    uint8_t* top = dib.BitsPointer() + size_t(dib.Height() - 1) * size_t(dib.scanWidth());
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, dib.Width(), dib.Height(), reinterpret_cast<uint32_t*>(top),
                                    -dib.scanWidth());
}

// Runs ours and the peer once per iteration and reports both.
void RunPair(benchmark::State& state, const std::function<bool()>& ours, const std::function<void()>& peer) {
    if (!ours()) {
        state.SkipWithError("our side failed");
        return;
    }
    double ownSum = 0, peerSum = 0, ownMin = 1e9, peerMin = 1e9;
    for (auto _ : state) {
        const auto t0 = tClock::now();
        benchmark::DoNotOptimize(ours());
        const auto t1 = tClock::now();
        peer();
        const auto t2 = tClock::now();
        const double o = Seconds(t0, t1), p = Seconds(t1, t2);
        state.SetIterationTime(o);
        ownSum += o;
        peerSum += p;
        ownMin = std::min(ownMin, o);
        peerMin = std::min(peerMin, p);
    }
    const double n = double(state.iterations());
    state.counters["pixman_ms"] = 1e3 * peerSum / n;
    state.counters["own/pixman"] = ownSum / peerSum;
    state.counters["own/pixman_best"] = ownMin / peerMin;
}

struct cFree {
    void operator()(void* p) const { std::free(p); }
};

// The peer's output of `bytes`: one kept for every iteration, or (fresh regime) new each time.
class cPeerOutput {
public:
    cPeerOutput(size_t bytes, eRegime regime) : m_bytes(bytes), m_fresh(regime == eRegime::Fresh) {
        if (!m_fresh)
            m_kept.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    }
    // Memory for one iteration's output, valid until the next call.
    uint8_t* Next() {
        if (!m_fresh)
            return m_kept.get();
        m_kept.reset();
        m_kept.reset(static_cast<uint8_t*>(std::malloc(m_bytes)));
        return m_kept.get();
    }

private:
    size_t m_bytes;
    bool m_fresh;
    std::unique_ptr<uint8_t, cFree> m_kept;
};

void SetScale(pixman_image_t* src, double sx, double sy) {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(src, &t);
}

// 2048 x 2048 resampled into a buffer of another size (the resizer alone, as CopyImageTo uses it).
void BM_Scale(benchmark::State& state, int32_t outSize, bool bilinear) {
    auto src = MakePicture(2048, 2048);
    src->HighQualityInterpolation(bilinear);
    auto dst = std::make_unique<c32bppDIB>();
    dst->InitializeDIB(outSize, outSize);
    std::unique_ptr<c32bppDIB> target = std::move(dst);
    cPixman ps(Wrap(*src));
    std::vector<uint32_t> peerOut(size_t(outSize) * size_t(outSize));
    cPixman pd(pixman_image_create_bits(PIXMAN_a8r8g8b8, outSize, outSize, peerOut.data(), outSize * 4));
    SetScale(ps.img, 2048.0 / outSize, 2048.0 / outSize);
    pixman_image_set_filter(ps.img, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    RunPair(
        state,
        [&] {
            src->CopyImageTo(target, outSize, outSize);
            return target && target->Width() == outSize;
        },
        [&] { pixman_image_composite32(PIXMAN_OP_SRC, ps.img, nullptr, pd.img, 0, 0, 0, 0, 0, 0, outSize, outSize); });
}

// 1024 x 1024 turned by 30 degrees with bilinear sampling onto its 1449-pixel canvas and drawn into
// a host buffer; pixman draws the same turn straight into a buffer of that size.
void BM_Rotate30(benchmark::State& state) {
    auto src = MakePicture(1024, 1024);
    src->HighQualityInterpolation(true);
    auto host = std::make_unique<c32bppDIB>();
    host->InitializeDIB(1449, 1449);
    cPixman ps(Wrap(*src));
    std::vector<uint32_t> peerOut(size_t(1449) * 1449);
    cPixman pd(pixman_image_create_bits(PIXMAN_a8r8g8b8, 1449, 1449, peerOut.data(), 1449 * 4));
    // Destination to source: move the canvas centre to the origin, turn back, move to the
    // source's centre.
    pixman_f_transform_t f;
    pixman_f_transform_init_translate(&f, -1449 / 2.0, -1449 / 2.0);
    pixman_f_transform_rotate(&f, nullptr, std::cos(-30 * M_PI / 180), std::sin(-30 * M_PI / 180));
    pixman_f_transform_translate(&f, nullptr, 512, 512);
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(ps.img, &t);
    pixman_image_set_filter(ps.img, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    c32bppDIB::sRenderParams draw;
    draw.destX = draw.destY = 212;
    draw.destHostDIB = host.get();
    draw.angle = 30.f;
    RunPair(
        state, [&] { return src->Render(0, draw); },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, ps.img, nullptr, pd.img, 0, 0, 0, 0, 0, 0, 1449, 1449); });
}

// 2048 x 2048 at 60 % over a 24-bit DC (read back, blended, written back) or a 32-bit host buffer;
// pixman composites OVER with a constant mask onto r8g8b8 or a8r8g8b8.
void BM_Composite(benchmark::State& state, bool toDC) {
    auto src = MakePicture(2048, 2048);
    cPixman ps(Wrap(*src));
    const pixman_color_t opacity60{0, 0, 0, uint16_t(153 * 257)}; // 60 % of 255 = 153
    cPixman mask(pixman_image_create_solid_fill(&opacity60));
    plat::sDibSection dib;
    plat::hGdi dc = 0, prev = 0;
    std::unique_ptr<c32bppDIB> host;
    std::vector<uint8_t> peerOut(size_t(2048) * 2048 * 4, 0x80);
    cPixman pd(toDC ? pixman_image_create_bits(PIXMAN_r8g8b8, 2048, 2048, reinterpret_cast<uint32_t*>(peerOut.data()),
                                               2048 * 3)
                    : pixman_image_create_bits(PIXMAN_a8r8g8b8, 2048, 2048, reinterpret_cast<uint32_t*>(peerOut.data()),
                                               2048 * 4));
    if (toDC) {
        plat::CreateDib24(2048, 2048, dib);
        std::memset(dib.bits, 0x80, size_t(2048) * 2048 * 3);
        dc = plat::CreateMemoryDC();
        prev = plat::SelectBitmap(dc, dib.handle);
    } else {
        host = std::make_unique<c32bppDIB>();
        host->InitializeDIB(2048, 2048);
        std::memset(host->BitsPointer(), 0x80, size_t(2048) * 2048 * 4);
    }
    c32bppDIB::sRenderParams draw;
    draw.opacity = 60;
    draw.destHostDIB = host.get();
    RunPair(
        state, [&] { return src->Render(dc, draw); },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, ps.img, mask.img, pd.img, 0, 0, 0, 0, 0, 0, 2048, 2048); });
    if (toDC) {
        plat::SelectBitmap(dc, prev);
        plat::DeleteDC(dc);
        plat::DeleteObject(dib.handle);
    }
}

// Drop shadow of 1024 x 1024 at a given depth, beside a plain copy of as many bytes as the shadow
// holds into a buffer had as the shadow's is (its cost floor); pixman's blit stands in as that copy.
void BM_DropShadow(benchmark::State& state, int32_t depth, eRegime regime) {
    auto src = MakePicture(1024, 1024);
    const int32_t side = 1024 + 2 * depth;
    std::vector<uint32_t> from(size_t(side) * size_t(side), 0x80808080u);
    cPeerOutput to(from.size() * 4, regime);
    RunPair(
        state, [&] { return src->CreateDropShadow(depth, 0x202020u) != nullptr; },
        [&] {
            pixman_blt(from.data(), reinterpret_cast<uint32_t*>(to.Next()), side, side, 32, 32, 0, 0, 0, 0, side, side);
            benchmark::ClobberMemory();
        });
}

const bool kRegistered = [] {
    for (const eRegime regime : {eRegime::Fresh, eRegime::Recycled}) {
        auto reg = [regime](const char* what, auto fn) {
            const std::string name = std::string("Render/") + what + "/" + RegimeName(regime);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [=](benchmark::State& s) {
                                             EnterRegime(regime);
                                             fn(s, regime);
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        };
        // The resizer and the compositor write into buffers that are kept (the copy's target, the
        // host, the DC), so only their working memory follows the regime.
        reg("ScaleNearest_2048_to_1024", [](benchmark::State& s, eRegime) { BM_Scale(s, 1024, false); });
        reg("ScaleBilinear_2048_to_1024", [](benchmark::State& s, eRegime) { BM_Scale(s, 1024, true); });
        reg("ScaleBilinear_2048_to_3072", [](benchmark::State& s, eRegime) { BM_Scale(s, 3072, true); });
        reg("RotateBilinear30_1024", [](benchmark::State& s, eRegime) { BM_Rotate30(s); });
        reg("Composite60_2048_onto_DC24", [](benchmark::State& s, eRegime) { BM_Composite(s, true); });
        reg("Composite60_2048_into_host32", [](benchmark::State& s, eRegime) { BM_Composite(s, false); });
        reg("DropShadow_1024_depth1", [](benchmark::State& s, eRegime r) { BM_DropShadow(s, 1, r); });
        reg("DropShadow_1024_depth10", [](benchmark::State& s, eRegime r) { BM_DropShadow(s, 10, r); });
    }
    return true;
}();

} // namespace
