// A top-level form laid out in twips, with the native controls our windows need. A form is
// described by data (its layout and a table of controls) and a subclass reacts to its events.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/twips.h"
#include "platform/win32/scoped_handles.h"

#include <windows.h>

namespace host {

// A colour as forms store it: 0x00BBGGRR, or with the high bit set a system colour whose low
// byte is the GetSysColor index.
constexpr uint32_t kSystemColour = 0x80000000u;
COLORREF TranslateColour(uint32_t colour) noexcept;

enum class eControlKind {
    DriveList,     // drop-down list of the logical drives
    TextBox,       // single-line edit
    CommandButton, // push button
    Label,         // static text
    Picture,       // a picture from the program's resources
    Windowless     // drawn by the form itself (no window of its own); only its place is kept
};

struct sControlLayout {
    const char* name;
    eControlKind kind;
    sTwipRect place;
    const char* caption = nullptr; // text of labels, buttons and text boxes
    bool visible = true;
    bool autoSize = false;    // labels: width and height follow the text
    bool centredWrap = false; // labels: centred lines wrapped at the width
    bool transparent = false; // labels: what lies beneath shows through
    bool handCursor = false;  // the form's hand cursor while the mouse is over it
    bool clickable = false;   // labels and pictures report clicks
    uint32_t foreColour = kSystemColour | COLOR_BTNTEXT;
    int resourceId = 0; // pictures: RCDATA resource holding the picture file
};

struct sControl {
    const sControlLayout* layout;
    HWND hwnd; // nullptr for windowless controls
    int id;    // the child-window identifier
};

struct sFormLayout {
    const char* caption;
    int clientWidthTwips;
    int clientHeightTwips;
    bool centreOnScreen;
    const char* fontFace;
    int fontHundredthsOfPoint;
    bool fontBold;
    int iconResourceId;   // 0: the system's default icon
    int cursorResourceId; // the hand cursor of controls with handCursor; 0: the system's hand
};

class cForm {
public:
    cForm() noexcept = default;
    virtual ~cForm();
    cForm(const cForm&) = delete;
    cForm& operator=(const cForm&) = delete;

    // Creates the window hidden, then its controls in table order. False when the window could
    // not be made; a control that fails is left out and the form goes on.
    bool Create(const sFormLayout& layout, const sControlLayout* controls, size_t count) noexcept;
    void Show() noexcept;

    HWND Hwnd() const noexcept { return m_hwnd; }
    int DpiX() const noexcept { return m_dpiX; }
    int DpiY() const noexcept { return m_dpiY; }
    const std::vector<sControl>& Controls() const noexcept { return m_controls; }
    const sControl* FindControl(const char* name) const noexcept;
    HWND ControlWindow(const char* name) const noexcept;
    sPixelRect ToPixels(const sTwipRect& r) const noexcept { return TwipsToPixels(r, m_dpiX, m_dpiY); }

protected:
    virtual void OnLoad() noexcept {}
    virtual void OnClick(const sControl&) noexcept {}
    // The close box, the system menu, Alt+F4 or the session ending. The default destroys the window.
    virtual void OnClose() noexcept;
    virtual void OnPaint(HDC) noexcept {}
    // Messages the form itself does not handle; the default is DefWindowProc.
    virtual LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) noexcept;

private:
    static LRESULT CALLBACK pvWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT pvHandle(UINT msg, WPARAM wp, LPARAM lp);
    HWND pvCreateControl(const sControlLayout& c, int id);
    void pvFillDriveList(HWND combo);
    void pvAutoSize(HWND label, const char* text);
    const sControl* pvControlOf(HWND hwnd) const noexcept;

    HWND m_hwnd = nullptr;
    int m_dpiX = 96;
    int m_dpiY = 96;
    win32::cFont m_font;
    win32::cIcon m_bigIcon;
    win32::cIcon m_smallIcon;
    HCURSOR m_hand = nullptr; // from our resources (shared, not destroyed) or the system's
    std::vector<win32::cBitmap> m_pictures;
    std::vector<sControl> m_controls;
};

// The drive list's current entry ("" when none), and selecting an entry by drive ("C:").
std::string DriveListCurrent(HWND combo);
bool DriveListSelect(HWND combo, const std::string& drive) noexcept;

// The screen's logical DPI in each direction.
void QueryScreenDpi(int& dpiX, int& dpiY) noexcept;

} // namespace host
