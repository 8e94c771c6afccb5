// The form window: creation in twips, the controls' fonts, colours and cursors, and the routing of
// clicks and closing to the subclass.
#include "host/form.h"

#include "host/drive_entries.h"
#include "host/picture.h"
#include "host/window_proc.h"
#include "platform/win32/scoped_dc.h"

#include <commctrl.h>

namespace host {
namespace {

const char kFormClass[] = "VelmoraForm";
constexpr int kFirstControlId = 100; // clear of IDOK and IDCANCEL, which dialog navigation sends
// Rows shown when the drive list is dropped; the combo box's window is made this many field
// heights tall plus one.
constexpr int kDropDownRows = 8;

// A class already registered under this name is reused as it stands, so only the first call's
// window procedure and settings take effect.
bool pvRegisterClass(HINSTANCE inst, WNDPROC proc) noexcept {
    WNDCLASSEXA wc = {};
    if (::GetClassInfoExA(inst, kFormClass, &wc))
        return true;
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS; // windowless controls raise DblClick
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    // The system brush convention: colour index plus one, so the background follows the
    // button-face colour.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kFormClass;
    return ::RegisterClassExA(&wc) != 0;
}

// Null when the resource is missing; the caller owns the icon.
HICON pvLoadIcon(HINSTANCE inst, int id, int size) noexcept {
    return static_cast<HICON>(::LoadImageA(inst, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0));
}

} // namespace

// A value with the kSystemColour bit names a system colour by its low byte, e.g. kSystemColour |
// 15 gives GetSysColor(15); any other value passes through as a plain COLORREF.
COLORREF TranslateColour(uint32_t colour) noexcept {
    return (colour & kSystemColour) ? ::GetSysColor(static_cast<int>(colour & 0xFF)) : colour;
}

// 96 stays on an axis when the screen DC cannot be had or reports a value that is not positive.
void QueryScreenDpi(int& dpiX, int& dpiY) noexcept {
    dpiX = dpiY = 96;
    const win32::cScreenDC screen;
    if (!screen.Get())
        return;
    const int x = ::GetDeviceCaps(screen.Get(), LOGPIXELSX);
    const int y = ::GetDeviceCaps(screen.Get(), LOGPIXELSY);
    if (x > 0)
        dpiX = x;
    if (y > 0)
        dpiY = y;
}

// IsWindow covers a handle whose window is already gone, as after OnClose.
cForm::~cForm() {
    // Children go with the window; fonts, icons and bitmaps are freed after it by the members.
    if (m_hwnd && ::IsWindow(m_hwnd))
        ::DestroyWindow(m_hwnd);
}

// The order matters: DPI before the sizes, the window before icons and children, the font before
// the controls that take it, and OnLoad last so that it sees every control. Any exception gives
// false.
bool cForm::Create(const sFormLayout& layout, const sControlLayout* controls, size_t count) noexcept {
    try {
        HINSTANCE inst = ::GetModuleHandleA(nullptr);
        if (!pvRegisterClass(inst, &cForm::pvWndProc))
            return false;
        QueryScreenDpi(m_dpiX, m_dpiY);

        // Fixed single border without minimise and maximise buttons; the system menu keeps its close box.
        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
        const DWORD exStyle = WS_EX_CONTROLPARENT;
        // The layout gives the client area; AdjustWindowRectEx grows it by the caption and borders
        // of this style, so w and h are the outer size.
        RECT r = {0, 0, TwipsToPixels(layout.clientWidthTwips, m_dpiX),
                  TwipsToPixels(layout.clientHeightTwips, m_dpiY)};
        ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
        // Centred on the primary screen, e.g. a 400-pixel window on a 1920-pixel screen starts at
        // x = 760.
        if (layout.centreOnScreen) {
            x = (::GetSystemMetrics(SM_CXSCREEN) - w) / 2;
            y = (::GetSystemMetrics(SM_CYSCREEN) - h) / 2;
        }
        // this goes as the creation parameter, which ObjectWndProc uses to reach the object.
        m_hwnd =
            ::CreateWindowExA(exStyle, kFormClass, layout.caption, style, x, y, w, h, nullptr, nullptr, inst, this);
        if (!m_hwnd)
            return false;

        // Big and small icons come from one resource at the system's two sizes; the members own
        // them, so they outlive their use by the window.
        if (layout.iconResourceId) {
            m_bigIcon.Reset(pvLoadIcon(inst, layout.iconResourceId, ::GetSystemMetrics(SM_CXICON)));
            m_smallIcon.Reset(pvLoadIcon(inst, layout.iconResourceId, ::GetSystemMetrics(SM_CXSMICON)));
            ::SendMessageA(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon.Get()));
            ::SendMessageA(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon.Get()));
        }
        // The layout's cursor first, the system hand when there is none or it fails to load;
        // m_hand can still be null, which WM_SETCURSOR checks.
        m_hand = layout.cursorResourceId ? ::LoadCursorA(inst, MAKEINTRESOURCEA(layout.cursorResourceId)) : nullptr;
        if (!m_hand)
            m_hand = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)); // IDC_HAND

        m_font.Reset(::CreateFontA(FontHeightFromPoints(layout.fontHundredthsOfPoint, m_dpiY), 0, 0, 0,
                                   layout.fontBold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, layout.fontFace));

        m_controls.reserve(count);
        // Ids follow layout order from kFirstControlId; a control whose window fails is dropped
        // but still uses its id, so an id always maps to its layout index. m_controls points into
        // the caller's array, which must outlive the form. Windowless entries are kept with a null
        // window.
        for (size_t i = 0; i < count; ++i) {
            const int id = kFirstControlId + static_cast<int>(i);
            HWND child = pvCreateControl(controls[i], id);
            if (child || controls[i].kind == eControlKind::Windowless)
                m_controls.push_back({&controls[i], child, id});
        }
        OnLoad();
        return true;
    } catch (...) {
        return false;
    }
}

void cForm::Show() noexcept {
    ::ShowWindow(m_hwnd, SW_SHOWNORMAL);
    ::UpdateWindow(m_hwnd);
}

// Linear search; with duplicate names the first wins. Layout names are compared as std::string, so
// none may be null.
const sControl* cForm::FindControl(const char* name) const noexcept {
    for (const sControl& c : m_controls)
        if (std::string(c.layout->name) == name)
            return &c;
    return nullptr;
}

HWND cForm::ControlWindow(const char* name) const noexcept {
    const sControl* c = FindControl(name);
    return c ? c->hwnd : nullptr;
}

// A null window never matches, so windowless controls are not found for a message carrying no
// window.
const sControl* cForm::pvControlOf(HWND hwnd) const noexcept {
    for (const sControl& c : m_controls)
        if (c.hwnd && c.hwnd == hwnd)
            return &c;
    return nullptr;
}

HWND cForm::pvCreateControl(const sControlLayout& c, int id) {
    // Windowless controls are painted by the form, not given a window; null also means creation
    // failed.
    if (c.kind == eControlKind::Windowless)
        return nullptr;
    const sPixelRect p = ToPixels(c.place);
    HINSTANCE inst = ::GetModuleHandleA(nullptr);
    DWORD style = WS_CHILD | (c.visible ? WS_VISIBLE : 0);
    const char* cls = "STATIC";
    int height = p.height;
    switch (c.kind) {
    case eControlKind::DriveList:
        cls = "COMBOBOX";
        style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
        // e.g. a 21-pixel field gives a 189-pixel window: the field and eight rows of list below
        // it.
        height = p.height * (kDropDownRows + 1); // the list below the closed field
        break;
    case eControlKind::TextBox:
        cls = "EDIT";
        style |= ES_AUTOHSCROLL | WS_TABSTOP;
        break;
    case eControlKind::CommandButton:
        cls = "BUTTON";
        style |= BS_PUSHBUTTON | WS_TABSTOP;
        break;
    case eControlKind::Label:
        // Centred labels wrap; left-aligned ones stop wrapping only when autosized, as they are
        // then sized to one line. SS_NOTIFY makes a clickable static send STN_CLICKED.
        style |= (c.centredWrap ? SS_CENTER : SS_LEFT | (c.autoSize ? SS_LEFTNOWORDWRAP : 0)) |
                 (c.clickable ? SS_NOTIFY : 0);
        break;
    case eControlKind::Picture:
        style |= SS_BITMAP | (c.clickable ? SS_NOTIFY : 0);
        break;
    case eControlKind::Windowless:
        return nullptr;
    }
    // Only the text box gets the sunken edge.
    const DWORD exStyle = c.kind == eControlKind::TextBox ? WS_EX_CLIENTEDGE : 0;
    HWND hwnd =
        ::CreateWindowExA(exStyle, cls, c.kind == eControlKind::Picture ? nullptr : c.caption, style, p.left, p.top,
                          p.width, height, m_hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
    if (!hwnd)
        return nullptr;
    ::SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), FALSE);

    switch (c.kind) {
    // e.g. a 21-pixel place gives items 15 pixels high; at 6 or less the default item height
    // stays.
    case eControlKind::DriveList:
        // The closed field keeps the height it was given: the item area plus the edge the combo
        // box draws around it, three pixels above and below.
        if (p.height > 6)
            ::SendMessageA(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), p.height - 6);
        pvFillDriveList(hwnd);
        break;
    case eControlKind::Label:
        if (c.autoSize && c.caption)
            pvAutoSize(hwnd, c.caption);
        break;
    case eControlKind::Picture:
        if (c.resourceId) {
            // The static does not keep the bitmap alive: m_pictures holds each one for the form's
            // lifetime. A bitmap that fails to load leaves the picture empty.
            win32::cBitmap bmp = LoadPictureResource(inst, c.resourceId);
            if (bmp) {
                ::SendMessageA(hwnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp.Get()));
                m_pictures.push_back(std::move(bmp));
            }
        }
        // Setting the image sizes the control to the picture; the form's place wins.
        ::SetWindowPos(hwnd, nullptr, p.left, p.top, p.width, p.height, SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    default:
        break;
    }
    return hwnd;
}

void cForm::pvFillDriveList(HWND combo) {
    const std::vector<sDriveInfo> drives = QueryLogicalDrives();
    for (const sDriveInfo& d : drives)
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FormatDriveEntry(d).c_str()));
    // Like the system's own drive list, the list starts on the current directory's drive.
    char dir[MAX_PATH + 1] = {};
    // n is the length written, 0 on failure, or the size needed when the path does not fit, hence
    // the upper bound. Only a drive-letter path picks an entry, so a UNC current directory leaves
    // the choice to the fallback.
    const DWORD n = ::GetCurrentDirectoryA(MAX_PATH, dir);
    if (n >= 2 && n <= MAX_PATH && dir[1] == ':')
        DriveListSelect(combo, std::string(dir, 2));
    // Falls back to the first entry; with an empty list nothing gets selected.
    if (::SendMessageA(combo, CB_GETCURSEL, 0, 0) == CB_ERR)
        ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

// The form's font must be selected into the label's DC to measure as the label draws; the DC and
// selection are released at the block's end, before resizing. Only the size changes, not the
// position.
void cForm::pvAutoSize(HWND label, const char* text) {
    RECT r = {0, 0, 0, 0};
    {
        const win32::cWindowDC dc(label);
        if (!dc.Get())
            return;
        const win32::cSelect font(dc.Get(), m_font.Get());
        ::DrawTextA(dc.Get(), text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::SetWindowPos(label, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Empty when nothing is selected or the text cannot be read. The buffer has room for the
// terminator; a returned length outside 1..len gives an empty string.
std::string DriveListCurrent(HWND combo) {
    const LRESULT sel = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR)
        return {};
    const LRESULT len = ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
    if (len == CB_ERR || len < 0)
        return {};
    std::string text(static_cast<size_t>(len) + 1, '\0');
    const LRESULT got =
        ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(got > 0 && got <= len ? static_cast<size_t>(got) : 0);
    return text;
}

// Reads each entry's text back from the combo box; an unreadable entry stays empty so indices
// still match the combo box's. FindDriveEntry matches by letter without regard to case. False when
// nothing matches, selection fails or allocation throws.
bool DriveListSelect(HWND combo, const std::string& drive) noexcept {
    try {
        const LRESULT count = ::SendMessageA(combo, CB_GETCOUNT, 0, 0);
        std::vector<std::string> entries;
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT len = ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            std::string text(len > 0 ? static_cast<size_t>(len) + 1 : 1, '\0');
            const LRESULT got = len > 0 ? ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                                         reinterpret_cast<LPARAM>(&text[0]))
                                        : 0;
            text.resize(got > 0 && got <= len ? static_cast<size_t>(got) : 0);
            entries.push_back(text);
        }
        const int index = FindDriveEntry(entries, drive);
        if (index < 0)
            return false;
        return ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0) != CB_ERR;
    } catch (...) {
        return false;
    }
}

// Destroys the window at once; pvHandle returns 0 afterwards, so DefWindowProc never sees
// WM_CLOSE.
void cForm::OnClose() noexcept { ::DestroyWindow(m_hwnd); }

// Every message the form does not handle itself ends here.
LRESULT cForm::OnMessage(UINT msg, WPARAM wp, LPARAM lp) noexcept { return ::DefWindowProcA(m_hwnd, msg, wp, lp); }

LRESULT CALLBACK cForm::pvWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return host::ObjectWndProc<cForm, &cForm::m_hwnd, &cForm::pvHandle>(hwnd, msg, wp, lp);
}

LRESULT cForm::pvHandle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND: {
        // lParam is the sending child. Buttons count on BN_CLICKED; statics only on STN_CLICKED
        // and only when marked clickable, the case in which they were given SS_NOTIFY.
        const sControl* c = pvControlOf(reinterpret_cast<HWND>(lp));
        const UINT code = HIWORD(wp);
        if (c && ((c->layout->kind == eControlKind::CommandButton && code == BN_CLICKED) ||
                  (c->layout->clickable && code == STN_CLICKED))) {
            OnClick(*c);
            return 0;
        }
        break;
    }
    case WM_CTLCOLORSTATIC: {
        // Only labels are coloured; other statics keep the default colours.
        const sControl* c = pvControlOf(reinterpret_cast<HWND>(lp));
        if (c && c->layout->kind == eControlKind::Label) {
            HDC dc = reinterpret_cast<HDC>(wp);
            ::SetTextColor(dc, TranslateColour(c->layout->foreColour));
            if (c->layout->transparent) {
                // No fill: the form has already painted what lies beneath the label.
                ::SetBkMode(dc, TRANSPARENT);
                return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
            }
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    }
    case WM_SETCURSOR: {
        // wParam is the window under the cursor; only over its client area does the hand replace
        // the class cursor, and TRUE stops further cursor setting.
        const sControl* c = pvControlOf(reinterpret_cast<HWND>(wp));
        if (c && c->layout->handCursor && LOWORD(lp) == HTCLIENT && m_hand) {
            ::SetCursor(m_hand);
            return TRUE;
        }
        break;
    }
    case WM_PAINT: {
        // OnPaint gets the DC of this paint cycle; 0 is returned even when no DC could be had.
        const win32::cPaintDC paint(m_hwnd);
        if (paint.Get())
            OnPaint(paint.Get());
        return 0;
    }
    case WM_CLOSE:
        OnClose();
        return 0;
    default:
        break;
    }
    return OnMessage(msg, wp, lp);
}

} // namespace host
