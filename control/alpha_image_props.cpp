// aicAlphaImage: creation, its properties with their set rules, the colour mask, and the
// persistence of its settings and image through the host's property bag.
#include "control/alpha_image.h"
#include "control/control_math.h"
#include "platform/window_paint.h"

#include <cstdlib>
#include <new>

namespace {

const uint32_t kDefaultShadowColor = 0x404040;
const int32_t kDefaultShadowDepth = 2, kDefaultShadowOffset = 2, kDefaultShadowOpacity = 50;
// What "Props" holds unless stored otherwise: stretch quality alone. A control placed new starts
// with AutoSize as well, so it stores 5.
const uint32_t kDefaultProps = aicAlphaImage::propStretchQuality;
const uint32_t kPlacedProps = aicAlphaImage::propStretchQuality | aicAlphaImage::propAutoSize;

// Gives every fully transparent pixel the colour `c` (0x00BBGGRR), opaque. This undoes a colour
// mask: the mask made exactly the pixels of that colour transparent.
void pvUnmask(c32bppDIB& image, uint32_t c) noexcept {
    std::vector<uint8_t> pixels;
    if (!image.GetDIBbits(pixels, false, true, true, true, true, 0, 0, 0, 0, true))
        return;
    const uint8_t blue = uint8_t(c >> 16), green = uint8_t(c >> 8), red = uint8_t(c);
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

} // namespace

aicAlphaImage::aicAlphaImage(IControlHost& host) : m_host(host), m_image(std::make_unique<c32bppDIB>()) {}

aicAlphaImage::~aicAlphaImage() {
    m_renderCache.reset();
    m_shadowImage.reset();
    pvDeleteHitRegion();
    if (m_crossTalk) {
        m_crossTalk->RemoveRef(Identity());
        m_crossTalk.reset();
    }
}

uint32_t aicAlphaImage::pvTranslateColor(uint32_t color) noexcept {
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

// Host events: a new control, and the stored settings in and out.

void aicAlphaImage::InitProperties() noexcept {
    pvJoinSharedServices();
    m_opacity = 100;
    m_grayScaleCode = gsNone;
    m_scaleMethod = smScaleToFit;
    m_maskColor = kButtonFaceColor;
    m_propFlags = kPlacedProps;
    m_shadowColor = kDefaultShadowColor;
    m_shadowDepth = kDefaultShadowDepth;
    m_shadowOffsetX = kDefaultShadowOffset;
    m_shadowOffsetY = kDefaultShadowOffset;
    m_shadowOpacity = kDefaultShadowOpacity;
    m_image->HighQualityInterpolation(true);
    pvReadContainerScaleMode();
}

void aicAlphaImage::ReadProperties(const host::cPropertyBag& PropBag) noexcept {
    pvJoinSharedServices();
    std::vector<uint8_t> imageBytes;
    try {
        imageBytes = PropBag.ReadBytes("Image");
        m_scaleMethod = PropBag.ReadInt32("Scaler", smScaleToFit);
        m_opacity = PropBag.ReadInt32("Opacity", 100);
        m_mirror = PropBag.ReadInt32("Mirror", mkNone);
        m_rotation = PropBag.ReadInt32("Angle", 0);
        m_grayScaleCode = PropBag.ReadInt32("GrayScale", gsNone);
        m_hitTest = PropBag.ReadInt32("HitTest", htControl);
        // The cache bit is never stored; a bag that has it anyway must not switch the cache on
        // in the designer.
        m_propFlags = uint32_t(PropBag.ReadInt32("Props", int32_t(kDefaultProps))) & ~uint32_t(propCacheActive);
        m_maskApplied = PropBag.ReadBoolean("MaskUsed", false);
        m_maskColor = uint32_t(PropBag.ReadInt32("MaskColor", int32_t(kButtonFaceColor)));
        m_maskUsed = PropBag.ReadInt32("MaskSource", mcNone);
        if (m_maskApplied)
            m_maskColorInUse = uint32_t(PropBag.ReadInt32("Mask", int32_t(kButtonFaceColor)));
        m_host.Enabled(PropBag.ReadBoolean("Enabled", true));
        m_host.MouseIcon(PropBag.ReadPicture("MIcon"));
        m_host.MousePointer(PropBag.ReadInt16("MPointer", 0));
        m_host.OLEDropMode(PropBag.ReadInt16("OLEdrop", 0));
        if (m_scaleMethod == smFixedSize) {
            m_scaledWidth = PropBag.ReadInt32("ScaleCx", 0);
            m_scaledHeight = PropBag.ReadInt32("ScaleCy", 0);
        }
        m_shadowColor = uint32_t(PropBag.ReadInt32("ShadowColor", int32_t(kDefaultShadowColor)));
        m_shadowDepth = PropBag.ReadInt32("ShadowDepth", kDefaultShadowDepth);
        m_shadowOffsetX = PropBag.ReadInt32("ShadowX", kDefaultShadowOffset);
        m_shadowOffsetY = PropBag.ReadInt32("ShadowY", kDefaultShadowOffset);
        m_shadowOpacity = PropBag.ReadInt32("ShadowOpacity", kDefaultShadowOpacity);
        m_intensityOffset = PropBag.ReadFloat("Intensity", 0.f);
    } catch (const std::bad_alloc&) {
        imageBytes.clear();
    }
    pvReadContainerScaleMode();

    m_image->HighQualityInterpolation((m_propFlags & propStretchQuality) != 0);
    const bool keepBytes = !m_host.UserMode() || KeepOriginalFormat();
    if (!m_image->LoadPicture_Stream(imageBytes, pvControlWidth(), pvControlHeight(), 0, 0, keepBytes, 32)) {
        // Nothing to show: the settings that only make sense with an image go back to rest.
        if (m_scaleMethod == smFixedSize)
            m_scaleMethod = smScaleToFit;
        m_propFlags &= propStretchQuality | propKeepOriginalFormat;
        m_rotation = 0;
        m_opacity = 100;
        m_mirror = mkNone;
        m_scaledWidth = 0;
        m_scaledHeight = 0;
    } else {
        pvMirrorTo(mkNone);
        if (m_maskApplied)
            m_image->MakeTransparent(pvTranslateColor(m_maskColorInUse), false);
        if (InversedImage())
            m_image->MakeImageInverse();
        if (AutoRedraw() && m_host.UserMode()) {
            m_propFlags |= propCacheActive;
            if (!pvUpdateRenderCache(true, true))
                pvBuildHitArea();
            if (ShadowEnabled())
                pvBuildShadow();
        }
    }
    pvLayout();
}

void aicAlphaImage::WriteProperties(host::cPropertyBag& PropBag) noexcept {
    std::vector<uint8_t> imageBytes;
    const int32_t type = m_image->ImageType();
    if (type == ikBitmap || type == ikBitmapAlpha || type == ikBitmapPremultiplied) {
        // Pixels without a file behind them are stored as PNG, as they were loaded: the display
        // changes are undone on a copy, so what the control shows stays as it is.
        if (pvCanEncodePNG()) {
            std::unique_ptr<c32bppDIB> plain;
            m_image->CopyImageTo(plain, 0, 0, false);
            if (plain) {
                const int32_t flip = m_mirror;
                if (flip != mkNone)
                    plain->MirrorImage((flip & 1) != 0, (flip & 2) == 2);
                if (m_maskApplied) {
                    uint32_t c = pvTranslateColor(m_maskColorInUse);
                    if (InversedImage())
                        c ^= 0xFFFFFF;
                    pvUnmask(*plain, c);
                }
                if (InversedImage())
                    plain->MakeImageInverse();
                if (!plain->SaveToStream_PNG(imageBytes))
                    imageBytes.clear();
            }
        }
    } else if (type != ikCheckerboard) {
        m_image->GetOrginalFormat(imageBytes);
    }

    try {
        PropBag.WriteBytes("Image", std::move(imageBytes));
        PropBag.WriteInt32("Scaler", m_scaleMethod, smScaleToFit);
        PropBag.WriteInt32("Opacity", m_opacity, 100);
        PropBag.WriteInt32("Mirror", m_mirror, mkNone);
        PropBag.WriteInt32("Angle", m_rotation, 0);
        PropBag.WriteBoolean("Enabled", m_host.Enabled(), true);
        PropBag.WriteInt16("MPointer", m_host.MousePointer(), 0);
        PropBag.WriteInt16("OLEdrop", m_host.OLEDropMode(), 0);
        PropBag.WritePicture("MIcon", m_host.MouseIcon());
        PropBag.WriteInt32("GrayScale", m_grayScaleCode, gsNone);
        PropBag.WriteInt32("HitTest", m_hitTest, htControl);
        PropBag.WriteInt32("Props", int32_t(m_propFlags & ~uint32_t(propCacheActive)), int32_t(kDefaultProps));
        PropBag.WriteBoolean("MaskUsed", m_maskApplied, false);
        PropBag.WriteInt32("MaskColor", int32_t(m_maskColor), int32_t(kButtonFaceColor));
        PropBag.WriteInt32("MaskSource", m_maskUsed, mcNone);
        if (m_maskApplied)
            PropBag.WriteInt32("Mask", int32_t(m_maskColorInUse), int32_t(kButtonFaceColor));
        PropBag.WriteInt32("ShadowColor", int32_t(m_shadowColor), int32_t(kDefaultShadowColor));
        PropBag.WriteInt32("ShadowDepth", m_shadowDepth, kDefaultShadowDepth);
        PropBag.WriteInt32("ShadowX", m_shadowOffsetX, kDefaultShadowOffset);
        PropBag.WriteInt32("ShadowY", m_shadowOffsetY, kDefaultShadowOffset);
        PropBag.WriteInt32("ShadowOpacity", m_shadowOpacity, kDefaultShadowOpacity);
        PropBag.WriteFloat("Intensity", m_intensityOffset, 0.f);
        if (m_scaleMethod == smFixedSize) {
            PropBag.WriteInt32("ScaleCx", m_scaledWidth, 0);
            PropBag.WriteInt32("ScaleCy", m_scaledHeight, 0);
        }
    } catch (const std::bad_alloc&) {
    }
}

// Mirror and mask.

// Bit 0 of a mirror state flips left to right, bit 1 top to bottom; going from one state to
// another flips what differs.
void aicAlphaImage::pvMirrorTo(int32_t target) noexcept {
    const int32_t diff = m_mirror ^ target;
    m_image->MirrorImage((diff & 1) != 0, (diff & 2) == 2);
}

void aicAlphaImage::pvRemoveMask() noexcept {
    uint32_t c = pvTranslateColor(m_maskColorInUse);
    if (InversedImage())
        c ^= 0xFFFFFF;
    pvUnmask(*m_image, c);
}

uint32_t aicAlphaImage::pvMaskSourceColor(int32_t source) const noexcept {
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
    if (!pvUpdateRenderCache(false, true))
        pvBuildHitArea();
    if (ShadowEnabled())
        pvBuildShadow();
    m_host.Refresh();
}

void aicAlphaImage::MaskColor(uint32_t Color) noexcept {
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
    if (Style < mcNone || Style > mcBottomRight || Style == m_maskUsed || m_image->ImageType() == ikCheckerboard)
        return;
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
        Opaqueness = int32_t(std::llabs(int64_t(Opaqueness)) % 100);
        if (Opaqueness == 0)
            Opaqueness = 100;
    }
    m_opacity = Opaqueness;
    m_host.PropertyChanged("Opacity");
    m_host.Refresh();
}

void aicAlphaImage::Mirror(int32_t MirrorType) noexcept {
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
    m_propFlags ^= propKeepOriginalFormat;
    m_host.PropertyChanged("KeepOriginalFormat");
}

void aicAlphaImage::grayScale(int32_t Style) noexcept {
    if (Style < 0 || Style > 8 || Style == grayScale())
        return;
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
    if (!(Adjustment >= -100.f && Adjustment <= 100.f) || Adjustment == m_intensityOffset)
        return;
    m_intensityOffset = Adjustment;
    m_host.PropertyChanged("Intensity");
    m_host.Refresh();
}
