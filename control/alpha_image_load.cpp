// aicAlphaImage: the public ways to put an image in (with the defaults for choosing among an icon's
// images and the re-application of mirror, mask and inversion), to take pixels or file bytes out,
// and the members the property page uses.
#include "control/alpha_image.h"
#include "control/control_math.h"

// Height first, then width, then bit depth: the caller sees the defaults in its own variables.
void aicAlphaImage::pvIconDefaults(int32_t* width, int32_t* height, int32_t* bitDepth, int32_t& cx, int32_t& cy,
                                   int32_t& depth) const noexcept {
    cy = height && *height > 0 ? *height : pvControlHeight();
    if (height)
        *height = cy;
    cx = width && *width > 0 ? *width : pvControlWidth();
    if (width)
        *width = cx;
    depth = bitDepth && *bitDepth > 0 ? *bitDepth : 32;
    if (bitDepth)
        *bitDepth = depth;
}

bool aicAlphaImage::LoadImage_FromArray(const std::vector<uint8_t>& inStream, int32_t* desiredIconWidth,
                                        int32_t* desiredIconHeight, int32_t* desiredIconBitDepth) noexcept {
    int32_t cx, cy, depth;
    pvIconDefaults(desiredIconWidth, desiredIconHeight, desiredIconBitDepth, cx, cy, depth);
    if (!m_image->LoadPicture_Stream(inStream, cx, cy, 0, 0, KeepOriginalFormat(), depth))
        return false;
    pvAfterLoad();
    return true;
}

bool aicAlphaImage::LoadImage_FromFile(const std::string& FileName, int32_t* desiredIconWidth,
                                       int32_t* desiredIconHeight, int32_t* desiredIconBitDepth) noexcept {
    int32_t cx, cy, depth;
    pvIconDefaults(desiredIconWidth, desiredIconHeight, desiredIconBitDepth, cx, cy, depth);
    if (!m_image->LoadPicture_File(FileName, cx, cy, KeepOriginalFormat(), depth))
        return false;
    pvAfterLoad();
    return true;
}

bool aicAlphaImage::LoadImage_FromResource(plat::hModule resourceModule, const plat::sResName& ResSection,
                                           const plat::sResName& ResID, int32_t* desiredIconWidth,
                                           int32_t* desiredIconHeight, int32_t* desiredIconBitDepth) noexcept {
    int32_t cx, cy, depth;
    pvIconDefaults(desiredIconWidth, desiredIconHeight, desiredIconBitDepth, cx, cy, depth);
    if (!m_image->LoadPicture_Resource(ResID, ResSection, resourceModule, cx, cy, 0, 0, depth))
        return false;
    pvAfterLoad();
    return true;
}

bool aicAlphaImage::LoadImage_FromOrignalBytes(int32_t* desiredIconWidth, int32_t* desiredIconHeight,
                                               int32_t* desiredIconBitDepth) noexcept {
    int32_t cx, cy, depth;
    pvIconDefaults(desiredIconWidth, desiredIconHeight, desiredIconBitDepth, cx, cy, depth);
    if (!m_image->LoadPicture_FromOrignalFormat(cx, cy, depth))
        return false;
    pvAfterLoad();
    return true;
}

// Pictures, handles and the clipboard have no file behind them: under KeepOriginalFormat the
// control keeps a bitmap file of the loaded pixels instead.
bool aicAlphaImage::pvAfterPixelSourceLoad() noexcept {
    if (KeepOriginalFormat()) {
        std::vector<uint8_t> file;
        if (m_image->SaveToStream(file))
            m_image->SetOriginalBytes(file);
    }
    pvAfterLoad();
    return true;
}

bool aicAlphaImage::LoadImage_FromStdPicture(const plat::cPicture& stdPic) noexcept {
    return m_image->LoadPicture_StdPicture(stdPic) && pvAfterPixelSourceLoad();
}

bool aicAlphaImage::LoadImage_FromClipboard() noexcept {
    return m_image->LoadPicture_ClipBoard() && pvAfterPixelSourceLoad();
}

bool aicAlphaImage::LoadImage_FromHandle(plat::hGdi Handle) noexcept {
    return m_image->LoadPicture_ByHandle(Handle) && pvAfterPixelSourceLoad();
}

// A new image takes the control's display settings. The mask colour is read before the inversion,
// so the colour in use is always the uninverted one.
void aicAlphaImage::pvAfterLoad() noexcept {
    pvMirrorTo(mkNone);
    if (m_maskApplied) {
        if (m_image->Alpha()) {
            m_maskApplied = false;
            m_maskUsed = mcNone;
            m_host.PropertyChanged("MaskUsed");
        } else {
            if (m_maskUsed >= mcTopLeft && m_maskUsed <= mcBottomRight)
                m_maskColorInUse = pvMaskSourceColor(m_maskUsed);
            m_image->MakeTransparent(pvTranslateColor(m_maskColorInUse), false);
        }
    }
    if (InversedImage())
        m_image->MakeImageInverse();
    pvResizeAndRefresh();
}

bool aicAlphaImage::GetImageBytes(std::vector<uint8_t>& imgBytes, int32_t& scanWidth, bool asArray2D, bool asBGRformat,
                                  bool asBottomUp, bool asPreMultiplied, bool asFileFormat) const noexcept {
    const int32_t type = m_image->ImageType();
    if (type == ikNone || type == ikBlank || type == ikCheckerboard)
        return false;
    if (!asFileFormat) {
        scanWidth = m_image->scanWidth();
        return m_image->GetDIBbits(imgBytes, asArray2D, asBGRformat, true, true, asBottomUp, 0, 0, 0, 0,
                                   asPreMultiplied);
    }
    if (m_image->GetOrginalFormat(imgBytes))
        return true;
    if (pvCanEncodePNG())
        return m_image->SaveToStream_PNG(imgBytes);
    return m_image->SaveToStream(imgBytes);
}

// The pixels replace those of the image as it is (its size stays); mirror, mask and inversion
// are not applied to them.
bool aicAlphaImage::SetImageBytes(const std::vector<uint8_t>& imgBytes, bool isBGRformat, bool isBottomUp) noexcept {
    if (m_image->ImageType() == ikNone)
        return false;
    if (!m_image->SetDIBbits(imgBytes, isBGRformat, true, true, isBottomUp))
        return false;
    pvImageChanged();
    return true;
}

void aicAlphaImage::ClearImage() noexcept {
    if (m_propFlags & propCacheActive)
        m_renderCache.reset();
    m_image->DestroyDIB();
    m_shadowImage.reset();
    if (m_host.UserMode()) {
        m_host.Refresh();
        return;
    }
    // Without a size to keep (ScaledWidth or ScaledHeight 0) the layout makes the checkerboard at
    // the control's size instead.
    if (m_image->InitializeDIB(m_scaledWidth, m_scaledHeight))
        m_image->CreateCheckerBoard(12, 0xFFFFFF, 0xC0C0C0);
    pvResizeAndRefresh();
}

// What GetImageBytes would hand out as a file: the retained bytes' type, else the format the
// control would make of the pixels.
int32_t aicAlphaImage::ImageType() const noexcept {
    const int32_t type = m_image->ImageType();
    if (type == ikNone || type == ikBlank || type == ikCheckerboard)
        return 0;
    if (KeepOriginalFormat())
        return type;
    if (pvCanEncodePNG())
        return ikPNG;
    return m_image->Alpha() ? ikBitmapPremultiplied : ikBitmap;
}

bool aicAlphaImage::GetSourceBytes(std::vector<uint8_t>& outStream) const noexcept {
    if (m_image->ImageType() == ikCheckerboard)
        return false;
    return m_image->GetOrginalFormat(outStream);
}

// The page's preview bytes become the image, and the control takes the image's own size once
// without keeping AutoSize or the scale method that did it.
void aicAlphaImage::ApplyPageImage(const std::vector<uint8_t>& inStream, int32_t iconCx, int32_t iconCy,
                                   int32_t iconBitDepth) noexcept {
    m_image->LoadPicture_Stream(inStream, iconCx, iconCy, 0, 0, true, iconBitDepth);
    const int32_t method = m_scaleMethod;
    const bool autoSize = AutoSize();
    m_propFlags |= propAutoSize;
    m_scaleMethod = smActualSize;
    pvAfterLoad();
    m_scaleMethod = method;
    if (!autoSize)
        m_propFlags &= ~uint32_t(propAutoSize);
    m_host.PropertyChanged("ScaleMethod");
}
