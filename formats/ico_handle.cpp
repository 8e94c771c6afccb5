// The icon reader's second source: an icon or cursor handle, read through its colour and mask
// bitmaps. Only Windows has such handles; elsewhere the seam reports none and this gives false.
#include "formats/ico_parser.h"

#include "formats/alpha_channel.h"
#include "formats/byte_math.h"
#include "formats/image_buffer.h"
#include "formats/image_kinds.h"
#include "platform/picture.h"

#include <new>
#include <stdexcept>
#include <vector>

bool cICOparser::ConvertstdPicTo32bpp(plat::hGdi Handle, IImageBuffer& cHost) noexcept {
    m_type = 0;
    m_entries.clear();
    if (!Handle)
        return false;
    bool ok = false;
    try {
        ok = pvConvertHandle(Handle, cHost);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Some ways out fail with the colour already in the buffer: no half-made image stays.
    if (!ok) {
        cHost.DestroyDIB();
        m_type = 0;
        m_entries.clear();
    }
    return ok;
}

bool cICOparser::pvConvertHandle(plat::hGdi Handle, IImageBuffer& cHost) {
    {
        plat::cIconInfo info;
        if (!info.Read(Handle))
            return false;
        m_type = info.IsIcon() ? 1 : 2;
        const bool cursor = m_type == 2;

        if (info.Color()) {
            plat::sBitmapDesc d;
            if (!plat::DescribeBitmap(info.Color(), d) || !cHost.AllowsImage(d.width, d.height) ||
                !cHost.InitializeDIB(d.width, d.height))
                return false;
            if (!plat::ReadBitmap32(info.Color(), d.width, d.height, cHost.BitsPointer()))
                return false;
            const size_t n = size_t(d.width) * size_t(d.height);
            const uint8_t* px = cHost.BitsPointer();
            bool anyAlpha = false;
            for (size_t i = 0; i < n && !anyAlpha; ++i)
                anyAlpha = px[i * 4 + 3] != 0;
            if (anyAlpha) {
                // An icon with an alpha channel: its mask is not looked at.
                bool hasAlpha = false;
                int32_t code = 0;
                ClassifyAlphaChannel(sPixelRows{cHost.BitsPointer(), d.width * 4, d.height}, true, hasAlpha, code);
                cHost.SetImageType(cursor ? ikCursorAlpha : ikIconAlpha);
                cHost.SetAlpha(true);
                pvRecordHandleEntry(cHost, 32);
                return true;
            }
        }

        plat::sBitmapDesc md;
        if (!plat::DescribeBitmap(info.Mask(), md))
            return false;
        if (!info.Color()) {
            // A monochrome icon keeps both halves in its mask: AND on top, XOR below. Drawing the
            // icon onto the zeroed buffer leaves exactly the XOR colours.
            if (!cHost.AllowsImage(md.width, md.height / 2) || !cHost.InitializeDIB(md.width, md.height / 2))
                return false;
            plat::DrawIconAt(cHost.LoadDIBinDC(true), Handle);
            cHost.LoadDIBinDC(false);
        }
        const int32_t w = cHost.Width(), h = cHost.Height();
        if (md.width < w || md.height < h)
            return false;
        const uint32_t stride = ScanlineByteWidth(1, md.width);
        std::vector<uint8_t> mask(size_t(stride) * size_t(md.height));
        if (!plat::ReadBitmap1(info.Mask(), md.width, md.height, mask.data()))
            return false;
        // Rows are bottom-up, so the AND half of a double-height mask is its last h rows.
        const uint8_t* andRows = mask.data() + size_t(stride) * size_t(md.height - h);
        const bool anySet = pvApplyMask(cHost.BitsPointer(), w, h, andRows, stride);
        cHost.SetImageType(cursor ? ikCursor : ikIcon);
        cHost.SetAlpha(anySet);
        pvRecordHandleEntry(cHost, info.Color() ? 24 : 1);
        return true;
    }
}

// After a conversion the reader describes the one image it read, as after a one-entry file.
void cICOparser::pvRecordHandleEntry(const IImageBuffer& host, uint16_t bitCount) {
    sEntry e;
    e.width = uint8_t(host.Width() >= 256 ? 0 : host.Width());
    e.height = uint8_t(host.Height() >= 256 ? 0 : host.Height());
    e.planes = 1;
    e.bitCount = bitCount;
    m_entries.assign(1, e);
}
