// ppgSourceImage: the page's window and controls, and its handlers. The decisions that need no
// window (texts, order, centring, the filter) are page_choices'.
#include "propertypage/ppg_source_image.h"

#include "formats/drop_files.h"
#include "host/form.h"
#include "host/window_proc.h"
#include "platform/clipboard.h"
#include "platform/data_object.h"
#include "platform/win32/scoped_dc.h"
#include "propertypage/page_choices.h"
#include "theme/xp_theme_support.h"

#include <commdlg.h>

namespace ppg {
namespace {

// Looked up before registering, so every page in the module shares one class.
const char kPageClass[] = "VelmoraPropertyPage";
constexpr host::sTwipRect kPageSize = {0, 0, 4800, 3600};
// Shape1's frame, which pvPaint draws. pvFitPreview fits and centres the preview inside it.
constexpr host::sTwipRect kShape1 = {150, 210, 2880, 2880};
constexpr host::sTwipRect kPreviewStart = {990, 990, 1215, 1185};
// A drop-down list's window height includes its list, so the combo gets its field height times
// this plus one.
constexpr int kDropDownRows = 8;
constexpr int kFileBufferChars = 256;

// Child window IDs. pvHandle matches them against LOWORD of WM_COMMAND.
enum : int { idCboIcon = 100, idCmdClipBoard, idCommand1, idCmdBrowse, idLblFormat };

struct sPageControl {
    const char* name;
    int id;
    const char* cls;
    DWORD style;
    host::sTwipRect place;
    const char* caption;
};

// Create walks these rows in order. cboIcon and lblFormat overlap at the same top, and
// pvShowFormat keeps only one of them shown.
const sPageControl kPageControls[] = {
    {"cboIcon", idCboIcon, "COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, {120, 3120, 2955, 330}, ""},
    {"cmdClipBoard",
     idCmdClipBoard,
     "BUTTON",
     BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE,
     {3090, 1500, 1605, 480},
     "From Clipboard"},
    {"Command1", idCommand1, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, {3090, 2100, 1605, 480}, "Clear Image"},
    {"cmdBrowse", idCmdBrowse, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, {3090, 915, 1605, 480}, "Browse"},
    {"lblFormat", idLblFormat, "STATIC", SS_LEFT | SS_NOPREFIX | WS_VISIBLE, {165, 3120, 4605, 345}, ""},
};

bool pvRegisterClass(HINSTANCE inst, WNDPROC proc) noexcept {
    WNDCLASSEXA wc = {};
    if (::GetClassInfoExA(inst, kPageClass, &wc))
        return true;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    // A system colour index plus one stands for that colour's brush as a class background.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kPageClass;
    return ::RegisterClassExA(&wc) != 0;
}

std::string pvWideToUtf8(const wchar_t* text) {
    // With length -1 the count includes the terminator, so 1 or less means an empty text or a
    // failed conversion. For L"a.png", n=6 and the result keeps 5 bytes.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(size_t(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

} // namespace

ppgSourceImage::ppgSourceImage(host::IPageHost& site) noexcept : cPropertyPage(site) {}

ppgSourceImage::~ppgSourceImage() {
    // The preview goes before the window it paints on.
    m_preview.reset();
    // The parent may already have destroyed this child window, so it is checked before destroying.
    if (m_hwnd && ::IsWindow(m_hwnd))
        ::DestroyWindow(m_hwnd);
}

bool ppgSourceImage::Create(HWND parent, int x, int y) noexcept {
    try {
        HINSTANCE inst = ::GetModuleHandleA(nullptr);
        if (!pvRegisterClass(inst, &ppgSourceImage::pvWndProc))
            return false;
        host::QueryScreenDpi(m_dpiX, m_dpiY);
        const host::sPixelRect size = host::TwipsToPixels(kPageSize, m_dpiX, m_dpiY);
        // this goes as the creation parameter for pvWndProc's object lookup. The size comes from
        // the page's twips at the screen DPI read just before.
        m_hwnd = ::CreateWindowExA(WS_EX_CONTROLPARENT, kPageClass, Caption(),
                                   WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP, x, y, size.width, size.height,
                                   parent, nullptr, inst, this);
        if (!m_hwnd)
            return false;
        // If font creation fails, m_iconFont stays empty and the list falls back to the stock page
        // font.
        m_iconFont.Reset(::CreateFontA(host::FontHeightFromPoints(825, m_dpiY), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                       DEFAULT_PITCH | FF_DONTCARE, "Arial"));
        HGDIOBJ pageFont = ::GetStockObject(DEFAULT_GUI_FONT);
        std::vector<theme::sThemedControl> themed;
        for (const sPageControl& c : kPageControls) {
            const host::sPixelRect p = host::TwipsToPixels(c.place, m_dpiX, m_dpiY);
            const int height = c.id == idCboIcon ? p.height * (kDropDownRows + 1) : p.height;
            HWND child = ::CreateWindowExA(0, c.cls, c.caption, WS_CHILD | c.style, p.left, p.top, p.width, height,
                                           m_hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), inst, nullptr);
            // A child that fails is skipped and its member stays null. pvShowFormat, for one,
            // checks m_cboIcon before using the list.
            if (!child)
                continue;
            const HGDIOBJ font = c.id == idCboIcon && m_iconFont ? m_iconFont.Get() : pageFont;
            ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            switch (c.id) {
            case idCboIcon:
                m_cboIcon = child;
                break;
            case idCmdClipBoard:
                m_cmdClipBoard = child;
                break;
            case idCommand1:
                m_command1 = child;
                break;
            case idCmdBrowse:
                m_cmdBrowse = child;
                break;
            // Reached only by lblFormat, the table's one remaining ID.
            default:
                m_lblFormat = child;
                break;
            }
            // Buttons are themed as command buttons. The label and the icon list are themed as
            // Other.
            themed.push_back({child,
                              c.id == idLblFormat || c.id == idCboIcon ? theme::eControlKind::Other
                                                                       : theme::eControlKind::CommandButton,
                              0});
        }
        // Runs once all children exist, so it sees the whole list.
        theme::FixThemeSupport(themed);

        // The preview is stored with the page: an empty image and default settings.
        m_previewPlace = kPreviewStart;
        m_preview = std::make_unique<host::cPageControlSite>(m_hwnd, m_dpiX, m_dpiY,
                                                             host::TwipsToPixels(kPreviewStart, m_dpiX, m_dpiY));
        // An empty bag, so the preview starts with the control's default settings.
        m_preview->Control().ReadProperties(host::cPropertyBag());
        m_preview->Control().Resize();
        // Created: every image that reaches the preview keeps its source bytes, which apply hands on.
        m_preview->Control().KeepOriginalFormat(true);
        return true;
    } catch (...) {
        return false;
    }
}

// Names as the control table spells them. Any other name gives nullptr.
HWND ppgSourceImage::ControlWindow(const char* name) const noexcept {
    const std::string n = name;
    if (n == "cboIcon")
        return m_cboIcon;
    if (n == "cmdClipBoard")
        return m_cmdClipBoard;
    if (n == "Command1")
        return m_command1;
    if (n == "cmdBrowse")
        return m_cmdBrowse;
    if (n == "lblFormat")
        return m_lblFormat;
    return nullptr;
}

int32_t ppgSourceImage::pvPreviewWidthPx() const noexcept {
    // The twip width goes through ConvertScale with the horizontal DPI. Adding 0.5 before
    // truncation rounds it to the nearest whole number.
    return int32_t(host::ConvertScale(m_previewPlace.width, 1, 3, m_dpiX, false) + 0.5);
}

int32_t ppgSourceImage::pvPreviewHeightPx() const noexcept {
    return int32_t(host::ConvertScale(m_previewPlace.height, 1, 3, m_dpiY, true) + 0.5);
}

void ppgSourceImage::pvMovePreview(const host::sTwipRect& place) noexcept {
    // Recorded even without a preview, so the size getters follow the latest place.
    m_previewPlace = place;
    if (m_preview)
        m_preview->Move(host::TwipsToPixels(place, m_dpiX, m_dpiY));
}

void ppgSourceImage::pvHidePreview() noexcept {
    if (!m_preview)
        return;
    m_preview->Visible(false);
    m_preview->Control().ClearImage();
}

// The image fitted into the frame less its border, never enlarged, and centred in it.
void ppgSourceImage::pvFitPreview() noexcept {
    if (!m_preview)
        return;
    // The frame's inside, less one border pixel on each side, is the limit for scale-down-only
    // fitting. The scaled size comes back through the reverse ConvertScale to twips for
    // CentreInFrame.
    const int32_t a = int32_t(host::ConvertScale(kShape1.width, 1, 3, m_dpiX, false) + 0.5) - 2;
    const int32_t b = int32_t(host::ConvertScale(kShape1.height, 1, 3, m_dpiY, true) + 0.5) - 2;
    int32_t w = 0, h = 0;
    m_preview->Control().GetImageScales(w, h, smScaleDownOnly, a, b);
    const int32_t wt = int32_t(host::ConvertScale(w, 3, 1, m_dpiX, false) + 0.5);
    const int32_t ht = int32_t(host::ConvertScale(h, 3, 1, m_dpiY, true) + 0.5);
    pvMovePreview(CentreInFrame(kShape1, wt, ht));
    m_preview->Visible(true);
}

// Returns true only when the icon list got entries. Then cboIcon_Click has already loaded and
// fitted the largest size, so callers skip pvFitPreview.
bool ppgSourceImage::pvShowFormat() noexcept {
    if (!m_preview || !m_cboIcon)
        return false;
    try {
        c32bppDIB& image = m_preview->Control().SourceImage();
        std::vector<c32bppDIB::sIconSize> sizes;
        if (image.SourceIconSizes(sizes) != 0) {
            ::ShowWindow(m_lblFormat, SW_HIDE);
            ::SendMessageA(m_cboIcon, CB_RESETCONTENT, 0, 0);
            // The combo has no CBS_SORT, so items keep IconEntries' ascending order. Each item's
            // data holds its key. A negative index means the add failed, and that item gets no
            // data.
            for (const sIconEntry& e : IconEntries(sizes)) {
                const LRESULT at = ::SendMessageA(m_cboIcon, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
                if (at >= 0)
                    ::SendMessageA(m_cboIcon, CB_SETITEMDATA, WPARAM(at), LPARAM(e.key));
            }
            ::ShowWindow(m_cboIcon, SW_SHOW);
        } else {
            const std::string text = FormatText(image.Width(), image.Height(), image.ImageType(), image.Alpha());
            ::SetWindowTextA(m_lblFormat, text.c_str());
            ::ShowWindow(m_cboIcon, SW_HIDE);
            ::SendMessageA(m_cboIcon, CB_RESETCONTENT, 0, 0);
            ::ShowWindow(m_lblFormat, SW_SHOW);
        }
    } catch (...) {
        return false;
    }
    // In the label branch the list was just reset, so the count is 0 and nothing more happens.
    const LRESULT count = ::SendMessageA(m_cboIcon, CB_GETCOUNT, 0, 0);
    if (count > 0) {
        // The largest; choosing it loads and fits that size.
        ::SendMessageA(m_cboIcon, CB_SETCURSEL, WPARAM(count - 1), 0);
        cboIcon_Click();
        ::EnableWindow(m_cboIcon, count > 1);
    }
    return count > 0;
}

// The outputs keep the caller's values when the list is hidden, empty or unreadable. Callers start
// from 0, which loads without a size choice.
void ppgSourceImage::pvParseIconChoice(int32_t& width, int32_t& height, int32_t& bitDepth) const noexcept {
    // The list's own visibility, whether or not the page is on the screen.
    if (!m_cboIcon || !(::GetWindowLongA(m_cboIcon, GWL_STYLE) & WS_VISIBLE))
        return;
    const LRESULT sel = ::SendMessageA(m_cboIcon, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR)
        return;
    const LRESULT len = ::SendMessageA(m_cboIcon, CB_GETLBTEXTLEN, WPARAM(sel), 0);
    // The length bound keeps the text and its terminator inside the 1026-character buffer.
    if (len <= 0 || len > 1024)
        return;
    char text[1026] = {};
    if (::SendMessageA(m_cboIcon, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(text)) == CB_ERR)
        return;
    ParseIconEntry(text, width, height, bitDepth);
}

void ppgSourceImage::LoadFileIntoPreview(const std::string& path) noexcept {
    if (!m_preview)
        return;
    pvHidePreview();
    // The current preview size goes in as w and h. Whether the load succeeds or not, the page is
    // marked changed, and a failed load leaves the preview hidden and cleared.
    int32_t w = pvPreviewWidthPx(), h = pvPreviewHeightPx();
    if (m_preview->Control().LoadImage_FromFile(path, &w, &h) && !pvShowFormat())
        pvFitPreview();
    Changed(true);
}

void ppgSourceImage::cmdBrowse_Click() noexcept {
    const std::string path = pvBrowseForImage();
    if (!path.empty())
        LoadFileIntoPreview(path);
}

// The system's open dialog in the structure's first layout, which every system version takes.
std::string ppgSourceImage::pvBrowseForImage() noexcept {
    try {
        // TIFF is listed only when the preview's image reports GDI+.
        const std::string filter = OpenFileFilter(m_preview && m_preview->Control().SourceImage().isGDIplusEnabled());
        const DWORD flags = 0x02A81000; // don't add to recent, sizing, long names, explorer, file must exist
        // The wide dialog is used when the desktop window is Unicode, so that file names outside
        // the ANSI code page come back intact.
        if (::IsWindowUnicode(::GetDesktopWindow())) {
            // The filter holds only ASCII, so widening each char keeps every character, embedded 0
            // characters included.
            std::wstring wideFilter(filter.begin(), filter.end());
            wchar_t file[kFileBufferChars] = {}, title[kFileBufferChars] = {};
            OPENFILENAMEW ofn = {};
            ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
            ofn.hwndOwner = m_hwnd;
            ofn.hInstance = ::GetModuleHandleW(nullptr);
            ofn.lpstrFilter = wideFilter.c_str();
            ofn.lpstrFile = file;
            ofn.nMaxFile = kFileBufferChars;
            ofn.lpstrFileTitle = title;
            ofn.nMaxFileTitle = kFileBufferChars;
            ofn.lpstrTitle = L"Select Image";
            ofn.Flags = flags;
            // Cancel and errors both give an empty path, and cmdBrowse_Click then does nothing.
            if (!::GetOpenFileNameW(&ofn))
                return {};
            return pvWideToUtf8(file);
        }
        char file[kFileBufferChars] = {}, title[kFileBufferChars] = {};
        OPENFILENAMEA ofn = {};
        ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
        ofn.hwndOwner = m_hwnd;
        ofn.hInstance = ::GetModuleHandleA(nullptr);
        ofn.lpstrFilter = filter.c_str();
        ofn.lpstrFile = file;
        ofn.nMaxFile = kFileBufferChars;
        ofn.lpstrFileTitle = title;
        ofn.nMaxFileTitle = kFileBufferChars;
        ofn.lpstrTitle = "Select Image";
        ofn.Flags = flags;
        if (!::GetOpenFileNameA(&ofn))
            return {};
        // The ANSI name is converted so that both branches return UTF-8.
        return plat::AnsiToUtf8(file, ::lstrlenA(file));
    } catch (...) {
        return {};
    }
}

int32_t ppgSourceImage::pvClipboardFileNames(std::vector<std::string>& list) noexcept {
    return c32bppDIB::GetPastedFileNames(list);
}

// Every failure is ignored: a clipboard without a picture or files leaves the page as it was.
void ppgSourceImage::cmdClipBoard_Click() noexcept {
    if (!m_preview)
        return;
    // A picture on the clipboard wins over a file list.
    if (plat::ClipboardHasPicture()) {
        pvHidePreview();
        // A failed picture load leaves the preview hidden and cleared, but does not mark the page
        // changed.
        if (!m_preview->Control().LoadImage_FromClipboard())
            return;
        pvFitPreview();
        Changed(true);
        return;
    }
    try {
        std::vector<std::string> files;
        // Only the first file name is loaded.
        if (pvClipboardFileNames(files) > 0 && !files.empty())
            LoadFileIntoPreview(files.front());
    } catch (...) {
    }
}

void ppgSourceImage::Command1_Click() noexcept {
    // Marks the change so that the empty preview is applied.
    pvHidePreview();
    Changed(true);
}

void ppgSourceImage::cboIcon_Click() noexcept {
    if (!m_preview)
        return;
    std::vector<uint8_t> bytes;
    // The bytes are taken before pvHidePreview clears the preview's image.
    m_preview->Control().GetSourceBytes(bytes);
    pvHidePreview();
    int32_t w = 0, h = 0, depth = 0;
    // Zeros stay when no size is chosen. A chosen entry such as "032x032 {32 bit, ...}" reloads
    // the same bytes at 32, 32, 32.
    pvParseIconChoice(w, h, depth);
    m_preview->Control().LoadImage_FromArray(bytes, &w, &h, &depth);
    pvFitPreview();
    Changed(true);
}

// The names as the drop carries them: the ANSI list first, replaced by the wide names when there
// are any, so that names outside the ANSI code page survive.
std::vector<std::string> ppgSourceImage::pvDroppedFileNames(uintptr_t Data) noexcept {
    std::vector<std::string> files;
    try {
        std::vector<uint8_t> block;
        bool wide = false;
        if (plat::DataObjectFileList(Data, block))
            ParseDropFiles(block, files, wide);
        // Either a false return or an exception empties the list, so a drop with nothing readable
        // leaves the page as it was.
        if (!c32bppDIB::GetDroppedFileNames(Data, files))
            files.clear();
    } catch (...) {
        files.clear();
    }
    return files;
}

// Only the first dropped file is loaded. Effect, buttons, shift and position are not used.
void ppgSourceImage::OLEDragDrop(uintptr_t Data, int32_t&, int16_t, int16_t, float, float) noexcept {
    const std::vector<std::string> files = pvDroppedFileNames(Data);
    if (!files.empty())
        LoadFileIntoPreview(files.front());
}

void ppgSourceImage::SelectionChanged() noexcept {
    if (!m_preview)
        return;
    std::vector<aicAlphaImage*> selected;
    // A failing host gives an empty selection, so the target is dropped.
    try {
        selected = PageSite().SelectedControls();
    } catch (...) {
    }
    if (!selected.empty() && selected.front()) {
        pvHidePreview();
        m_target = selected.front();
        std::vector<uint8_t> bytes;
        // A target without source bytes leaves the preview cleared. With bytes, the preview copies
        // the target's image, its format and the largest icon size.
        if (m_target->GetSourceBytes(bytes)) {
            int32_t w = pvPreviewWidthPx(), h = pvPreviewHeightPx();
            m_preview->Control().LoadImage_FromArray(bytes, &w, &h);
            if (!pvShowFormat())
                pvFitPreview();
        } else {
            m_preview->Control().ClearImage();
        }
    } else {
        m_target = nullptr;
    }
    // Not changed: the preview now matches the target. Without a selection the preview keeps
    // whatever it showed.
    Changed(false);
}

// Only the first selected control is written to. Without a selection there is nothing to apply to.
void ppgSourceImage::ApplyChanges() noexcept {
    if (!m_target || !m_preview)
        return;
    std::vector<uint8_t> bytes;
    // No bytes in the preview, for example after Clear Image, clears the target's image.
    if (!m_preview->Control().GetSourceBytes(bytes) || bytes.empty()) {
        m_target->ClearImage();
        return;
    }
    int32_t w = 0, h = 0, depth = 0;
    // The chosen icon size goes with the bytes. It is zeros when the list is hidden.
    pvParseIconChoice(w, h, depth);
    m_target->ApplyPageImage(bytes, w, h, depth);
}

void ppgSourceImage::pvPaint(HDC dc) noexcept {
    // Shape1: a one-pixel frame with nothing filled, beneath the preview.
    const host::sPixelRect r = host::TwipsToPixels(kShape1, m_dpiX, m_dpiY);
    // NULL_BRUSH keeps the rectangle's inside unfilled. The old pen and brush go back before the
    // preview paints, so it gets the DC as it came.
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, r.left, r.top, r.left + r.width, r.top + r.height);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    if (m_preview)
        m_preview->PaintOn(dc);
}

LRESULT CALLBACK ppgSourceImage::pvWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The static class procedure; it finds the page through m_hwnd and passes each message to
    // pvHandle.
    return host::ObjectWndProc<ppgSourceImage, &ppgSourceImage::m_hwnd, &ppgSourceImage::pvHandle>(hwnd, msg, wp, lp);
}

LRESULT ppgSourceImage::pvHandle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        // Each known ID answers 0 whatever its notification. Other IDs fall through to
        // DefWindowProcA.
        switch (LOWORD(wp)) {
        case idCmdBrowse:
            if (HIWORD(wp) == BN_CLICKED)
                cmdBrowse_Click();
            return 0;
        case idCmdClipBoard:
            if (HIWORD(wp) == BN_CLICKED)
                cmdClipBoard_Click();
            return 0;
        case idCommand1:
            if (HIWORD(wp) == BN_CLICKED)
                Command1_Click();
            return 0;
        case idCboIcon:
            if (HIWORD(wp) == CBN_SELCHANGE)
                cboIcon_Click();
            return 0;
        default:
            break;
        }
        break;
    // Static controls such as lblFormat draw in the button face scheme. The returned system colour
    // brush is owned by the system and is not freed.
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wp);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_PAINT: {
        // Painting happens only when a DC was obtained. The message answers 0 either way.
        const win32::cPaintDC paint(m_hwnd);
        if (paint.Get())
            pvPaint(paint.Get());
        return 0;
    }
    default:
        break;
    }
    return ::DefWindowProcA(m_hwnd, msg, wp, lp);
}

} // namespace ppg
