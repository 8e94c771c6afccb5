// aicAlphaImage: creation, and its properties with their set rules, the colour mask and the mirror
// among them.
#include "control/alpha_image.h"
#include "control/control_math.h"
#include "platform/window_paint.h"

#include <cstdlib>
#include <new>

// Gives every fully transparent pixel the colour `c` (0x00BBGGRR), opaque. This undoes a colour
// mask: the mask made exactly the pixels of that colour transparent.
void aicAlphaImage::pvUnmask(c32bppDIB& image, uint32_t c) noexcept {
    // Pixels are worked on in a copied buffer laid out blue, green, red, alpha, and the image is
    // left as it is when that buffer cannot be read. For c = 0x00FF8000 the bytes are blue 0xFF,
    // green 0x80, red 0x00.
    std::vector<uint8_t> pixels;
    if (!image.GetDIBbits(pixels))
        return;
    const uint8_t blue = uint8_t(c >> 16), green = uint8_t(c >> 8), red = uint8_t(c);
    // The bound stops at the last whole four-byte pixel. Any nonzero alpha, even 1, leaves a pixel
    // untouched.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        if (pixels[i + 3] != 0)
            continue;
        pixels[i] = blue;
        pixels[i + 1] = green;
        pixels[i + 2] = red;
        pixels[i + 3] = 255;
    }
    image.SetDIBbits(pixels, true, true, true, true);
}

aicAlphaImage::aicAlphaImage(IControlHost& host) : m_host(host), m_image(std::make_unique<c32bppDIB>()) {}

// A timer still armed would tick into a control that no longer exists: both end here.
aicAlphaImage::~aicAlphaImage() {
    // A nonzero fade step is taken to mean the fade timer is armed. The exit timer is killed
    // whenever its callback exists.
    if (m_fadeStep != 0)
        plat::KillTimer(m_timerWindow, FadeTimerId());
    if (m_exitTimerProc)
        plat::KillTimer(m_timerWindow, ExitTimerId());
    m_renderCache.reset();
    m_shadowImage.reset();
    pvDeleteHitRegion();
    // The control's reference on the shared cCrossComm is dropped under its identity before the
    // pointer is released.
    if (m_crossTalk) {
        m_crossTalk->RemoveRef(Identity());
        m_crossTalk.reset();
    }
    pvFreeTimerBlock();
}

uint32_t aicAlphaImage::pvTranslateColor(uint32_t color) noexcept {
    // A system colour carries kSystemColorFlag with its index in the low byte, and only that byte
    // reaches plat::SysColor. Any other value is already a colour and passes through.
    if (color & kSystemColorFlag)
        return plat::SysColor(int32_t(color & 0xFF));
    return color;
}

int32_t aicAlphaImage::pvControlWidth() const noexcept { return ctl::Nearest(m_host.ScaleWidth()); }
int32_t aicAlphaImage::pvControlHeight() const noexcept { return ctl::Nearest(m_host.ScaleHeight()); }

void aicAlphaImage::pvReadContainerScaleMode() noexcept {
    int32_t mode = 0;
    m_containerScaleMode = m_host.ScaleMode(mode) ? mode : kScaleContainerNone;
}

bool aicAlphaImage::pvCanEncodePNG() const noexcept { return m_image->isGDIplusEnabled() || m_image->isZlibEnabled(); }

// Mirror and mask.

// Bit 0 of a mirror state flips left to right, bit 1 top to bottom; going from one state to
// another flips what differs.
void aicAlphaImage::pvMirrorTo(int32_t target) noexcept {
    // The caller stores the new state afterwards. Going from 1 to 3 gives a difference of 2, so
    // only the top-to-bottom flip runs.
    const int32_t diff = m_mirror ^ target;
    m_image->MirrorImage((diff & 1) != 0, (diff & 2) == 2);
}

void aicAlphaImage::pvRemoveMask() noexcept {
    // The displayed pixels carry the inversion, so the uninverted colour in use is inverted before
    // the masked pixels are brought back.
    uint32_t c = pvTranslateColor(m_maskColorInUse);
    if (InversedImage())
        c ^= 0xFFFFFF;
    pvUnmask(*m_image, c);
}

uint32_t aicAlphaImage::pvMaskSourceColor(int32_t source) const noexcept {
    // Corners are read from the image as displayed, with its mirror and inversion. The alpha read
    // back is not used.
    const int32_t right = m_image->Width() - 1, bottom = m_image->Height() - 1;
    int32_t alpha = 0;
    switch (source) {
    case mcTopLeft:
        return uint32_t(m_image->GetPixel(0, 0, alpha, false));
    case mcTopRight:
        return uint32_t(m_image->GetPixel(right, 0, alpha, false));
    case mcBottomLeft:
        return uint32_t(m_image->GetPixel(0, bottom, alpha, false));
    case mcBottomRight:
        return uint32_t(m_image->GetPixel(right, bottom, alpha, false));
    default:
        return m_maskColor;
    }
}

// Whenever the pixels or their placement change: the cache, the hit area and the shadow follow.
void aicAlphaImage::pvImageChanged() noexcept {
    // When the cache update reports false, the hit area is rebuilt directly. The shadow follows,
    // and the host repaints last.
    if (!pvUpdateRenderCache(false, true))
        pvBuildHitArea();
    if (ShadowEnabled())
        pvBuildShadow();
    m_host.Refresh();
}

void aicAlphaImage::MaskColor(uint32_t Color) noexcept {
    // The image is re-masked only while the mask in force comes from MaskColor. Otherwise only the
    // stored colour changes, and it takes effect when MaskUsed next picks mcMaskColor.
    if (m_maskApplied && m_maskUsed == mcMaskColor) {
        pvRemoveMask();
        uint32_t c = pvTranslateColor(Color);
        if (InversedImage())
            c ^= 0xFFFFFF;
        m_image->MakeTransparent(c, false);
        m_maskColorInUse = Color;
        pvImageChanged();
    }
    m_maskColor = Color;
    m_host.PropertyChanged("MaskColor");
}

void aicAlphaImage::MaskUsed(int32_t Style) noexcept {
    // An image with transparency of its own takes no mask.
    if (!m_maskApplied && m_image->Alpha())
        return;
    // A style out of range, the same style again, or a checkerboard image is ignored without
    // notifying the host.
    if (Style < mcNone || Style > mcBottomRight || Style == m_maskUsed || m_image->ImageType() == ikCheckerboard)
        return;
    // The old mask is undone first, so a corner colour is read from unmasked pixels and the new
    // key is applied to them.
    if (m_maskApplied)
        pvRemoveMask();
    if (Style == mcNone) {
        m_maskApplied = false;
    } else {
        // The colour in use is always the one of the uninverted image, so that it still names the
        // right pixels once the inversion is undone.
        uint32_t key;
        if (Style == mcMaskColor) {
            m_maskColorInUse = m_maskColor;
            key = pvTranslateColor(m_maskColorInUse);
            if (InversedImage())
                key ^= 0xFFFFFF;
        } else {
            key = pvMaskSourceColor(Style);
            // A corner read from an inverted image is already the displayed colour, so it serves
            // as the key unchanged and is stored inverted: a corner of 0xFFFFFF is kept as
            // 0x000000.
            m_maskColorInUse = InversedImage() ? key ^ 0xFFFFFF : key;
            if (!InversedImage())
                key = pvTranslateColor(key);
        }
        m_maskApplied = true;
        m_image->MakeTransparent(key, false);
    }
    pvImageChanged();
    m_maskUsed = Style;
    m_host.PropertyChanged("MaskUsed");
}

// The other properties.

void aicAlphaImage::AutoRedraw(bool Enable) noexcept {
    if (Enable == AutoRedraw())
        return;
    m_propFlags ^= propAutoRedraw;
    // At run time the cache-active bit flips along with AutoRedraw, and switching off frees the
    // cache. In the designer only the setting changes.
    if (m_host.UserMode()) {
        m_propFlags ^= propCacheActive;
        if (!Enable)
            m_renderCache.reset();
    }
    m_host.PropertyChanged("AutoRedraw");
}

void aicAlphaImage::HitTest(int32_t Style) noexcept {
    if (Style < htControl || Style > htExactShape || Style == m_hitTest)
        return;
    m_hitTest = Style;
    pvBuildHitArea();
    m_host.PropertyChanged("HitTest");
}

void aicAlphaImage::InversedImage(bool Inverse) noexcept {
    if (Inverse == InversedImage())
        return;
    m_propFlags ^= propInversedImage;
    // Inverting twice restores the pixels, so one call both sets and undoes the inversion. The
    // colour in use stays as it is, since it names uninverted pixels.
    m_image->MakeImageInverse();
    m_host.PropertyChanged("InversedImage");
    pvUpdateRenderCache(false, false);
    m_host.Refresh();
}

void aicAlphaImage::AutoSize(bool Value) noexcept {
    if (Value == AutoSize())
        return;
    m_propFlags ^= propAutoSize;
    pvResizeAndRefresh();
    m_host.PropertyChanged("AutoSize");
}

void aicAlphaImage::ScaleMethod(int32_t Method) noexcept {
    if (Method == m_scaleMethod)
        return;
    m_scaleMethod = Method;
    pvResizeAndRefresh();
    m_host.PropertyChanged("Stretch");
}

void aicAlphaImage::StretchQuality(bool highQuality) noexcept {
    if (highQuality == StretchQuality())
        return;
    m_propFlags ^= propStretchQuality;
    m_image->HighQualityInterpolation(highQuality);
    m_host.Refresh();
    m_host.PropertyChanged("StretchQuality");
}

void aicAlphaImage::Opacity(int32_t Opaqueness) noexcept {
    if (Opaqueness != 0) {
        // Zero stays zero. Any other value becomes its absolute value modulo 100, with multiples
        // of 100 meaning 100: 150 gives 50, -30 gives 30, 200 gives 100. Widening first keeps the
        // absolute value of INT32_MIN from overflowing; it gives 48.
        Opaqueness = int32_t(std::llabs(int64_t(Opaqueness)) % 100);
        if (Opaqueness == 0)
            Opaqueness = 100;
    }
    m_opacity = Opaqueness;
    m_host.PropertyChanged("Opacity");
    m_host.Refresh();
}

void aicAlphaImage::Mirror(int32_t MirrorType) noexcept {
    // The flip needs the old state, so m_mirror is updated only after it.
    if (MirrorType < mkNone || MirrorType > mkBoth)
        return;
    pvMirrorTo(MirrorType);
    m_mirror = MirrorType;
    pvImageChanged();
    m_host.PropertyChanged("Mirror");
}

void aicAlphaImage::KeepOriginalFormat(bool Keep) noexcept {
    if (Keep == KeepOriginalFormat())
        return;
    // Only the flag changes here. It matters at the next load, where it decides whether the file
    // bytes are kept.
    m_propFlags ^= propKeepOriginalFormat;
    m_host.PropertyChanged("KeepOriginalFormat");
}

void aicAlphaImage::grayScale(int32_t Style) noexcept {
    if (Style < 0 || Style > 8 || Style == grayScale())
        return;
    // The accepted range is 0 to 8, stored one lower, so Style 0 leaves -1 in m_grayScaleCode.
    m_grayScaleCode = Style - 1;
    m_host.Refresh();
    m_host.PropertyChanged("GrayScale");
}

void aicAlphaImage::RotateEnabled(bool canRotate) noexcept {
    if (canRotate == RotateEnabled())
        return;
    m_propFlags ^= propRotateEnabled;
    pvResizeAndRefresh();
    m_host.PropertyChanged("RotateEnabled");
}

void aicAlphaImage::Rotation(int32_t newAngle) noexcept {
    newAngle %= 360; // the remainder keeps the sign of the angle: -450 is -90
    // The angle is stored even with rotation disabled; only the redraw and the notice are skipped
    // then. 90 and -270 count as different values.
    if (newAngle == m_rotation)
        return;
    m_rotation = newAngle;
    if (RotateEnabled()) {
        pvImageChanged();
        m_host.PropertyChanged("Rotation");
    }
}

void aicAlphaImage::ShadowEnabled(bool Enable) noexcept {
    if (Enable == ShadowEnabled())
        return;
    m_propFlags ^= propShadowEnabled;
    // The shadow is rebuilt whether it is switched on or off.
    pvBuildShadow();
    m_host.PropertyChanged("ShadowEnabled");
    m_host.Refresh();
}

void aicAlphaImage::ShadowColor(uint32_t Color) noexcept {
    if (Color == m_shadowColor)
        return;
    m_shadowColor = Color;
    pvBuildShadow();
    m_host.PropertyChanged("ShadowColor");
    m_host.Refresh();
}

void aicAlphaImage::ShadowOffsetX(int32_t Offset) noexcept {
    if (Offset == m_shadowOffsetX)
        return;
    m_shadowOffsetX = Offset;
    // An offset moves the shadow without rebuilding it, so a repaint is needed only while the
    // shadow is shown.
    if (ShadowEnabled())
        m_host.Refresh();
    m_host.PropertyChanged("ShadowOffsetX");
}

void aicAlphaImage::ShadowOffsetY(int32_t Offset) noexcept {
    if (Offset == m_shadowOffsetY)
        return;
    m_shadowOffsetY = Offset;
    if (ShadowEnabled())
        m_host.Refresh();
    m_host.PropertyChanged("ShadowOffsetY");
}

void aicAlphaImage::ShadowDepth(int32_t Depth) noexcept {
    if (Depth == m_shadowDepth || Depth < 0 || Depth > 10)
        return;
    m_shadowDepth = Depth;
    pvBuildShadow();
    m_host.PropertyChanged("ShadowDepth");
    m_host.Refresh();
}

void aicAlphaImage::ShadowOpacity(int32_t Opaqueness) noexcept {
    if (Opaqueness == m_shadowOpacity || Opaqueness < 0 || Opaqueness > 100)
        return;
    m_shadowOpacity = Opaqueness;
    if (ShadowEnabled())
        m_host.Refresh();
    m_host.PropertyChanged("ShadowOpacity");
}

// The host may refuse these; the control carries on either way.
void aicAlphaImage::MousePointer(int32_t Pointer) noexcept {
    m_host.MousePointer(int16_t(Pointer));
    m_host.PropertyChanged("MousePointer");
}

void aicAlphaImage::MouseIcon(const std::vector<uint8_t>& Icon) noexcept {
    // An allocation failure in the host is swallowed, and the change is still reported.
    try {
        m_host.MouseIcon(Icon);
    } catch (const std::bad_alloc&) {
    }
    m_host.PropertyChanged("MouseIcon");
}

void aicAlphaImage::OLEDropMode(int32_t Value) noexcept {
    m_host.OLEDropMode(int16_t(Value));
    m_host.PropertyChanged("OLEDropMode");
}

void aicAlphaImage::IntensityOffset(float Adjustment) noexcept {
    // The negated test also rejects NaN, since every comparison with NaN is false.
    if (!(Adjustment >= -100.f && Adjustment <= 100.f) || Adjustment == m_intensityOffset)
        return;
    m_intensityOffset = Adjustment;
    m_host.PropertyChanged("Intensity");
    m_host.Refresh();
}
