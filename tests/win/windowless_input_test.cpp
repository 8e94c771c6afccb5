// The form's mouse, key and drop messages reaching windowless controls: only where a hit test
// answered, the topmost control first, in the order a form raises them, with the control's cursor
// and dropped files. Timers and the pointer come from a simulation, so nothing waits.
#include "host/windowless_site.h"
#include "platform/gdiplus.h"

#include "../core/png_test_builder.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// 100 x 100, opaque in the columns [from, to), transparent elsewhere.
Bytes ColumnsPng(int from, int to) {
    Bytes raw;
    for (int y = 0; y < 100; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 100; ++x)
            raw.insert(raw.end(), {200, 60, 60, uint8_t(x >= from && x < to ? 255 : 0)});
    }
    return pngtest::SimplePng(100, 100, 8, 6, raw);
}

struct sLog : IAlphaImageEvents {
    std::string name;
    std::vector<std::string>* out = nullptr;
    void Note(const std::string& e) { out->push_back(name + " " + e); }
    void Click(int16_t Button) noexcept override { Note("Click " + std::to_string(Button)); }
    void DblClick(int16_t Button) noexcept override { Note("DblClick " + std::to_string(Button)); }
    void MouseExit() noexcept override { Note("MouseExit"); }
    void MouseEnter() noexcept override { Note("MouseEnter"); }
    void MouseMove(int16_t& b, int16_t&, float& x, float& y) noexcept override {
        Note("MouseMove " + std::to_string(b) + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void MouseDown(int16_t& b, int16_t&, float&, float&) noexcept override { Note("MouseDown " + std::to_string(b)); }
    void MouseUp(int16_t& b, int16_t&, float&, float&) noexcept override { Note("MouseUp " + std::to_string(b)); }
    void KeyPress(int16_t& k) noexcept override { Note("KeyPress " + std::string(1, char(k))); }
    void OLEDragOver(sDropData& d, int32_t&, int16_t&, int16_t&, float&, float&, int16_t& state) noexcept override {
        Note("OLEDragOver " + std::to_string(state) + " " + std::to_string(d.Files.size()));
    }
    void OLEDragDrop(sDropData& d, int32_t& effect, int16_t&, int16_t&, float&, float&) noexcept override {
        Note("OLEDragDrop " + (d.Files.empty() ? std::string() : d.Files[0]));
        effect = DROPEFFECT_COPY;
    }
};

// A hidden window with A at (0, 0) and B at (50, 0), each 100 x 100 pixels: A is opaque in its
// columns 0 to 59, B in its columns 50 to 99. So on the form, x 0-59 is A's, 60-99 nobody's
// (B lies on top there but is transparent), 100-149 B's.
struct InputFixture : ::testing::Test {
    plat::cSimulatedInput sim;
    HWND hwnd = nullptr;
    std::unique_ptr<host::cWindowlessContainer> container;
    sLog logs[2];
    std::vector<std::string> events;
    host::cWindowlessSite* a = nullptr;
    host::cWindowlessSite* b = nullptr;

    void SetUp() override {
        hwnd = ::CreateWindowExA(0, "STATIC", "input test", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                 ::GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(hwnd, nullptr);
        container = std::make_unique<host::cWindowlessContainer>(hwnd, 96, 96);
        const Bytes images[2] = {ColumnsPng(0, 60), ColumnsPng(50, 100)};
        for (int i = 0; i < 2; ++i) {
            host::cPropertyBag bag;
            bag.WriteBytes("Image", images[i]);
            bag.WriteInt32("Scaler", 3, 0);
            bag.WriteInt32("HitTest", 3, 0);
            host::cWindowlessSite* s = container->Add(i ? "B" : "A", host::sPixelRect{i * 50, 0, 100, 100}, &bag);
            ASSERT_NE(s, nullptr);
            logs[i].name = i ? "B" : "A";
            logs[i].out = &events;
            s->Control().Events(&logs[i]);
            (i ? b : a) = s;
        }
        POINT origin = {0, 0};
        ::ClientToScreen(hwnd, &origin);
        sim.ClientOrigin(plat::hWindow(hwnd), origin.x, origin.y);
    }
    void TearDown() override {
        container.reset();
        if (hwnd)
            ::DestroyWindow(hwnd);
        // The controls started GDI+ for this window; its guard stops it on a timer after the window
        // is gone, which must happen here rather than in a later test that counts the stops. The
        // limit only ends a run where it never happens; it is no measure of how long it may take.
        const DWORD start = ::GetTickCount();
        MSG msg;
        for (;;) {
            const plat::sGdiplusCounts c = plat::GdiplusCallCounts();
            if (c.startups == c.shutdowns || ::GetTickCount() - start > 60000)
                break;
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageA(&msg);
            ::Sleep(10);
        }
    }
    // One mouse message at a point of the form; whether a control took it.
    bool Send(UINT msg, int x, int y, WPARAM keys = 0) {
        sim.MoveCursor(x, y, plat::hWindow(hwnd));
        LRESULT r = 0;
        return container->HandleMessage(msg, keys, MAKELPARAM(x, y), r);
    }
    std::vector<std::string> Take() {
        std::vector<std::string> e;
        e.swap(events);
        return e;
    }
};

using Events = std::vector<std::string>;

TEST_F(InputFixture, MovesReachOnlyTheControlWhoseShapeIsHit) {
    struct Step {
        int x;
        bool taken;
        Events want;
    };
    const Step steps[] = {
        {30, true, {"A MouseEnter", "A MouseMove 0 450,750"}},
        {55, true, {"A MouseMove 0 825,750"}}, // under B's transparent part: A, in the form's twips
        {120, true, {"A MouseExit", "B MouseEnter", "B MouseMove 0 1050,750"}},
        {80, false, {"B MouseExit", "B MouseExit"}}, // B asked first answers no, and nobody else does
        {80, false, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        EXPECT_EQ(Send(WM_MOUSEMOVE, s.x, 50), s.taken);
        EXPECT_EQ(Take(), s.want);
    }
    // A disabled control is not asked.
    a->Control().Enabled(false);
    EXPECT_FALSE(Send(WM_MOUSEMOVE, 30, 50));
    EXPECT_EQ(Take(), Events{});
}

TEST_F(InputFixture, ButtonsClicksAndKeys) {
    struct Case {
        const char* name;
        std::vector<std::pair<UINT, int>> messages; // with the x of the point
        Events want;
    };
    const Case cases[] = {
        {"RightClick",
         {{WM_RBUTTONDOWN, 120}, {WM_RBUTTONUP, 120}},
         {"B MouseEnter", "B MouseDown 2", "B MouseUp 2", "B Click 2"}},
        {"ReleasedElsewhere", // the press keeps the mouse: B hears the release, but no click
         {{WM_LBUTTONDOWN, 120}, {WM_LBUTTONUP, 80}},
         {"B MouseEnter", "B MouseDown 1", "B MouseExit", "B MouseExit", "B MouseUp 1"}},
        {"DoubleClick",
         {{WM_LBUTTONDOWN, 30}, {WM_LBUTTONUP, 30}, {WM_LBUTTONDBLCLK, 30}, {WM_LBUTTONUP, 30}},
         {"A MouseEnter", "A MouseDown 1", "A MouseUp 1", "A Click 1", "A DblClick 1", "A MouseUp 1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Send(WM_MOUSEMOVE, 180, 50);
        Take();
        for (auto m : k.messages) {
            const bool down = m.first != WM_LBUTTONUP && m.first != WM_RBUTTONUP;
            Send(m.first, m.second, 50, down ? (m.first == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON) : 0);
        }
        EXPECT_EQ(Take(), k.want);
        Send(WM_MOUSEMOVE, 180, 50);
        sim.Advance(100); // the exit timer lets go of a control the pointer left
        Take();
    }
    // Keys go to the control clicked last, while it is shown.
    LRESULT r = 0;
    EXPECT_TRUE(container->HandleMessage(WM_CHAR, 'k', 0, r));
    EXPECT_EQ(Take(), Events{"A KeyPress k"});
    // Hidden in the middle of a press, a control hears nothing more of it.
    Send(WM_LBUTTONDOWN, 30, 50, MK_LBUTTON);
    Take();
    a->Visible(false);
    EXPECT_FALSE(Send(WM_LBUTTONUP, 30, 50));
    EXPECT_FALSE(container->HandleMessage(WM_CHAR, 'k', 0, r));
    EXPECT_EQ(Take(), Events{});
}

TEST_F(InputFixture, CursorOfTheControlUnderThePointer) {
    b->Control().MousePointer(2);
    EXPECT_EQ(b->Cursor(), ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32515))); // IDC_CROSS
    EXPECT_EQ(a->Cursor(), nullptr);                                         // 0: the form's own
    b->Control().MousePointer(99);                                           // custom, without an icon
    EXPECT_EQ(b->Cursor(), nullptr);
}

// A data object offering one file, as the shell's drag source does.
class cOneFile : public IDataObject {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = (riid == IID_IUnknown || riid == IID_IDataObject) ? static_cast<IDataObject*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
        if (f->cfFormat != CF_HDROP || !(f->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        const char name[] = "C:\\pics\\a.png\0";
        HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + sizeof name + 1);
        auto* df = static_cast<DROPFILES*>(::GlobalLock(h));
        df->pFiles = sizeof(DROPFILES);
        std::memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), name, sizeof name);
        ::GlobalUnlock(h);
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = h;
        m->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override { return f->cfFormat == CF_HDROP ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

// Only a control that asks for drops hears of them: entering, moving over, leaving, dropping.
TEST_F(InputFixture, DropsReachControlsThatAskForThem) {
    cOneFile data;
    POINT inA = {30, 50}, inB = {120, 50};
    ::ClientToScreen(hwnd, &inA);
    ::ClientToScreen(hwnd, &inB);
    using D = host::cWindowlessContainer::eDrag;
    EXPECT_EQ(container->DragEvent(D::Over, &data, MK_LBUTTON, POINTL{inB.x, inB.y}, DROPEFFECT_COPY),
              DWORD(DROPEFFECT_NONE));
    b->Control().OLEDropMode(1);
    Take();
    container->DragEvent(D::Over, &data, MK_LBUTTON, POINTL{inB.x, inB.y}, DROPEFFECT_COPY);
    container->DragEvent(D::Over, &data, MK_LBUTTON, POINTL{inB.x, inB.y}, DROPEFFECT_COPY);
    container->DragEvent(D::Over, &data, MK_LBUTTON, POINTL{inA.x, inA.y}, DROPEFFECT_COPY);
    EXPECT_EQ(container->DragEvent(D::Drop, &data, 0, POINTL{inB.x, inB.y}, DROPEFFECT_COPY | DROPEFFECT_MOVE),
              DWORD(DROPEFFECT_COPY));
    const Events want = {"B OLEDragOver 0 1", "B OLEDragOver 2 1", "B MouseExit",  "A MouseEnter",
                         "B OLEDragOver 1 1", "A MouseExit",       "B MouseEnter", "B OLEDragDrop C:\\pics\\a.png"};
    EXPECT_EQ(Take(), want);
}

} // namespace
