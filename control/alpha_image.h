// aicAlphaImage: the alpha-image control. It shows one image buffer inside its rectangle (scaled,
// rotated, mirrored, faded, grey, lightened, with a colour mask and a drop shadow), paints only
// that image on the device context its host gives it, and keeps its settings in the host's
// property bag. Its members are split by concern: properties and persistence, layout and paint,
// the loading interface, and the mouse, events and fading each have their own source file.
#pragma once
#include "control/alpha_image_events.h"
#include "control/control_host.h"
#include "control/cross_comm.h"
#include "image/c32bpp_dib.h"
#include "persist/property_bag.h"
#include "platform/gdi.h"
#include "platform/picture.h"
#include "platform/resources.h"
#include "platform/window_input.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum ScaleMethodKind : int32_t {
    smScaleToFit = 0,
    smStretch = 1,
    smScaleDownOnly = 2,
    smActualSize = 3,
    smFixedSize = 4,
};

enum MirrorKind : int32_t { mkNone = 0, mkHorizontal = 1, mkVertical = 2, mkBoth = 3 };

enum HitTestStyle : int32_t { htControl = 0, htImageBounds = 1, htRowSpans = 2, htExactShape = 3 };

enum MaskColorSource : int32_t {
    mcNone = 0,
    mcMaskColor = 1,
    mcTopLeft = 2,
    mcTopRight = 3,
    mcBottomLeft = 4,
    mcBottomRight = 5,
};

// ICrossComm is the only base, so the control's identity with the shared services (the address of
// that interface in it) is the address of the control itself.
class aicAlphaImage : public ICrossComm {
public:
    enum : uint32_t {
        propStretchQuality = 0x001,
        propAutoSize = 0x004,
        propAutoRedraw = 0x008,
        propKeepOriginalFormat = 0x010,
        propCacheActive = 0x020, // run time only, never stored
        propInversedImage = 0x040,
        propShadowEnabled = 0x080,
        propRotateEnabled = 0x100,
    };
    static constexpr const char* kTypeName = "aicAlphaImage";
    // A colour with this bit set names a system colour by its low byte.
    static constexpr uint32_t kSystemColorFlag = 0x80000000u;
    static constexpr uint32_t kButtonFaceColor = 0x8000000Fu;

    // Creation: an empty image buffer; every other setting 0, false or none until the host hands
    // over the stored settings (ReadProperties) or places a new control (InitProperties).
    explicit aicAlphaImage(IControlHost& host);
    virtual ~aicAlphaImage();
    aicAlphaImage(const aicAlphaImage&) = delete;
    aicAlphaImage& operator=(const aicAlphaImage&) = delete;

    // --- host events ---
    void InitProperties() noexcept;
    void ReadProperties(const host::cPropertyBag& PropBag) noexcept;
    void WriteProperties(host::cPropertyBag& PropBag) noexcept;
    void Resize() noexcept { pvLayout(); }
    void Paint() noexcept;
    void Show() noexcept;
    void Hide() noexcept;
    // Whether (X, Y), in pixels of the control, belongs to it: sets HitResult to 3 for a hit and
    // leaves it as the host passed it otherwise. At run time this is also how the control notices
    // the mouse entering it and, for a point outside, leaving it.
    void HitTest(float X, float Y, int16_t& HitResult) noexcept;
    void Click() noexcept;
    void DblClick() noexcept;
    // X and Y in pixels of the control; Button and Shift the host's, passed on to the handlers.
    void MouseDown(int16_t& Button, int16_t& Shift, float X, float Y) noexcept;
    void MouseMove(int16_t& Button, int16_t& Shift, float X, float Y) noexcept;
    void MouseUp(int16_t& Button, int16_t& Shift, float X, float Y) noexcept;
    void KeyDown(int16_t& KeyCode, int16_t& Shift) noexcept;
    void KeyPress(int16_t& KeyAscii) noexcept;
    void KeyUp(int16_t& KeyCode, int16_t& Shift) noexcept;
    void OLEDragOver(sDropData& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float X, float Y,
                     int16_t& State) noexcept;
    // Reads the dropped files' names into Data first; the handler decides what to load.
    void OLEDragDrop(sDropData& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float X, float Y) noexcept;

    // Where the control's events go; none (the default) drops them. The sink must outlive the control
    // or be replaced before it goes.
    void Events(IAlphaImageEvents* sink) noexcept { m_events = sink; }

    // --- properties ---
    bool AutoRedraw() const noexcept { return (m_propFlags & propAutoRedraw) != 0; }
    void AutoRedraw(bool Enable) noexcept;
    int32_t HitTest() const noexcept { return m_hitTest; }
    void HitTest(int32_t Style) noexcept;
    uint32_t MaskColor() const noexcept { return m_maskColor; }
    void MaskColor(uint32_t Color) noexcept;
    int32_t MaskUsed() const noexcept { return m_maskUsed; }
    void MaskUsed(int32_t Style) noexcept;
    bool InversedImage() const noexcept { return (m_propFlags & propInversedImage) != 0; }
    void InversedImage(bool Inverse) noexcept;
    bool AutoSize() const noexcept { return (m_propFlags & propAutoSize) != 0; }
    void AutoSize(bool Value) noexcept;
    int32_t ScaleMethod() const noexcept { return m_scaleMethod; }
    void ScaleMethod(int32_t Method) noexcept;
    bool StretchQuality() const noexcept { return (m_propFlags & propStretchQuality) != 0; }
    void StretchQuality(bool highQuality) noexcept;
    int32_t Opacity() const noexcept { return m_opacity; }
    void Opacity(int32_t Opaqueness) noexcept;
    int32_t Mirror() const noexcept { return m_mirror; }
    void Mirror(int32_t MirrorType) noexcept;
    bool KeepOriginalFormat() const noexcept { return (m_propFlags & propKeepOriginalFormat) != 0; }
    void KeepOriginalFormat(bool Keep) noexcept;
    int32_t grayScale() const noexcept { return m_grayScaleCode + 1; }
    void grayScale(int32_t Style) noexcept;
    bool RotateEnabled() const noexcept { return (m_propFlags & propRotateEnabled) != 0; }
    void RotateEnabled(bool canRotate) noexcept;
    int32_t Rotation() const noexcept { return m_rotation; }
    void Rotation(int32_t newAngle) noexcept;
    bool Enabled() const noexcept { return m_host.Enabled(); }
    void Enabled(bool Enable) noexcept;
    bool ShadowEnabled() const noexcept { return (m_propFlags & propShadowEnabled) != 0; }
    void ShadowEnabled(bool Enable) noexcept;
    uint32_t ShadowColor() const noexcept { return m_shadowColor; }
    void ShadowColor(uint32_t Color) noexcept;
    int32_t ShadowOffsetX() const noexcept { return m_shadowOffsetX; }
    void ShadowOffsetX(int32_t Offset) noexcept;
    int32_t ShadowOffsetY() const noexcept { return m_shadowOffsetY; }
    void ShadowOffsetY(int32_t Offset) noexcept;
    int32_t ShadowDepth() const noexcept { return m_shadowDepth; }
    void ShadowDepth(int32_t Depth) noexcept;
    int32_t ShadowOpacity() const noexcept { return m_shadowOpacity; }
    void ShadowOpacity(int32_t Opaqueness) noexcept;
    int32_t MousePointer() const noexcept { return m_host.MousePointer(); }
    void MousePointer(int32_t Pointer) noexcept;
    std::vector<uint8_t> MouseIcon() const { return m_host.MouseIcon(); }
    void MouseIcon(const std::vector<uint8_t>& Icon) noexcept;
    int32_t OLEDropMode() const noexcept { return m_host.OLEDropMode(); }
    void OLEDropMode(int32_t Value) noexcept;
    float IntensityOffset() const noexcept { return m_intensityOffset; }
    void IntensityOffset(float Adjustment) noexcept;
    // Whether this control follows the mouse now; never while disabled.
    bool isMouseOver() const noexcept;
    bool GDIplusInitialized() const noexcept { return m_crossTalk && m_crossTalk->gdiToken() != 0; }
    bool GDIplusEnabled() const noexcept { return m_image->isGDIplusEnabled(); }

    // --- fading ---
    // Moves Opacity to FinalOpacity (0 to 100) by FadeStepPercent per tick, a tick every
    // FadeDelayInterval ms (at least 10), the first step at once; FadeTerminated follows the last.
    // Stops a running fade first without its event; a step of 0 only stops.
    void FadeInOut(int32_t FinalOpacity, int32_t FadeStepPercent, int32_t FadeDelayInterval) noexcept;

    // --- layout and paint ---
    // The size at which the current image would be drawn; outputs stay as they were when there is
    // no image. A method below 0 stands for the control's own.
    void GetImageScales(int32_t& Width, int32_t& Height, int32_t ScaleMethod, int32_t desiredWidth,
                        int32_t desiredHeight, bool asRotatedImage = false) const noexcept;
    void Refresh() noexcept;
    void OffsetShadow(int32_t x, int32_t y) noexcept;
    void OffsetImage(bool SetOffsets, int32_t& x, int32_t& y, int32_t& ShadowX, int32_t& ShadowY) noexcept;

    // --- loading interface ---
    // Icon arguments of 0 or less, or omitted, stand for the control's height, width and 32 bits;
    // the defaults are written back to the caller's variables.
    bool LoadImage_FromArray(const std::vector<uint8_t>& inStream, int32_t* desiredIconWidth = nullptr,
                             int32_t* desiredIconHeight = nullptr, int32_t* desiredIconBitDepth = nullptr) noexcept;
    bool LoadImage_FromFile(const std::string& FileName, int32_t* desiredIconWidth = nullptr,
                            int32_t* desiredIconHeight = nullptr, int32_t* desiredIconBitDepth = nullptr) noexcept;
    bool LoadImage_FromStdPicture(const plat::cPicture& stdPic) noexcept;
    bool LoadImage_FromClipboard() noexcept;
    bool LoadImage_FromHandle(plat::hGdi Handle) noexcept;
    bool LoadImage_FromResource(plat::hModule resourceModule, const plat::sResName& ResSection,
                                const plat::sResName& ResID, int32_t* desiredIconWidth = nullptr,
                                int32_t* desiredIconHeight = nullptr, int32_t* desiredIconBitDepth = nullptr) noexcept;
    bool LoadImage_FromOrignalBytes(int32_t* desiredIconWidth = nullptr, int32_t* desiredIconHeight = nullptr,
                                    int32_t* desiredIconBitDepth = nullptr) noexcept;
    bool GetImageBytes(std::vector<uint8_t>& imgBytes, int32_t& scanWidth, bool asArray2D = false,
                       bool asBGRformat = true, bool asBottomUp = true, bool asPreMultiplied = true,
                       bool asFileFormat = false) const noexcept;
    bool SetImageBytes(const std::vector<uint8_t>& imgBytes, bool isBGRformat = true, bool isBottomUp = true) noexcept;
    void ClearImage() noexcept;
    int32_t ImageType() const noexcept;

    // --- for the property page ---
    c32bppDIB& SourceImage() noexcept { return *m_image; }
    bool GetSourceBytes(std::vector<uint8_t>& outStream) const noexcept;
    void ApplyPageImage(const std::vector<uint8_t>& inStream, int32_t iconCx, int32_t iconCy,
                        int32_t iconBitDepth) noexcept;

    // --- shared services ---
    std::shared_ptr<cCrossComm> CrossTalkClass() const noexcept override { return m_crossTalk; }
    void ReleaseMouseCapture() noexcept override;
    uintptr_t Identity() const noexcept { return CrossCommIdentity(this); }

    // --- state the host and its tests look at ---
    struct sLayout {
        int32_t imageLeft = 0, imageTop = 0;
        int32_t scaledWidth = 0, scaledHeight = 0;
        int32_t rotatedExtent = 0;
        bool oneToOne = false;
    };
    sLayout Layout() const noexcept {
        return {m_imageLeft, m_imageTop, m_scaledWidth, m_scaledHeight, m_rotatedExtent, m_oneToOne};
    }
    uint32_t PropFlags() const noexcept { return m_propFlags; }
    bool MaskApplied() const noexcept { return m_maskApplied; }
    uint32_t MaskColorInUse() const noexcept { return m_maskColorInUse; }
    int32_t ContainerScaleMode() const noexcept { return m_containerScaleMode; }
    const c32bppDIB* RenderCache() const noexcept { return m_renderCache.get(); }
    const c32bppDIB* ShadowImage() const noexcept { return m_shadowImage.get(); }
    plat::hGdi HitRegion() const noexcept { return m_hitRegion.Get(); }
    plat::sRect HitRect() const noexcept { return m_hitRect; }
    uint16_t ButtonState() const noexcept { return m_buttonState; }
    int32_t FadeStep() const noexcept { return m_fadeStep; }
    plat::hWindow TimerWindow() const noexcept { return m_timerWindow; }
    // The timers' identifiers on TimerWindow: the identity for the mouse-exit timer, its negation
    // for the fade timer.
    uintptr_t ExitTimerId() const noexcept { return Identity(); }
    uintptr_t FadeTimerId() const noexcept { return uintptr_t(0) - Identity(); }

    // A system colour (high bit set) as the system's current RGB colour; any other value unchanged.
    static uint32_t pvTranslateColor(uint32_t color) noexcept;

private:
    // properties and persistence
    // Gives every fully transparent pixel the colour `c` (0x00BBGGRR), opaque.
    static void pvUnmask(c32bppDIB& image, uint32_t c) noexcept;
    void pvMirrorTo(int32_t target) noexcept;
    void pvRemoveMask() noexcept;
    void pvImageChanged() noexcept;
    void pvReadContainerScaleMode() noexcept;
    uint32_t pvMaskSourceColor(int32_t source) const noexcept;
    bool pvCanEncodePNG() const noexcept;
    // layout and paint
    void pvLayout() noexcept;
    void pvResizeAndRefresh() noexcept;
    bool pvUpdateRenderCache(bool force, bool rebuildHitArea) noexcept;
    void pvBuildShadow() noexcept;
    // loading interface
    void pvIconDefaults(int32_t* width, int32_t* height, int32_t* bitDepth, int32_t& cx, int32_t& cy,
                        int32_t& depth) const noexcept;
    bool pvAfterPixelSourceLoad() noexcept;
    void pvAfterLoad() noexcept;
    // shared services and hit area
    void pvJoinSharedServices() noexcept;
    void pvBuildHitArea() noexcept;
    void pvDeleteHitRegion() noexcept;
    // mouse tracking and fading
    void pvExitTimerProc(plat::hWindow window, uint32_t message, uintptr_t id, uint32_t time) noexcept;
    void pvFadeTimerProc(plat::hWindow window, uint32_t message, uintptr_t id, uint32_t time) noexcept;
    plat::sTimerCallback pvMakeTimerCallback(bool fade) noexcept;
    void pvFreeTimerBlock() noexcept;
    void pvEndExitTimer() noexcept;
    void pvEndFade() noexcept;
    bool pvInHitArea(int32_t x, int32_t y) const noexcept;
    float pvToContainerX(float x) const noexcept;
    float pvToContainerY(float y) const noexcept;

    int32_t pvControlWidth() const noexcept;
    int32_t pvControlHeight() const noexcept;

    IControlHost& m_host;
    uint32_t m_propFlags = 0;
    int32_t m_rotation = 0;
    int32_t m_hitTest = htControl;
    plat::cGdiObject m_hitRegion;
    plat::sRect m_hitRect;
    int32_t m_grayScaleCode = 0;
    int32_t m_containerScaleMode = 0;
    int32_t m_scaleMethod = smScaleToFit;
    int32_t m_mirror = mkNone;
    int32_t m_opacity = 0;
    float m_intensityOffset = 0;
    uint32_t m_maskColor = 0;
    bool m_maskApplied = false;
    uint32_t m_maskColorInUse = 0;
    int32_t m_maskUsed = mcNone;
    int32_t m_imageLeft = 0, m_imageTop = 0;
    int32_t m_scaledWidth = 0, m_scaledHeight = 0;
    bool m_selfResizing = false; // AutoSize is resizing the control through the host
    int32_t m_rotatedExtent = 0;
    int32_t m_imageOffsetX = 0, m_imageOffsetY = 0;
    bool m_oneToOne = false;
    std::unique_ptr<c32bppDIB> m_image;
    std::unique_ptr<c32bppDIB> m_renderCache;
    std::unique_ptr<c32bppDIB> m_shadowImage;
    std::shared_ptr<cCrossComm> m_crossTalk;
    uint32_t m_shadowColor = 0;
    int32_t m_shadowOffsetX = 0, m_shadowOffsetY = 0;
    int32_t m_shadowDepth = 0;
    int32_t m_shadowOpacity = 0;
    IAlphaImageEvents* m_events = nullptr;
    uint16_t m_buttonState = 0; // bits 0-3: buttons pressed on the control; 4-7: the one last released
    plat::sTimerCallback m_exitTimerProc;
    plat::sTimerCallback m_fadeTimerProc;
    plat::hWindow m_timerWindow = 0;
    plat::sPoint m_controlOrigin; // the control's corner in TimerWindow's client area, pixels
    int32_t m_fadeStep = 0;       // 0: no fade running
    uint32_t m_fadeInterval = 0;  // ms
    int32_t m_fadeTarget = 0;
};
