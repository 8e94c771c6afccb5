// ppgSourceImage: the "Image Source" property page of the alpha-image control. The developer picks
// the selected control's image from a file, the clipboard or a drop, chooses one size of an icon,
// sees a preview and the image's format, clears the image, and applies the result. The page holds
// its own instance of the control as the preview and keeps every image's source bytes in it.
#pragma once
#include "host/page_site.h"
#include "platform/win32/scoped_handles.h"

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace ppg {

class ppgSourceImage final : public host::cPropertyPage {
public:
    explicit ppgSourceImage(host::IPageHost& site) noexcept;
    ~ppgSourceImage() override;

    bool Create(HWND parent, int x, int y) noexcept override;
    HWND Hwnd() const noexcept override { return m_hwnd; }
    const char* Caption() const noexcept override { return "Image Source"; }

    void SelectionChanged() noexcept override;
    void ApplyChanges() noexcept override;
    void OLEDragDrop(uintptr_t Data, int32_t& Effect, int16_t Button, int16_t Shift, float X,
                     float Y) noexcept override;

    // The page's buttons and its icon list, as a click on them runs.
    void cmdBrowse_Click() noexcept;
    void cmdClipBoard_Click() noexcept;
    void Command1_Click() noexcept;
    void cboIcon_Click() noexcept;
    // What Browse, a drop and a file on the clipboard do with the file they found.
    void LoadFileIntoPreview(const std::string& path) noexcept;

    // For the designer's log and the tests.
    host::cPageControlSite* Preview() const noexcept { return m_preview.get(); }
    HWND ControlWindow(const char* name) const noexcept;
    aicAlphaImage* TargetControl() const noexcept { return m_target; }

private:
    static LRESULT CALLBACK pvWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT pvHandle(UINT msg, WPARAM wp, LPARAM lp);
    void pvPaint(HDC dc) noexcept;
    void pvHidePreview() noexcept;
    void pvFitPreview() noexcept;
    bool pvShowFormat() noexcept;
    void pvParseIconChoice(int32_t& width, int32_t& height, int32_t& bitDepth) const noexcept;
    std::string pvBrowseForImage() noexcept;
    int32_t pvClipboardFileNames(std::vector<std::string>& list) noexcept;
    std::vector<std::string> pvDroppedFileNames(uintptr_t Data) noexcept;
    int32_t pvPreviewWidthPx() const noexcept;
    int32_t pvPreviewHeightPx() const noexcept;
    void pvMovePreview(const host::sTwipRect& place) noexcept;

    HWND m_hwnd = nullptr;
    HWND m_cboIcon = nullptr, m_cmdClipBoard = nullptr, m_command1 = nullptr, m_cmdBrowse = nullptr,
         m_lblFormat = nullptr;
    int m_dpiX = 96, m_dpiY = 96;
    win32::cFont m_iconFont;                           // the icon list's own
    std::unique_ptr<host::cPageControlSite> m_preview; // ucAlphaImage1
    host::sTwipRect m_previewPlace;                    // where the preview is, in the page's twips
    aicAlphaImage* m_target = nullptr;                 // TargetControl
};

} // namespace ppg
