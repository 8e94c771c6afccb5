// aicAlphaImage: a new control's settings, and the persistence of its settings and its image
// through the host's property bag.
#include "control/alpha_image.h"
#include "control/control_math.h"

#include <new>

namespace {

// Each of these is passed as the default to both the bag read and the bag write of its key, so
// InitProperties, ReadProperties and WriteProperties agree on the shadow's resting values.
const uint32_t kDefaultShadowColor = 0x404040;
const int32_t kDefaultShadowDepth = 2, kDefaultShadowOffset = 2, kDefaultShadowOpacity = 50;
// What "Props" holds unless stored otherwise: stretch quality alone. A control placed new starts
// with AutoSize as well, so it stores 5.
const uint32_t kDefaultProps = aicAlphaImage::propStretchQuality;
const uint32_t kPlacedProps = aicAlphaImage::propStretchQuality | aicAlphaImage::propAutoSize;

} // namespace

// Sets up a newly placed control, which has no bag to read. It joins the container's shared
// services first, so the image holds the group's GDI+ token before anything else touches it.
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

// All settings are read first. Then the image is loaded, and the mirror, the mask and the
// inversion are applied to it in that order, since WriteProperties stores the pixels with all
// three undone.
void aicAlphaImage::ReadProperties(const host::cPropertyBag& PropBag) noexcept {
    pvJoinSharedServices();
    // Declared outside the try so the load below runs in any case, with whatever bytes were read.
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
        // WriteProperties stores "Mask" only while a mask is applied, so it is read only then.
        // Otherwise the colour in use keeps its earlier value.
        if (m_maskApplied)
            m_maskColorInUse = uint32_t(PropBag.ReadInt32("Mask", int32_t(kButtonFaceColor)));
        m_host.Enabled(PropBag.ReadBoolean("Enabled", true));
        m_host.MouseIcon(PropBag.ReadPicture("MIcon"));
        m_host.MousePointer(PropBag.ReadInt16("MPointer", 0));
        m_host.OLEDropMode(PropBag.ReadInt16("OLEdrop", 0));
        // The fixed size is stored only with smFixedSize, so other methods leave m_scaledWidth and
        // m_scaledHeight as they were.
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
        // An allocation failure drops the image. Settings read before it keep their new values,
        // and the rest keep what the object already held.
        imageBytes.clear();
    }
    pvReadContainerScaleMode();

    m_image->HighQualityInterpolation((m_propFlags & propStretchQuality) != 0);
    // In the designer the file bytes are always kept, because WriteProperties stores non-pixel
    // images from them through GetOrginalFormat. At run time only KeepOriginalFormat asks for
    // them.
    const bool keepBytes = !m_host.UserMode() || KeepOriginalFormat();
    if (!m_image->LoadPicture_Stream(imageBytes, pvControlWidth(), pvControlHeight(), 0, 0, keepBytes, 32)) {
        // Nothing to show: the settings that only make sense with an image go back to rest.
        if (m_scaleMethod == smFixedSize)
            m_scaleMethod = smScaleToFit;
        // Of the flags only StretchQuality and KeepOriginalFormat survive: a stored 5
        // (StretchQuality with AutoSize) comes back as StretchQuality alone.
        m_propFlags &= propStretchQuality | propKeepOriginalFormat;
        m_rotation = 0;
        m_opacity = 100;
        m_mirror = mkNone;
        m_scaledWidth = 0;
        m_scaledHeight = 0;
    } else {
        // The loaded pixels are unmirrored while m_mirror already holds the stored state, so
        // flipping by its difference from mkNone brings them into that state. A state with both
        // bits set flips both ways.
        pvMirrorTo(mkNone);
        // The mask goes on before the inversion, because the colour in use names pixels of the
        // uninverted image.
        if (m_maskApplied)
            m_image->MakeTransparent(pvTranslateColor(m_maskColorInUse), false);
        if (InversedImage())
            m_image->MakeImageInverse();
        // The render cache is kept only at run time with AutoRedraw. It is built only now that the
        // mirror, the mask and the inversion are in place.
        if (AutoRedraw() && m_host.UserMode()) {
            m_propFlags |= propCacheActive;
            if (!pvUpdateRenderCache(true, true))
                pvBuildHitArea();
            if (ShadowEnabled())
                pvBuildShadow();
        }
    }
    // Layout runs last, whether or not the load succeeded, once the image and the flags are final.
    pvLayout();
}

void aicAlphaImage::WriteProperties(host::cPropertyBag& PropBag) noexcept {
    std::vector<uint8_t> imageBytes;
    // Raw pixel images are encoded afresh from a copy, and a checkerboard stores an empty image.
    // Every other type stores the file bytes kept at load.
    const int32_t type = m_image->ImageType();
    if (type == ikBitmap || type == ikBitmapAlpha || type == ikBitmapPremultiplied) {
        // Pixels without a file behind them are stored as PNG, as they were loaded: the display
        // changes are undone on a copy, so what the control shows stays as it is. Where nothing can
        // make a PNG (no GDI+, no zlib) they go as a bitmap file rather than being lost.
        {
            std::unique_ptr<c32bppDIB> plain;
            m_image->CopyImageTo(plain, 0, 0, false);
            if (plain) {
                // A mirror is undone by flipping the same bits again, since each flip is its own
                // inverse.
                const int32_t flip = m_mirror;
                if (flip != mkNone)
                    plain->MirrorImage((flip & 1) != 0, (flip & 2) == 2);
                if (m_maskApplied) {
                    // The copy still shows the inversion, so the masked pixels are refilled in the
                    // inverted colour. With 0x000000 in use they come back as 0xFFFFFF, and the
                    // inversion below turns them black again.
                    uint32_t c = pvTranslateColor(m_maskColorInUse);
                    if (InversedImage())
                        c ^= 0xFFFFFF;
                    pvUnmask(*plain, c);
                }
                if (InversedImage())
                    plain->MakeImageInverse();
                if (!(pvCanEncodePNG() ? plain->SaveToStream_PNG(imageBytes) : plain->SaveToStream(imageBytes)))
                    imageBytes.clear();
            }
        }
    } else if (type != ikCheckerboard) {
        m_image->GetOrginalFormat(imageBytes);
    }

    // An allocation failure stops the writing at that key: the keys after it are not stored, and
    // no error reaches the host.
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
