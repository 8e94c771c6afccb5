// A test form for the end-to-end mouse test: two overlapping windowless alpha-image controls, each
// a disc on transparent pixels answering the mouse by its exact shape, that write every event they
// raise to the test log. A right click on the second one fades it out. Built only for the tests.
#include "host/do_events.h"
#include "host/form.h"
#include "host/test_log.h"
#include "host/windowless_site.h"
#include "tests/core/png_test_builder.h"

#include <memory>
#include <new>

#include <windows.h>

namespace {

// Client area 300 x 180 px at 96 DPI; A at (20, 20) and B at (100, 20), each 120 x 120, so their
// rectangles overlap in x 100 to 139. B comes later and lies on top.
const host::sFormLayout kLayout = {"Velmora mouse test", 4500, 2700, true, "Tahoma", 800, false, 0, 0};
const host::sControlLayout kControls[] = {
    {"A", host::eControlKind::Windowless, {300, 300, 1800, 1800}},
    {"B", host::eControlKind::Windowless, {1500, 300, 1800, 1800}},
};

// A disc of radius 50 in the middle of a 120 x 120 image, opaque, in one colour; the rest transparent.
std::vector<uint8_t> DiscPng(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < 120; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 120; ++x) {
            const int dx = 2 * x + 1 - 120, dy = 2 * y + 1 - 120;
            const bool in = dx * dx + dy * dy <= 100 * 100;
            raw.insert(raw.end(), {r, g, b, uint8_t(in ? 255 : 0)});
        }
    }
    return pngtest::SimplePng(120, 120, 8, 6, raw);
}

struct cLoggedEvents : IAlphaImageEvents {
    const char* name = "";
    aicAlphaImage* control = nullptr;
    void Click(int16_t Button) noexcept override {
        app::TestLog("%s Click %d", name, Button);
        if (Button == 2)
            control->FadeInOut(0, 25, 40);
    }
    void DblClick(int16_t Button) noexcept override { app::TestLog("%s DblClick %d", name, Button); }
    void MouseExit() noexcept override { app::TestLog("%s MouseExit", name); }
    void MouseEnter() noexcept override { app::TestLog("%s MouseEnter", name); }
    void MouseMove(int16_t& Button, int16_t&, float& x, float& y) noexcept override {
        app::TestLog("%s MouseMove %d %.0f %.0f", name, Button, x, y);
    }
    void MouseDown(int16_t& Button, int16_t&, float&, float&) noexcept override {
        app::TestLog("%s MouseDown %d", name, Button);
    }
    void MouseUp(int16_t& Button, int16_t&, float&, float&) noexcept override {
        app::TestLog("%s MouseUp %d", name, Button);
    }
    void FadeTerminated(int32_t CurrentOpacity) noexcept override {
        app::TestLog("%s FadeTerminated %d", name, int(CurrentOpacity));
    }
};

class cMouseForm final : public host::cForm {
public:
    bool Start() noexcept {
        if (!Create(kLayout, kControls, sizeof kControls / sizeof kControls[0]))
            return false;
        Show();
        POINT origin = {0, 0};
        ::ClientToScreen(Hwnd(), &origin);
        app::TestLog("form dpi=%d client-origin=%ld,%ld", DpiX(), origin.x, origin.y);
        for (const auto& site : m_windowless->Sites()) {
            const host::sPixelRect& p = site->Place();
            app::TestLog("control %s rect=%d,%d,%d,%d", site->Name().c_str(), p.left, p.top, p.width, p.height);
        }
        app::TestLog("ready");
        return true;
    }

protected:
    void OnLoad() noexcept override {
        m_windowless.reset(new (std::nothrow) host::cWindowlessContainer(Hwnd(), DpiX(), DpiY()));
        if (!m_windowless)
            return;
        const uint8_t colours[2][3] = {{200, 40, 40}, {40, 40, 200}};
        for (size_t i = 0; i < 2; ++i) {
            // Stored settings as a designer would leave them: the image drawn at its own size,
            // answering the mouse by its exact shape.
            host::cPropertyBag bag;
            try {
                bag.WriteBytes("Image", DiscPng(colours[i][0], colours[i][1], colours[i][2]));
                bag.WriteInt32("Scaler", 3, 0);
                bag.WriteInt32("HitTest", 3, 0);
                bag.WriteInt16("MPointer", 2, 0); // the cross
            } catch (...) {
                return;
            }
            host::cWindowlessSite* site = m_windowless->Add(kControls[i].name, ToPixels(kControls[i].place), &bag);
            if (!site)
                continue;
            m_events[i].name = kControls[i].name;
            m_events[i].control = &site->Control();
            site->Control().Events(&m_events[i]);
        }
    }
    void OnPaint(HDC dc) noexcept override {
        if (m_windowless)
            m_windowless->Paint(dc);
    }
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) noexcept override {
        LRESULT result = 0;
        if (m_windowless && m_windowless->HandleMessage(msg, wp, lp, result))
            return result;
        return cForm::OnMessage(msg, wp, lp);
    }
    void OnClose() noexcept override {
        m_windowless.reset();
        cForm::OnClose();
        ::PostQuitMessage(0);
    }

private:
    cLoggedEvents m_events[2];
    std::unique_ptr<host::cWindowlessContainer> m_windowless;
};

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    app::OpenTestLog();
    cMouseForm form;
    if (!form.Start())
        return 1;
    return host::RunMessageLoop();
}
