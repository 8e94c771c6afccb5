// The real drawing calls behind the themed redraw. uxtheme is looked up at run time, as for the
// theme questions: a system without it answers "no theme" instead of failing to start.
#include "theme/theme_services.h"

#include <atomic>

namespace theme {
namespace {

// Resolves one uxtheme export by name. The module is looked up once per process: an already loaded
// copy is reused, else the library is loaded. A missing library or export gives nullptr.
template <typename F> F pvUxtheme(const char* name) noexcept {
    // Stays loaded for the life of the process: theme handles outlive any one call.
    static HMODULE s_module = [] {
        HMODULE m = ::GetModuleHandleA("uxtheme.dll");
        return m ? m : ::LoadLibraryA("uxtheme.dll");
    }();
    return s_module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(s_module, name))) : nullptr;
}

HTHEME pvOpenThemeData(HWND hwnd, const wchar_t* classList) noexcept {
    using tFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
    // Each wrapper resolves its export once, on first call, and keeps the answer for the process,
    // nullptr included.
    static const tFn fn = pvUxtheme<tFn>("OpenThemeData");
    // A null theme here makes the theme-taking wrappers below return false or nullptr, so a paint
    // without a theme falls through without drawing.
    return fn ? fn(hwnd, classList) : nullptr;
}

void pvCloseThemeData(HTHEME theme) noexcept {
    using tFn = HRESULT(WINAPI*)(HTHEME);
    static const tFn fn = pvUxtheme<tFn>("CloseThemeData");
    // A null handle is skipped, so a failed open can be closed unconditionally.
    if (fn && theme)
        fn(theme);
}

bool pvDrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT& rect) noexcept {
    using tFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
    static const tFn fn = pvUxtheme<tFn>("DrawThemeBackground");
    // The null clip rectangle lets the whole `rect` be drawn.
    return fn && theme && SUCCEEDED(fn(theme, dc, part, state, &rect, nullptr));
}

HRGN pvGetThemeBackgroundRegion(HTHEME theme, HDC dc, int part, int state, const RECT& rect) noexcept {
    using tFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, HRGN*);
    static const tFn fn = pvUxtheme<tFn>("GetThemeBackgroundRegion");
    HRGN region = nullptr;
    // `region` stays nullptr on every failure path, so the caller deletes only a region it
    // actually got.
    if (!fn || !theme || FAILED(fn(theme, dc, part, state, &rect, &region)))
        return nullptr;
    return region;
}

bool pvGetThemeBackgroundContentRect(HTHEME theme, HDC dc, int part, int state, const RECT& bounds,
                                     RECT& content) noexcept {
    using tFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, RECT*);
    static const tFn fn = pvUxtheme<tFn>("GetThemeBackgroundContentRect");
    // On failure `content` may be left as the caller set it, so callers should use it only when
    // this returns true.
    return fn && theme && SUCCEEDED(fn(theme, dc, part, state, &bounds, &content));
}

bool pvDrawThemeParentBackground(HWND hwnd, HDC dc, const RECT& rect) noexcept {
    using tFn = HRESULT(WINAPI*)(HWND, HDC, const RECT*);
    static const tFn fn = pvUxtheme<tFn>("DrawThemeParentBackground");
    // No theme handle is needed here: the parent's background is drawn from the window alone, even
    // when the class's theme data failed to open.
    return fn && SUCCEEDED(fn(hwnd, dc, &rect));
}

bool pvDrawThemeText(HTHEME theme, HDC dc, int part, int state, const wchar_t* text, uint32_t flags,
                     const RECT& rect) noexcept {
    using tFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, const RECT*);
    static const tFn fn = pvUxtheme<tFn>("DrawThemeText");
    // A length of -1 means `text` must be null-terminated.
    return fn && theme && SUCCEEDED(fn(theme, dc, part, state, text, -1, flags, 0, &rect));
}

bool pvDrawState(HDC dc, LPARAM data, int x, int y, int cx, int cy, uint32_t flags) noexcept {
    return ::DrawStateA(dc, nullptr, nullptr, data, 0, x, y, cx, cy, flags) != FALSE;
}

bool pvRenderPicture(const plat::cPicture& picture, HDC dc, const plat::sArea& to, const plat::sArea& from) noexcept {
    return picture.Render(reinterpret_cast<plat::hGdi>(dc), to, from);
}

// Positional initialisation: the entries must stay in the field order of sThemePaintServices.
const sThemePaintServices kSystemPaint = {pvOpenThemeData,
                                          pvCloseThemeData,
                                          pvDrawThemeBackground,
                                          pvGetThemeBackgroundRegion,
                                          pvGetThemeBackgroundContentRect,
                                          pvDrawThemeParentBackground,
                                          pvDrawThemeText,
                                          pvDrawState,
                                          pvRenderPicture};

// Only the pointer is atomic: a swap and a paint do not race on the pointer itself.
std::atomic<const sThemePaintServices*> g_paint{&kSystemPaint};

} // namespace

const sThemePaintServices& SystemThemePaintServices() noexcept { return kSystemPaint; }

void SetThemePaintServices(const sThemePaintServices* services) noexcept {
    // The table is stored by pointer, not copied, so a test's table must outlive its use.
    g_paint = services ? services : &kSystemPaint;
}

// A caller holding the returned reference keeps that table even if it is swapped afterwards.
const sThemePaintServices& ThemePaint() noexcept { return *g_paint.load(); }

} // namespace theme
