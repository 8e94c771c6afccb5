// The image buffer's own state: creation and destruction of the DIB section, the device context it
// may keep, and the platform abilities that decide how it is drawn.
#include "image/c32bpp_dib.h"

#include "formats/zlib_detect.h"
#include "image/gdiplus_bridge.h"
#include "platform/system.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

uint32_t c32bppDIB::StateFlagsFor(uint32_t platformId, uint32_t major, uint32_t minor,
                                  uint32_t servicePackMajor) noexcept {
    if (platformId == 1)
        return minor != 0 ? (flagAlphaBlendUsable | flagWin9x) : flagNoGDIplus;
    if (major > 4)
        return flagAlphaBlendUsable | flagAlphaBlendOn;
    if (servicePackMajor < 6)
        return flagNoGDIplus;
    return 0;
}

c32bppDIB::c32bppDIB() noexcept {
    const plat::sVersionInfo v = plat::QueryVersion();
    m_stateFlags = StateFlagsFor(v.platformId, v.major, v.minor, v.servicePackMajor);
    isGDIplusEnabled(true);
    m_highQuality = isGDIplusEnabled();
}

c32bppDIB::~c32bppDIB() { DestroyDIB(); }

bool c32bppDIB::AllowsImage(int64_t width, int64_t height, uint64_t workBytes) noexcept {
    if (m_limits.Allows(width, height, workBytes))
        return true;
    // Only a real size counts as refused for its size; a width of 0 is merely a damaged header.
    if (width > 0 && height != 0 && height >= -INT64_MAX) {
        m_refusedWidth = width;
        m_refusedHeight = height < 0 ? -height : height;
    }
    return false;
}

bool c32bppDIB::InitializeDIB(int32_t width, int32_t height) noexcept { return pvInitializeDIB(width, height, false); }

bool c32bppDIB::pvInitializeDIB(int32_t width, int32_t height, bool overwritten) noexcept {
    DestroyDIB();
    if (width < 0 || height == 0)
        return false;
    if (height < 0) {
        if (height == std::numeric_limits<int32_t>::min())
            return false;
        height = -height; // the buffer is always bottom-up
    }
    // The byte count must fit a signed 32-bit number, as on the 32-bit product.
    // Compared by division: the product of two large sides overflows even 64 bits.
    if (width != 0 && height > std::numeric_limits<int32_t>::max() / 4 / width)
        return false;
    if (!(overwritten ? plat::CreateDib32ToOverwrite(width, height, m_dib) : plat::CreateDib32(width, height, m_dib)))
        return false;
    if (m_manageOwnDC && !m_ownDC)
        m_ownDC = plat::CreateMemoryDC();
    m_width = width;
    m_height = height;
    m_alpha = true;
    m_imageType = ikBlank;
    return true;
}

void c32bppDIB::DestroyDIB() noexcept {
    if (m_ownDC) {
        if (m_prevBitmap)
            plat::SelectBitmap(m_ownDC, m_prevBitmap);
        plat::DeleteDC(m_ownDC);
        m_ownDC = 0;
    }
    if (m_dib.handle) {
        plat::DeleteObject(m_dib.handle);
        m_originalBytes.clear();
        m_originalBytes.shrink_to_fit();
    }
    m_dib = plat::sDibSection{};
    m_width = 0;
    m_height = 0;
    m_prevBitmap = 0;
    m_alpha = false;
    m_imageType = ikNone;
}

void c32bppDIB::EraseDIB() noexcept {
    if (!m_dib.handle)
        return;
    std::memset(m_dib.bits, 0, size_t(m_width) * size_t(m_height) * 4u);
    m_imageType = ikBlank;
    m_alpha = true;
}

plat::hGdi c32bppDIB::LoadDIBinDC(bool bLoad) noexcept {
    if (bLoad) {
        if (!m_dib.handle)
            return 0;
        if (!m_ownDC)
            m_ownDC = plat::CreateMemoryDC();
        if (m_ownDC && !m_prevBitmap)
            m_prevBitmap = plat::SelectBitmap(m_ownDC, m_dib.handle);
        return m_ownDC;
    }
    pvReleaseDC();
    if (!m_manageOwnDC && m_ownDC) {
        plat::DeleteDC(m_ownDC);
        m_ownDC = 0;
    }
    return 0;
}

// Puts the DC's original bitmap back, so the DIB section is free to be deleted or selected elsewhere.
void c32bppDIB::pvReleaseDC() noexcept {
    if (m_prevBitmap && m_ownDC)
        plat::SelectBitmap(m_ownDC, m_prevBitmap);
    m_prevBitmap = 0;
}

void c32bppDIB::ManageOwnDC(bool bManage) noexcept {
    if (!bManage) {
        if (m_ownDC) {
            pvReleaseDC();
            plat::DeleteDC(m_ownDC);
            m_ownDC = 0;
        }
    } else if (!m_ownDC && m_dib.handle) {
        m_ownDC = plat::CreateMemoryDC();
    }
    m_manageOwnDC = bManage;
}

void c32bppDIB::isAlphaBlendFriendly(bool enabled) noexcept {
    if (!enabled)
        m_stateFlags &= ~uint32_t(flagAlphaBlendOn);
    else if (m_stateFlags & flagAlphaBlendUsable)
        m_stateFlags |= flagAlphaBlendOn;
}

void c32bppDIB::isGDIplusEnabled(bool enabled) noexcept {
    if (enabled == isGDIplusEnabled())
        return;
    m_stateFlags &= ~uint32_t(flagGDIplusOn);
    if (!enabled || (m_stateFlags & flagNoGDIplus))
        return;
    if (pvGdiplusStarts())
        m_stateFlags |= flagGDIplusOn;
}

// Whether GDI+ starts is a fact of the system, not of one buffer, and proving it costs a library
// load and a GDI+ start and shutdown: far more than a small image's whole decode, and every
// temporary buffer (render caches, rotation canvases, shadows, copies) would pay it again. So the
// first buffer that asks proves it and the answer holds for the rest of the process. The instance
// started for the proof is shut down again, as every later GDI+ call starts its own or uses the
// owner's token.
bool c32bppDIB::pvGdiplusStarts() noexcept {
    static const bool starts = [] {
        uint32_t token = 0;
        return cGDIPlus().isGDIplusOk(token, false);
    }();
    return starts;
}

bool c32bppDIB::isZlibEnabled() const noexcept {
    sZlibInfo info;
    return DetectZlib(info, true);
}

bool c32bppDIB::SetOriginalBytes(const std::vector<uint8_t>& bytes) noexcept {
    try {
        m_originalBytes = bytes;
        return true;
    } catch (const std::bad_alloc&) {
        m_originalBytes.clear();
        return false;
    } catch (const std::length_error&) {
        m_originalBytes.clear();
        return false;
    }
}
