// The GDI+ bridge against the system's GDI+: its token rules (counted at the seam), saving and
// loading back with the rows the right way up, drawing that leaves the buffer alone, and the guard
// window that shuts a group's GDI+ down one timer tick after its form is gone.
#include "control/cross_comm.h"
#include "formats/png_parser.h"
#include "image/c32bpp_dib.h"
#include "image/gdiplus_bridge.h"
#include "platform/gdiplus.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Draw = c32bppDIB::sRenderParams;

using Bytes = std::vector<uint8_t>;

// 0xAARRGGBB of pixel (x, y), y from the top: every row and column differs, a quarter is transparent.
uint32_t Pattern(int32_t x, int32_t y) {
    if ((x + 2 * y) % 4 == 3)
        return 0;
    return 0xFF000000u | uint32_t(40 * x + 10) << 16 | uint32_t(30 * y + 5) << 8 | uint32_t(7 * (x ^ y));
}

void FillPattern(c32bppDIB& dib, int32_t w, int32_t h) {
    ASSERT_TRUE(dib.InitializeDIB(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = Pattern(x, y);
            std::memcpy(dib.BitsPointer() + size_t(h - 1 - y) * size_t(dib.scanWidth()) + 4 * x, &v, 4);
        }
    dib.SetAlpha(true);
}

uint32_t PixelAt(const c32bppDIB& dib, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, dib.BitsPointer() + size_t(dib.Height() - 1 - y) * size_t(dib.scanWidth()) + 4 * x, 4);
    return v;
}

Bytes Pixels(const c32bppDIB& dib) {
    return Bytes(dib.BitsPointer(), dib.BitsPointer() + size_t(dib.scanWidth()) * size_t(dib.Height()));
}

struct Counts {
    plat::sGdiplusCounts at = plat::GdiplusCallCounts();
    uint32_t Started() const { return plat::GdiplusCallCounts().startups - at.startups; }
    uint32_t Stopped() const { return plat::GdiplusCallCounts().shutdowns - at.shutdowns; }
    // Started since the count and still running. Windows of other tests that paint while a test
    // pumps messages start and stop GDI+ within each call, which leaves this unchanged.
    uint32_t Running() const { return Started() - Stopped(); }
};

class GdiplusBridge : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t token = 0;
        if (!cGDIPlus().isGDIplusOk(token))
            GTEST_SKIP() << "no GDI+ on this system";
    }
};

TEST_F(GdiplusBridge, TokenZeroStartsAndStopsAroundEachCall) {
    // Buffers are made first: the process's first buffer proves GDI+ starts by starting it once.
    c32bppDIB dib, back;
    FillPattern(dib, 5, 3);
    cGDIPlus gdip;
    Counts counts;
    uint32_t token = 0;
    EXPECT_TRUE(gdip.isGDIplusOk(token, false));
    EXPECT_NE(token, 0u);
    Bytes png;
    EXPECT_TRUE(gdip.SaveToPNG("", png, dib, 0));
    EXPECT_TRUE(gdip.LoadViaGDIplus("", png, back, 0));
    EXPECT_EQ(counts.Started(), 3u);
    EXPECT_EQ(counts.Stopped(), 3u);
}

TEST_F(GdiplusBridge, GivenTokenIsNeitherStartedNorStopped) {
    cGDIPlus gdip;
    uint32_t token = 0;
    ASSERT_TRUE(gdip.isGDIplusOk(token, true));
    c32bppDIB dib, back, target;
    FillPattern(dib, 5, 3);
    ASSERT_TRUE(target.InitializeDIB(5, 3));
    Counts counts;
    Bytes png;
    EXPECT_TRUE(gdip.SaveToPNG("", png, dib, token));
    EXPECT_TRUE(gdip.LoadViaGDIplus("", png, back, token));
    const plat::hGdi dc = target.LoadDIBinDC(true);
    EXPECT_TRUE(gdip.RenderViaGDIplus(dib, dc, Draw().Dest(0, 0, 5, 3).Source(0, 0, 5, 3), false, token));
    target.LoadDIBinDC(false);
    EXPECT_EQ(counts.Started(), 0u);
    EXPECT_EQ(counts.Stopped(), 0u);
    plat::GdiplusShutdown(token);
}

TEST_F(GdiplusBridge, SavedPngLoadsBackTheRightWayUp) {
    c32bppDIB dib;
    FillPattern(dib, 7, 4);
    const Bytes before = Pixels(dib);
    Bytes png = {1, 2, 3};
    ASSERT_TRUE(cGDIPlus().SaveToPNG("", png, dib, 0));
    EXPECT_EQ(Pixels(dib), before); // the flip was the GDI+ bitmap's, not the buffer's
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');

    // Our own reader sees exactly the pixels we saved.
    c32bppDIB ours;
    cPNGparser parser(false);
    ASSERT_TRUE(parser.LoadStream(png, ours, 0, int32_t(png.size()), 0));
    ASSERT_NE(ours.Handle(), 0u);
    EXPECT_EQ(Pixels(ours), before);

    // And so does GDI+ loading it back.
    c32bppDIB back;
    ASSERT_TRUE(cGDIPlus().LoadViaGDIplus("", png, back, 0));
    EXPECT_EQ(back.Width(), 7);
    EXPECT_EQ(back.Height(), 4);
    EXPECT_EQ(back.ImageType(), ikPNG);
    EXPECT_TRUE(back.Alpha());
    EXPECT_EQ(PixelAt(back, 0, 0), Pattern(0, 0));
    EXPECT_EQ(PixelAt(back, 6, 3), Pattern(6, 3));
    EXPECT_EQ(PixelAt(back, 1, 3), Pattern(1, 3));
}

TEST_F(GdiplusBridge, SavesToAFileAndLoadsFromIt) {
    c32bppDIB dib;
    FillPattern(dib, 6, 5);
    char dir[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, dir), 0u);
    const std::string path = std::string(dir) + "velmora_gdiplus_bridge.png";
    Bytes untouched = {9};
    ASSERT_TRUE(cGDIPlus().SaveToPNG(path, untouched, dib, 0));
    EXPECT_EQ(untouched, Bytes{9});
    c32bppDIB back;
    EXPECT_TRUE(cGDIPlus().LoadViaGDIplus(path, Bytes(), back, 0));
    EXPECT_EQ(back.Width(), 6);
    EXPECT_EQ(PixelAt(back, 5, 0), Pattern(5, 0));
    DeleteFileA(path.c_str());
}

TEST_F(GdiplusBridge, RefusalsLeaveThingsAlone) {
    c32bppDIB empty;
    Bytes out = {1, 2};
    EXPECT_FALSE(cGDIPlus().SaveToPNG("", out, empty, 0));
    EXPECT_EQ(out, (Bytes{1, 2}));
    c32bppDIB notAnImage;
    FillPattern(notAnImage, 2, 2);
    EXPECT_FALSE(cGDIPlus().LoadViaGDIplus("", Bytes{'n', 'o', 'p', 'e'}, notAnImage, 0));
    EXPECT_EQ(notAnImage.Handle(), 0u);
}

TEST_F(GdiplusBridge, DrawingCopiesPixelsMirrorsAndLeavesTheSourceAlone) {
    c32bppDIB dib, target;
    FillPattern(dib, 8, 6);
    for (uint32_t i = 0; i < 48; ++i) // opaque only: the target's alpha is GDI+'s business
        dib.BitsPointer()[4 * i + 3] = 255;
    const Bytes before = Pixels(dib);
    ASSERT_TRUE(target.InitializeDIB(8, 6));
    cGDIPlus gdip;
    const plat::hGdi dc = target.LoadDIBinDC(true);
    ASSERT_TRUE(gdip.RenderViaGDIplus(dib, dc, Draw().Dest(0, 0, 8, 6).Source(0, 0, 8, 6), false, 0));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(PixelAt(target, x, y) & 0xFFFFFF, PixelAt(dib, x, y) & 0xFFFFFF) << x << "," << y;
    // Mirrored horizontally: a negative width.
    ASSERT_TRUE(gdip.RenderViaGDIplus(dib, dc, Draw().Dest(0, 0, -8, 6).Source(0, 0, 8, 6), false, 0));
    EXPECT_EQ(PixelAt(target, 0, 0) & 0xFFFFFF, PixelAt(dib, 7, 0) & 0xFFFFFF);
    EXPECT_EQ(PixelAt(target, 7, 5) & 0xFFFFFF, PixelAt(dib, 0, 5) & 0xFFFFFF);
    // Turned, faded, grey and lightened: every path through the matrix and the transforms.
    EXPECT_TRUE(gdip.RenderViaGDIplus(
        dib, dc, Draw().Dest(0, 0, 8, 6).Source(0, 0, 8, 6).Opacity(60).GrayScale(1).Lightness(20.f).Angle(30.f), true,
        0));
    EXPECT_TRUE(gdip.RenderViaGDIplus(dib, dc, Draw().Dest(0, 0, -8, -6).Source(0, 0, 8, 6).Opacity(50), true, 0));
    target.LoadDIBinDC(false);
    EXPECT_EQ(Pixels(dib), before);
}

// The positional form takes each setting where the named form has it.
TEST_F(GdiplusBridge, PositionalFormDrawsAsTheNamedOne) {
    c32bppDIB dib, named, positional;
    FillPattern(dib, 8, 6);
    ASSERT_TRUE(named.InitializeDIB(12, 10));
    ASSERT_TRUE(positional.InitializeDIB(12, 10));
    cGDIPlus gdip;
    const Draw draw = Draw().Dest(1, 2, 9, 7).Source(1, 0, 6, 5).Opacity(60).GrayScale(1).Lightness(20.f).Angle(30.f);
    ASSERT_TRUE(gdip.RenderViaGDIplus(dib, named.LoadDIBinDC(true), draw, true, 0));
    named.LoadDIBinDC(false);
    ASSERT_TRUE(
        gdip.RenderViaGDIplus(dib, positional.LoadDIBinDC(true), 30.f, 60, 1, 2, 9, 7, 1, 0, 6, 5, true, 1, 0, 20.f));
    positional.LoadDIBinDC(false);
    EXPECT_NE(Pixels(named), Bytes(12 * 10 * 4, 0));
    EXPECT_EQ(Pixels(positional), Pixels(named));
}

TEST_F(GdiplusBridge, OpacityZeroDrawsNothingAndStartsNothing) {
    c32bppDIB dib, target;
    FillPattern(dib, 4, 4);
    ASSERT_TRUE(target.InitializeDIB(4, 4));
    std::memset(target.BitsPointer(), 0x5A, 64);
    Counts counts;
    const plat::hGdi dc = target.LoadDIBinDC(true);
    EXPECT_TRUE(cGDIPlus().RenderViaGDIplus(
        dib, dc, Draw().Dest(0, 0, 4, 4).Source(0, 0, 4, 4).Opacity(0).GrayScale(2).Lightness(10.f).Angle(45.f), true,
        0));
    target.LoadDIBinDC(false);
    EXPECT_EQ(Pixels(target), Bytes(64, 0x5A));
    EXPECT_EQ(counts.Started(), 0u);
}

// ---- the guard window ------------------------------------------------------------------------

struct GuardWatch {
    plat::sGdiplusCounts at;
    uint32_t stoppedDuringChildDestroy = 99;
};
GuardWatch* g_watch = nullptr;

LRESULT CALLBACK WatchProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY && g_watch)
        g_watch->stoppedDuringChildDestroy = plat::GdiplusCallCounts().shutdowns - g_watch->at.shutdowns;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND MakeWindow(HWND parent, const char* title) {
    static ATOM cls = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = WatchProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VelmoraGuardTestWindow";
        return RegisterClassA(&wc);
    }();
    return cls ? CreateWindowExA(0, "VelmoraGuardTestWindow", title, parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                 100, parent, nullptr, GetModuleHandleA(nullptr), nullptr)
               : nullptr;
}

// Dispatches this thread's messages until `done` says so; true when it did. Each message is handed
// to `seen` just after its dispatch. The limit is only there so that a fault ends the test instead
// of hanging it; a passing run never comes near it, however slow the machine.
template <typename Done, typename Seen> bool PumpUntil(Done done, Seen seen) {
    constexpr DWORD kLimitMs = 60000;
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > kLimitMs)
            return false;
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(5);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        seen(msg);
    }
    return true;
}
template <typename Done> bool PumpUntil(Done done) {
    return PumpUntil(done, [](const MSG&) {});
}

// Every GDI+ instance started so far has been shut down again.
bool NoneRunning() {
    const plat::sGdiplusCounts c = plat::GdiplusCallCounts();
    return c.startups == c.shutdowns;
}

TEST_F(GdiplusBridge, GuardStartsOncePerFormAndStopsAfterTheFormIsGone) {
    HWND form = MakeWindow(nullptr, "guard test form");
    ASSERT_NE(form, nullptr);
    HWND groupA = MakeWindow(form, "a");
    HWND groupB = MakeWindow(form, "b");
    ASSERT_NE(groupA, nullptr);
    ASSERT_NE(groupB, nullptr);
    c32bppDIB dib; // before counting: the process's first buffer starts and stops GDI+ once
    FillPattern(dib, 3, 3);
    // Forms that earlier tests closed leave their guards' timers behind: let those shut their
    // instances down before counting.
    ASSERT_TRUE(PumpUntil(NoneRunning)) << "an earlier GDI+ instance never shut down";

    Counts counts;
    cCrossComm first, second;
    first.ManageGDIToken(reinterpret_cast<plat::hWindow>(groupA));
    EXPECT_NE(first.gdiToken(), 0u);
    EXPECT_NE(first.gdiToken(), cCrossComm::kGuardedElsewhere);
    second.ManageGDIToken(reinterpret_cast<plat::hWindow>(groupB));
    EXPECT_EQ(second.gdiToken(), cCrossComm::kGuardedElsewhere);
    EXPECT_EQ(counts.Started(), 1u);
    EXPECT_TRUE(plat::HasGdiplusGuard(reinterpret_cast<plat::hWindow>(form)));

    // The running instance serves the bridge without a start of its own.
    Bytes png;
    EXPECT_TRUE(cGDIPlus().SaveToPNG("", png, dib, first.gdiToken()));
    EXPECT_EQ(counts.Started(), 1u);

    GuardWatch watch;
    watch.at = plat::GdiplusCallCounts();
    g_watch = &watch;
    ASSERT_TRUE(DestroyWindow(form));
    g_watch = nullptr;
    EXPECT_EQ(watch.stoppedDuringChildDestroy, 0u) << "GDI+ went down while the form was being destroyed";
    EXPECT_EQ(counts.Stopped(), 0u) << "GDI+ went down before the timer tick";

    // The shutdown belongs to the guard's timer tick: the message whose dispatch takes GDI+ down
    // is a thread timer's (a WM_TIMER without a window), and nothing before it took it down.
    MSG stopper = {};
    ASSERT_TRUE(PumpUntil([&] { return counts.Running() == 0; }, [&](const MSG& m) { stopper = m; }))
        << "GDI+ was never shut down";
    EXPECT_EQ(stopper.message, UINT(WM_TIMER)) << "GDI+ went down outside a timer tick";
    EXPECT_EQ(stopper.hwnd, nullptr) << "GDI+ went down on a window's timer, not the guard's";
    EXPECT_EQ(counts.Stopped(), 1u);

    // Shut down once only: a timer of our own, three times the guard's delay and set after it,
    // ticks after any further tick of the guard's.
    const UINT_PTR later = SetTimer(nullptr, 0, 150, nullptr);
    ASSERT_NE(later, 0u);
    bool ticked = false;
    EXPECT_TRUE(PumpUntil([&] { return ticked; },
                          [&](const MSG& m) { ticked = ticked || (m.message == WM_TIMER && m.wParam == later); }));
    KillTimer(nullptr, later);
    EXPECT_EQ(counts.Stopped(), 1u) << "shut down once only";
    EXPECT_EQ(counts.Running(), 0u);
}

TEST(GdiplusGuard, TopLevelWindowFollowsParentsThenOwners) {
    HWND owner = MakeWindow(nullptr, "owner");
    ASSERT_NE(owner, nullptr);
    HWND owned = CreateWindowExA(0, "VelmoraGuardTestWindow", "owned", WS_OVERLAPPED, 0, 0, 10, 10, owner, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    HWND child = MakeWindow(owned, "child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(plat::TopLevelWindow(reinterpret_cast<plat::hWindow>(child)), reinterpret_cast<plat::hWindow>(owner));
    EXPECT_EQ(plat::TopLevelWindow(0), 0u);
    DestroyWindow(owner);
}

} // namespace
