// FrmDesigner: VelmoraDesigner's window. It opens a form file, shows the form's alpha-image
// controls in design mode on a design surface, lets the developer select one, shows the control's
// property page beside it with Apply, and saves the form file. A damaged file is refused with a
// message and nothing is written over it; unsaved changes are never dropped without asking.
#pragma once
#include "designer/design_surface.h"
#include "host/page_site.h"
#include "persist/form_file.h"
#include "platform/win32/scoped_handles.h"

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace designer {

class FrmDesigner final : public host::IPageHost {
public:
    FrmDesigner() noexcept = default;
    ~FrmDesigner() override;
    FrmDesigner(const FrmDesigner&) = delete;
    FrmDesigner& operator=(const FrmDesigner&) = delete;

    // Makes and shows the window; then opens `path` when it is not empty.
    bool Create(const std::string& path) noexcept;
    HWND Hwnd() const noexcept { return m_hwnd; }
    HACCEL Accelerators() const noexcept { return m_accelerators; }

    // False (and the current form kept) when the file cannot be read; the user has been told why.
    bool OpenForm(const std::string& path) noexcept;
    bool SaveForm(const std::string& path) noexcept;
    bool HasUnsavedChanges() const noexcept;

    std::vector<aicAlphaImage*> SelectedControls() const override;
    void PageChanged(bool changed) noexcept override;

private:
    static LRESULT CALLBACK pvWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT pvHandle(UINT msg, WPARAM wp, LPARAM lp);
    void pvCommand(int id) noexcept;
    void pvLayout() noexcept;
    void pvUpdateTitle() noexcept;
    void pvUpdateMenu() noexcept;
    void pvApply() noexcept;
    // Asks about unsaved changes; true when the caller may go on (saved or declined).
    bool pvMayDiscard() noexcept;
    void pvSelectionChanged() noexcept;
    std::string pvFileDialog(bool save) noexcept;
    int pvMessage(const std::string& text, UINT type) noexcept;
    void pvLogControls() noexcept;

    HWND m_hwnd = nullptr;
    HWND m_pageCaption = nullptr;
    HWND m_apply = nullptr;
    HMENU m_menu = nullptr;
    HACCEL m_accelerators = nullptr;
    int m_dpiX = 96, m_dpiY = 96;
    cDesignSurface m_surface;
    std::unique_ptr<host::cPropertyPage> m_page;
    bool m_hasForm = false;
    host::sFormFile m_form;
    std::string m_path;
    bool m_dirty = false;
};

} // namespace designer
