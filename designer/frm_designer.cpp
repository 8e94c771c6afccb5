// FrmDesigner's window, its File commands, the page beside the design surface and Apply.
#include "designer/frm_designer.h"

#include "designer/page_drop_target.h"
#include "host/form.h"
#include "host/test_log.h"
#include "host/window_proc.h"
#include "propertypage/ppg_source_image.h"
#include "theme/xp_theme_support.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace designer {
namespace {

using app::TestLog;

const char kDesignerClass[] = "VelmoraDesigner";
const char kAppName[] = "Velmora Designer";
// These layout sizes are client pixels and are not scaled by DPI.
constexpr int kMargin = 8;
constexpr int kCaptionHeight = 20;
constexpr int kButtonWidth = 90, kButtonHeight = 26;
constexpr host::sTwipRect kNoForm = {0, 0, 4800, 3600}; // the surface's size while no form is open

// Ids 1 to 4 come from the menu and the accelerators. Apply is the button's control id, which
// pvHandle matches by id.
enum : int { idOpen = 1, idSave, idSaveAs, idExit, idApply = 200 };

// Registering the class once per module is enough: a class of this name that already exists counts
// as success.
bool pvRegisterClass(HINSTANCE inst, WNDPROC proc) noexcept {
    WNDCLASSEXA wc = {};
    if (::GetClassInfoExA(inst, kDesignerClass, &wc))
        return true;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    wc.hIcon = ::LoadIconA(inst, MAKEINTRESOURCEA(1));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kDesignerClass;
    return ::RegisterClassExA(&wc) != 0;
}

std::string pvWideToUtf8(const wchar_t* text) {
    // The length counts the terminator. An n of 1 or less means an empty input or a failed
    // conversion, and both give an empty string. "ab" gives n = 3, a buffer of 3, and a result of
    // 2 characters once the terminator is trimmed.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(size_t(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

std::wstring pvUtf8ToWide(const std::string& text) {
    // Works like pvWideToUtf8 in the other direction: n counts the terminator, which is trimmed
    // afterwards.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 1)
        return {};
    std::wstring out(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], n);
    out.resize(size_t(n - 1));
    return out;
}

// The file's name without its folder, for titles and questions.
std::string pvFileName(const std::string& path) {
    // Either slash counts. A path without one is returned whole, and a path ending in one gives an
    // empty name.
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Twips of a pixel length at the given DPI, to the nearest twip.
int32_t pvPixelsToTwips(int pixels, int dpi) noexcept {
    // The multiplication is done in long long to avoid overflow. Adding half the DPI before
    // dividing rounds to the nearest twip: 100 pixels at 96 DPI gives (144000 + 48) / 96 = 1500.
    // dpi must not be zero.
    return int32_t((static_cast<long long>(pixels) * host::kTwipsPerInch + dpi / 2) / dpi);
}

} // namespace

FrmDesigner::~FrmDesigner() {
    // The page and the controls go before the window that holds them.
    if (m_page && m_page->Hwnd())
        cPageDropTarget::Revoke(m_page->Hwnd());
    // The page is reset after its drop target is revoked and before the window that holds it is
    // destroyed.
    m_page.reset();
    if (m_hwnd && ::IsWindow(m_hwnd))
        ::DestroyWindow(m_hwnd);
    // The accelerator table belongs to no window, so it is freed here. The menu is attached to the
    // window and is destroyed with it.
    if (m_accelerators)
        ::DestroyAcceleratorTable(m_accelerators);
}

bool FrmDesigner::Create(const std::string& path) noexcept {
    // Any exception or failed step returns false.
    try {
        HINSTANCE inst = ::GetModuleHandleA(nullptr);
        if (!pvRegisterClass(inst, &FrmDesigner::pvWndProc))
            return false;
        // The screen DPI is read before anything is sized, because every twip-to-pixel conversion
        // uses it.
        host::QueryScreenDpi(m_dpiX, m_dpiY);

        m_menu = ::CreateMenu();
        HMENU file = ::CreatePopupMenu();
        ::AppendMenuA(file, MF_STRING, idOpen, "&Open...\tCtrl+O");
        ::AppendMenuA(file, MF_STRING, idSave, "&Save\tCtrl+S");
        ::AppendMenuA(file, MF_STRING, idSaveAs, "Save &As...");
        ::AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(file, MF_STRING, idExit, "E&xit");
        ::AppendMenuA(m_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        // The array holds two entries, matching the count passed. The message loop translates
        // these keys into the same command ids as the menu items.
        ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'O', idOpen}, {FVIRTKEY | FCONTROL, 'S', idSave}};
        m_accelerators = ::CreateAcceleratorTableA(keys, 2);

        // The window has no sizing border, so its size comes only from pvLayout. WS_CLIPCHILDREN
        // keeps the frame's erase off the surface and the page. WS_EX_CONTROLPARENT lets dialog
        // navigation tab into the page's controls.
        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
        m_hwnd = ::CreateWindowExA(WS_EX_CONTROLPARENT, kDesignerClass, kAppName, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                   640, 480, nullptr, m_menu, inst, this);
        if (!m_hwnd)
            return false;
        const host::sPixelRect noForm = host::TwipsToPixels(kNoForm, m_dpiX, m_dpiY);
        if (!m_surface.Create(m_hwnd, kMargin, kMargin, noForm.width, noForm.height))
            return false;
        // The hook is set before Reset, which fires it. At that moment no page exists yet, and
        // pvSelectionChanged skips it.
        m_surface.OnSelectionChanged = [this] { pvSelectionChanged(); };
        m_surface.Reset(m_dpiX, m_dpiY);

        HGDIOBJ font = ::GetStockObject(DEFAULT_GUI_FONT);
        m_page.reset(new (std::nothrow) ppg::ppgSourceImage(*this));
        if (!m_page || !m_page->Create(m_hwnd, 0, 0))
            return false;
        // The caption and the button get their real places from pvLayout; the sizes given here
        // only last until then.
        m_pageCaption = ::CreateWindowExA(0, "STATIC", m_page->Caption(), WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 10, 10,
                                          m_hwnd, nullptr, inst, nullptr);
        m_apply = ::CreateWindowExA(0, "BUTTON", "&Apply", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
                                    kButtonWidth, kButtonHeight, m_hwnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(idApply)), inst, nullptr);
        ::SendMessageA(m_pageCaption, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        ::SendMessageA(m_apply, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        ::EnableWindow(m_apply, FALSE);
        // The page is registered for drops once its window exists.
        cPageDropTarget::Register(*m_page);
        theme::FixThemeSupport({{m_apply, theme::eControlKind::CommandButton, 0}});

        // Layout runs after every child window exists, because it measures the surface's and the
        // page's windows.
        pvLayout();
        pvUpdateTitle();
        pvUpdateMenu();
        ::ShowWindow(m_hwnd, SW_SHOWNORMAL);
        ::UpdateWindow(m_hwnd);
        TestLog("designer ready");
        // The form is opened after the window is shown, so a load error's message has a visible
        // owner. A failed open still leaves Create returning true.
        if (!path.empty())
            OpenForm(path);
        return true;
    } catch (...) {
        return false;
    }
}

// The surface at the form's size on the left, the page with its caption and Apply on the right.
void FrmDesigner::pvLayout() noexcept {
    // The form's size in twips becomes surface pixels. At 96 DPI, 4800 by 3600 twips is 320 by
    // 240.
    const host::sTwipRect formTwips = m_hasForm ? host::sTwipRect{0, 0, m_form.width, m_form.height} : kNoForm;
    const host::sPixelRect form = host::TwipsToPixels(formTwips, m_dpiX, m_dpiY);
    m_surface.Resize(form.width, form.height);
    RECT surface = {};
    ::GetWindowRect(m_surface.Hwnd(), &surface);
    // The surface's window is measured after Resize, and its size includes the client edge.
    const int surfaceWidth = surface.right - surface.left, surfaceHeight = surface.bottom - surface.top;
    RECT page = {};
    if (m_page)
        ::GetWindowRect(m_page->Hwnd(), &page);
    // With no page, the rectangle stays zero and the page column has no width.
    const int pageWidth = page.right - page.left, pageHeight = page.bottom - page.top;
    // The page column begins after the surface and a double margin, below the caption strip.
    const int pageX = kMargin + surfaceWidth + 2 * kMargin, pageY = kMargin + kCaptionHeight;
    ::SetWindowPos(m_pageCaption, nullptr, pageX, kMargin, pageWidth, kCaptionHeight - 4, SWP_NOZORDER);
    if (m_page)
        ::SetWindowPos(m_page->Hwnd(), nullptr, pageX, pageY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Apply goes one margin below the page, with its right edge aligned to the page's right edge.
    const int applyY = pageY + pageHeight + kMargin;
    ::SetWindowPos(m_apply, nullptr, pageX + pageWidth - kButtonWidth, applyY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    const int width = pageX + pageWidth + kMargin;
    // The client height is set by the taller column: the surface, or the page with Apply below it,
    // plus the bottom margin.
    const int height = std::max(kMargin + surfaceHeight, applyY + kButtonHeight) + kMargin;
    // The menu flag is TRUE because the window has a menu bar, which the outer size must include.
    RECT r = {0, 0, width, height};
    ::AdjustWindowRectEx(&r, ::GetWindowLongA(m_hwnd, GWL_STYLE), TRUE, ::GetWindowLongA(m_hwnd, GWL_EXSTYLE));
    ::SetWindowPos(m_hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    // A smaller form leaves the old surface's pixels where the page now begins: repaint it all.
    ::RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void FrmDesigner::pvUpdateTitle() noexcept {
    try {
        std::string title = kAppName;
        // An unsaved form shows a trailing star.
        if (m_hasForm)
            title += " - " + pvFileName(m_path) + (HasUnsavedChanges() ? " *" : "");
        ::SetWindowTextW(m_hwnd, pvUtf8ToWide(title).c_str());
    } catch (...) {
    }
}

void FrmDesigner::pvUpdateMenu() noexcept {
    // Save and Save As stay grey until a form is open.
    const UINT state = MF_BYCOMMAND | (m_hasForm ? MF_ENABLED : MF_GRAYED);
    ::EnableMenuItem(m_menu, idSave, state);
    ::EnableMenuItem(m_menu, idSaveAs, state);
    ::DrawMenuBar(m_hwnd);
}

bool FrmDesigner::HasUnsavedChanges() const noexcept {
    // Unapplied page edits count only while a control is selected, because only then can Apply
    // take them. m_dirty is set by Apply and cleared by opening and saving.
    return m_hasForm && (m_dirty || (m_page && m_page->Changed() && m_surface.Selected()));
}

int FrmDesigner::pvMessage(const std::string& text, UINT type) noexcept {
    try {
        std::string logged = text;
        // Each CR LF is written to the log as the escaped text, so an entry stays on one line. The
        // search can restart at the same position because the replacement contains no CR LF.
        for (size_t at = 0; (at = logged.find("\r\n", at)) != std::string::npos;)
            logged.replace(at, 2, "\\r\\n");
        TestLog("message text=%s", logged.c_str());
        const int answer = ::MessageBoxW(m_hwnd, pvUtf8ToWide(text).c_str(), pvUtf8ToWide(kAppName).c_str(), type);
        TestLog("message closed answer=%d", answer);
        return answer;
    } catch (...) {
        // An exception answers IDCANCEL, which pvMayDiscard treats as a cancel.
        return IDCANCEL;
    }
}

bool FrmDesigner::OpenForm(const std::string& path) noexcept {
    try {
        host::sFormFile form;
        // The file loads into a local object, so a failed load leaves the open form untouched.
        const host::eFormFileResult result = host::LoadFormFile(path, form);
        TestLog("open result=%d", int(result));
        if (result != host::eFormFileResult::Ok) {
            pvMessage("The form file " + pvFileName(path) + " could not be opened.\r\n\r\n" +
                          host::FormFileResultText(result) + "\r\n\r\nThe file was left as it is.",
                      MB_OK | MB_ICONERROR);
            return false;
        }
        m_form = std::move(form);
        m_path = path;
        m_hasForm = true;
        m_dirty = false;
        // Reset clears the selection and fires pvSelectionChanged. The layout then sizes the
        // surface to the new form before any control is added.
        host::cWindowlessContainer* container = m_surface.Reset(m_dpiX, m_dpiY);
        pvLayout();
        // Only alpha-image controls get a site, each given the bag held in m_form. Controls of
        // other kinds stay only in m_form.
        if (container)
            for (const host::sFormControl& c : m_form.controls)
                if (c.typeName == aicAlphaImage::kTypeName)
                    container->Add(c.name, host::TwipsToPixels({c.left, c.top, c.width, c.height}, m_dpiX, m_dpiY),
                                   &c.bag);
        pvUpdateTitle();
        pvUpdateMenu();
        pvLogControls();
        return true;
    } catch (...) {
        return false;
    }
}

// The form as it stands: every alpha-image control writes its settings into a fresh bag, and a
// control that resized itself keeps its new size. Controls of other kinds stay as they were read.
bool FrmDesigner::SaveForm(const std::string& path) noexcept {
    if (!m_hasForm)
        return false;
    try {
        // The changes go into a copy, so a failed save leaves m_form as it was.
        host::sFormFile form = m_form;
        host::cWindowlessContainer* container = m_surface.Container();
        for (host::sFormControl& c : form.controls) {
            host::cWindowlessSite* site =
                container && c.typeName == aicAlphaImage::kTypeName ? container->Find(c.name) : nullptr;
            if (!site)
                continue;
            host::cPropertyBag bag;
            site->Control().WriteProperties(bag);
            c.bag = std::move(bag);
            // A size is rewritten only when the control's pixels differ from what the stored twips
            // convert to, so an untouched control keeps its exact twips. Say 1000 twips converts
            // to 67 pixels: if the control is still 67, the 1000 stays, because 67 converted back
            // would give 1005. Positions are never rewritten.
            const host::sPixelRect was = host::TwipsToPixels({c.left, c.top, c.width, c.height}, m_dpiX, m_dpiY);
            if (site->Place().width != was.width)
                c.width = pvPixelsToTwips(site->Place().width, m_dpiX);
            if (site->Place().height != was.height)
                c.height = pvPixelsToTwips(site->Place().height, m_dpiY);
        }
        const host::eFormFileResult result = host::SaveFormFile(path, form);
        TestLog("save result=%d", int(result));
        if (result != host::eFormFileResult::Ok) {
            pvMessage("The form could not be saved as " + pvFileName(path) + ".\r\n\r\n" +
                          host::FormFileResultText(result),
                      MB_OK | MB_ICONERROR);
            return false;
        }
        m_form = std::move(form);
        // Storing the path makes Save As redirect later saves to the new file.
        m_path = path;
        m_dirty = false;
        pvUpdateTitle();
        return true;
    } catch (...) {
        return false;
    }
}

bool FrmDesigner::pvMayDiscard() noexcept {
    if (!HasUnsavedChanges())
        return true;
    // Yes applies pending page edits first, so that they are included in the save. A failed save
    // returns false and keeps the form open. Cancel, or closing the box, also keeps it.
    const int answer = pvMessage("Save the changes to " + pvFileName(m_path) + "?", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO)
        return true;
    if (answer != IDYES)
        return false;
    if (m_page && m_page->Changed())
        pvApply();
    return SaveForm(m_path);
}

std::vector<aicAlphaImage*> FrmDesigner::SelectedControls() const {
    // The surface selects one site at most, so the list holds one control or none.
    std::vector<aicAlphaImage*> out;
    if (host::cWindowlessSite* site = m_surface.Selected())
        out.push_back(&site->Control());
    return out;
}

void FrmDesigner::PageChanged(bool changed) noexcept {
    if (m_apply)
        ::EnableWindow(m_apply, changed && m_surface.Selected() ? TRUE : FALSE);
    TestLog("page-changed %d", changed ? 1 : 0);
    // The title is refreshed because its unsaved star also depends on the page's pending edits.
    pvUpdateTitle();
}

void FrmDesigner::pvSelectionChanged() noexcept {
    host::cWindowlessSite* site = m_surface.Selected();
    TestLog("select %s", site ? site->Name().c_str() : "");
    // The page is told to reload from the newly selected control.
    if (m_page)
        m_page->SelectionChanged();
}

void FrmDesigner::pvApply() noexcept {
    if (!m_page || !m_page->Changed() || !m_surface.Selected())
        return;
    // The pending edits go to the selected control, and the page is marked clean. The form becomes
    // dirty, and the surface repaints to show the change.
    m_page->ApplyChanges();
    m_page->Changed(false);
    m_dirty = true;
    TestLog("apply");
    ::InvalidateRect(m_surface.Hwnd(), nullptr, TRUE);
    pvUpdateTitle();
    pvLogControls();
}

std::string FrmDesigner::pvFileDialog(bool save) noexcept {
    try {
        wchar_t file[4 * MAX_PATH] = {};
        OPENFILENAMEW ofn = {};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = m_hwnd;
        ofn.lpstrFilter = L"Form Files (*.vlmform)\0*.vlmform\0All Files (*.*)\0*.*\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file / sizeof file[0];
        ofn.lpstrDefExt = L"vlmform";
        if (save) {
            const std::wstring current = pvUtf8ToWide(m_path);
            // The buffer starts zeroed, so the current path is copied only when it leaves room for
            // the terminator.
            if (current.size() < ofn.nMaxFile)
                current.copy(file, current.size());
            ofn.lpstrTitle = L"Save Form As";
            ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
            // Cancel or a dialog failure gives an empty path, which callers treat as nothing to
            // do.
            return ::GetSaveFileNameW(&ofn) ? pvWideToUtf8(file) : std::string();
        }
        ofn.lpstrTitle = L"Open Form";
        ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        return ::GetOpenFileNameW(&ofn) ? pvWideToUtf8(file) : std::string();
    } catch (...) {
        return {};
    }
}

void FrmDesigner::pvCommand(int id) noexcept {
    switch (id) {
    case idOpen: {
        // Any unsaved changes are settled before the dialog opens. Cancelling the dialog
        // afterwards keeps the current form.
        if (!pvMayDiscard())
            return;
        const std::string path = pvFileDialog(false);
        if (!path.empty())
            OpenForm(path);
        break;
    }
    case idSave:
        if (m_hasForm)
            SaveForm(m_path);
        break;
    case idSaveAs: {
        if (!m_hasForm)
            return;
        const std::string path = pvFileDialog(true);
        if (!path.empty())
            SaveForm(path);
        break;
    }
    // Exit goes through WM_CLOSE, so it asks the same question as the close box.
    case idExit:
        ::SendMessageA(m_hwnd, WM_CLOSE, 0, 0);
        break;
    case idApply:
        pvApply();
        break;
    default:
        break;
    }
}

void FrmDesigner::pvLogControls() noexcept {
    if (!app::TestLogOn())
        return;
    POINT surface = {0, 0}, page = {0, 0};
    ::ClientToScreen(m_surface.Hwnd(), &surface);
    if (m_page)
        ::ClientToScreen(m_page->Hwnd(), &page);
    // Both client origins are logged in screen coordinates. Each control's placement follows,
    // relative to the surface, with its image size and type.
    TestLog("surface client-origin=%ld,%ld page client-origin=%ld,%ld", surface.x, surface.y, page.x, page.y);
    if (host::cWindowlessContainer* container = m_surface.Container())
        for (const auto& site : container->Sites()) {
            const host::sPixelRect& p = site->Place();
            const c32bppDIB& image = site->Control().SourceImage();
            char rect[64];
            std::snprintf(rect, sizeof rect, "%d,%d,%d,%d", p.left, p.top, p.width, p.height);
            TestLog("control %s rect=%s image=%dx%d type=%d", site->Name().c_str(), rect, int(image.Width()),
                    int(image.Height()), int(image.ImageType()));
        }
}

LRESULT CALLBACK FrmDesigner::pvWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return host::ObjectWndProc<FrmDesigner, &FrmDesigner::m_hwnd, &FrmDesigner::pvHandle>(hwnd, msg, wp, lp);
}

LRESULT FrmDesigner::pvHandle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        // A zero lParam marks a menu item or an accelerator. The Apply button is matched by its
        // id. Other controls' notifications go to the default procedure.
        if (lp == 0 || LOWORD(wp) == idApply) {
            pvCommand(LOWORD(wp));
            return 0;
        }
        break;
    case WM_CLOSE:
        // The window is destroyed only when the changes may be discarded. Returning 0 without
        // destroying it keeps the window open.
        if (pvMayDiscard()) {
            TestLog("close");
            ::DestroyWindow(m_hwnd);
        }
        return 0;
    case WM_DESTROY:
        // The parent receives WM_DESTROY before its children are destroyed, so the page's window
        // still exists when its drop target is revoked.
        if (m_page && m_page->Hwnd())
            cPageDropTarget::Revoke(m_page->Hwnd());
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcA(m_hwnd, msg, wp, lp);
}

} // namespace designer
