// FrmMain's event handlers. Each handler carries on past a failing step: nothing here is worth
// stopping the window for.
#include "app/frm_main.h"

#include "app/frm_main_layout.h"
#include "app/resource.h"
#include "app/set_platform.h"
#include "host/do_events.h"
#include "host/test_log.h"
#include "persist/form_file.h"
#include "theme/xp_theme_support.h"

#include <new>
#include <shellapi.h>
#include <vector>

namespace app {
namespace {
constexpr UINT_PTR kTimer1Id = 1;
} // namespace

bool FrmMain::LoadAndShow() noexcept {
    if (!Create(kMainFormLayout, kMainControls, kMainControlCount))
        return false;
    m_timer1.reset(new (std::nothrow) host::cTimer(Hwnd(), kTimer1Id, 100));
    Show();
    pvLogLayout();
    return true;
}

void FrmMain::OnLoad() noexcept {
    pvLoadWindowless();
    try {
        std::vector<theme::sThemedControl> controls;
        for (const host::sControl& c : Controls())
            controls.push_back({c.hwnd, theme::eControlKind::Other, 0});
        theme::FixThemeSupport(controls);
    } catch (...) {
    }
    // Without a drive C: the list keeps the drive it started on.
    host::DriveListSelect(ControlWindow("Drive1"), "C:");
}

void FrmMain::OnClick(const host::sControl& control) noexcept {
    const std::string name = control.layout->name;
    if (name == "Command2") {
        cWin32SetPlatform platform(Hwnd(), ControlWindow("Text2"), ControlWindow("Drive1"), control.hwnd);
        m_set.Run(platform);
    } else if (name == "Image2" || name == "Label4") {
        TestLog("open %s", kMakerPage);
        ::ShellExecuteA(Hwnd(), "Open", kMakerPage, "", "", SW_SHOWNORMAL);
    }
}

void FrmMain::pvUnloadSteps() noexcept {
    // Controls placed on the window cannot be unloaded one by one; only the pending messages are
    // let through between them, as the window goes.
    for (size_t i = 0; i < Controls().size(); ++i)
        host::DoEvents();
}

void FrmMain::OnClose() noexcept {
    // The DoEvents below can deliver a second close; the first one is already ending everything.
    if (m_closing)
        return;
    m_closing = true;
    TestLog("close");
    pvUnloadSteps(); // QueryUnload
    pvUnloadSteps(); // Unload
    ::DestroyWindow(Hwnd());
    // Ends at once: a "Set" still waiting for fsutil, timers and callbacks do not run again.
    ::ExitProcess(0);
}

void FrmMain::OnPaint(HDC dc) noexcept {
    // The form's class brush has painted the background; the logo is blended over it, beneath the
    // transparent labels.
    if (m_windowless)
        m_windowless->Paint(dc);
    ++m_paints;
    TestLog("paint %u", m_paints);
}

// The logo follows the mouse like any windowless control; only the test log hears of it.
void FrmMain::cLogoEvents::MouseEnter() noexcept { TestLog("logo MouseEnter"); }
void FrmMain::cLogoEvents::MouseExit() noexcept { TestLog("logo MouseExit"); }

LRESULT FrmMain::OnMessage(UINT msg, WPARAM wp, LPARAM lp) noexcept {
    LRESULT result = 0;
    if (m_windowless && m_windowless->HandleMessage(msg, wp, lp, result))
        return result;
    return cForm::OnMessage(msg, wp, lp);
}

// The logo control takes its settings from the form file built into the program. A file that
// cannot be read leaves the control empty: the window works without its logo.
void FrmMain::pvLoadWindowless() noexcept {
    const host::sControlLayout* layout = FindMainControl("aicAlphaImage1");
    if (!layout)
        return;
    m_windowless.reset(new (std::nothrow) host::cWindowlessContainer(Hwnd(), DpiX(), DpiY()));
    if (!m_windowless)
        return;
    host::sFormFile form;
    host::eFormFileResult result = host::eFormFileResult::CannotOpen;
    const HINSTANCE module = ::GetModuleHandleA(nullptr);
    if (HRSRC res = ::FindResourceA(module, MAKEINTRESOURCEA(IDR_MAIN_FORM), MAKEINTRESOURCEA(10))) { // RT_RCDATA
        const HGLOBAL block = ::LoadResource(module, res);
        const void* data = block ? ::LockResource(block) : nullptr;
        if (data)
            result = host::ParseFormFile(static_cast<const uint8_t*>(data), ::SizeofResource(module, res), form);
    }
    const host::cPropertyBag empty;
    const host::cPropertyBag* bag = &empty;
    if (result == host::eFormFileResult::Ok)
        for (const host::sFormControl& c : form.controls)
            if (c.name == layout->name)
                bag = &c.bag;
    try {
        host::cWindowlessSite* site = m_windowless->Add(layout->name, ToPixels(layout->place), bag);
        if (site)
            site->Control().Events(&m_logoEvents);
        if (site)
            TestLog("windowless %s form=%d image=%d type=%d", layout->name, int(result),
                    int(site->Control().SourceImage().Width()), int(site->Control().SourceImage().ImageType()));
    } catch (...) {
    }
}

void FrmMain::pvLogLayout() noexcept {
    if (!TestLogOn())
        return;
    POINT origin = {0, 0};
    ::ClientToScreen(Hwnd(), &origin);
    RECT client = {};
    ::GetClientRect(Hwnd(), &client);
    TestLog("form dpi=%d,%d client-origin=%ld,%ld client-size=%ld,%ld", DpiX(), DpiY(), origin.x, origin.y,
            client.right, client.bottom);
    for (const host::sControl& c : Controls()) {
        if (!c.hwnd) {
            const host::sPixelRect p = ToPixels(c.layout->place);
            TestLog("control %s windowless rect=%d,%d,%d,%d", c.layout->name, p.left, p.top, p.width, p.height);
            continue;
        }
        RECT r = {};
        ::GetWindowRect(c.hwnd, &r);
        ::MapWindowPoints(HWND_DESKTOP, Hwnd(), reinterpret_cast<POINT*>(&r), 2);
        TestLog("control %s visible=%d rect=%ld,%ld,%ld,%ld", c.layout->name, ::IsWindowVisible(c.hwnd) ? 1 : 0, r.left,
                r.top, r.right - r.left, r.bottom - r.top);
    }
    try {
        TestLog("drive current=%s", host::DriveListCurrent(ControlWindow("Drive1")).c_str());
    } catch (...) {
    }
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    TestLog("colours btnface=%02x%02x%02x highlight=%02x%02x%02x", GetRValue(face), GetGValue(face), GetBValue(face),
            GetRValue(highlight), GetGValue(highlight), GetBValue(highlight));
    TestLog("timer Timer1 enabled=%d interval=%u", m_timer1 && m_timer1->Enabled() ? 1 : 0,
            m_timer1 ? m_timer1->Interval() : 0u);
    TestLog("ready");
}

} // namespace app
