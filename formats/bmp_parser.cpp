// The bitmap reader: the direct 32-bit path, the fallback to the system picture loader (or our own
// decoder without one), and the conversion of picture objects and bitmap handles.
#include "formats/bmp_parser.h"

#include "formats/alpha_channel.h"
#include "formats/bmp_decode.h"
#include "formats/byte_math.h"
#include "formats/byte_reader.h"
#include "formats/image_buffer.h"
#include "formats/image_kinds.h"
#include "formats/picture_helpers.h"
#include "platform/picture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint16_t kSignatureBM = 19778; // "BM"

// HIMETRIC to pixels through twips: 1440 twips per inch, 2540 HIMETRIC per inch. Halves go to the
// even neighbour, as the default rounding mode does.
int32_t pvHimetricToPixels(int32_t himetric, double twipsPerPixel) {
    if (twipsPerPixel <= 0)
        return 0;
    const double v = std::nearbyint(double(himetric) * 1440.0 / 2540.0 / twipsPerPixel);
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : int32_t(v);
}

void pvMakeOpaque(IImageBuffer& host) {
    bool hasAlpha = false;
    int32_t code = -1;
    ClassifyAlphaChannel(sPixelRows{host.BitsPointer(), host.scanWidth(), host.Height()}, true, hasAlpha, code);
}

} // namespace

bool cBMPparser::LoadStream(const std::vector<uint8_t>& inStream, IImageBuffer& cHost, int32_t streamOffset,
                            int32_t streamLength) noexcept {
    try {
        const cByteReader rd = cByteReader::Range(inStream, streamOffset, streamLength);
        uint16_t sig = 0;
        if (!rd.U16LEAt(0, sig) || sig != kSignatureBM)
            return pvFallback(inStream, cHost, streamOffset, streamLength);

        int32_t width = 0, height = 0;
        uint16_t bpp = 0;
        uint32_t dataOffset = 0, compression = 0;
        if (!rd.I32LEAt(18, width) || !rd.I32LEAt(22, height) || !rd.U16LEAt(28, bpp))
            return pvFallback(inStream, cHost, streamOffset, streamLength);
        if (width <= 0 || height == 0)
            return false;
        const uint64_t rows = uint64_t(std::llabs(int64_t(height)));
        const uint64_t stride = ScanlineByteWidth(uint8_t(bpp), width);
        // The length test uses the caller's length, as the reader is told; the bytes behind it
        // must also really be there. A row size that does not fit 32 bits (0) fails it too.
        if (!rd.U32LEAt(10, dataOffset) || !rd.U32LEAt(30, compression) || streamLength < 0 || stride == 0 ||
            uint64_t(streamLength) < uint64_t(dataOffset) + stride * rows || !rd.Has(dataOffset, stride * rows))
            return pvFallback(inStream, cHost, streamOffset, streamLength);
        if (bpp != 32 || compression != 0)
            return pvFallback(inStream, cHost, streamOffset, streamLength);

        if (!cHost.InitializeDIB(width, int32_t(rows)))
            return false;
        uint8_t* bits = cHost.BitsPointer();
        const uint8_t* src = rd.PtrAt(dataOffset, stride * rows);
        if (height > 0) {
            std::memcpy(bits, src, size_t(stride * rows));
        } else {
            for (uint64_t i = 0; i < rows; ++i)
                std::memcpy(bits + i * stride, src + (rows - 1 - i) * stride, size_t(stride));
        }
        bool hasAlpha = false;
        int32_t code = 0;
        ClassifyAlphaChannel(sPixelRows{bits, int32_t(stride), int32_t(rows)}, true, hasAlpha, code);
        cHost.SetAlpha(hasAlpha);
        cHost.SetImageType(code);
        return true;
    } catch (const std::bad_alloc&) {
        cHost.DestroyDIB();
        return false;
    }
}

// Everything the direct path does not read: the system picture loader where there is one,
// otherwise our own decoder of the bitmap depths and compressions.
bool cBMPparser::pvFallback(const std::vector<uint8_t>& inStream, IImageBuffer& host, int32_t offset, int32_t length) {
    if (host.Handle())
        return false;
    const cByteReader rd = cByteReader::Range(inStream, offset, length);
    if (!plat::HasPictureLoader())
        return DecodeBitmapFile(rd, host);
    uint16_t sig = 0;
    if (rd.U16LEAt(0, sig) && sig == kSignatureBM && !BitmapFileIsComplete(rd))
        return false; // a damaged bitmap: the loader would read past the bytes it is given
    plat::cPicture pic = PictureFromBytes(inStream, offset, int32_t(rd.Size()));
    if (pic.Empty())
        return false;
    return pvConvert(&pic, 0, host);
}

bool cBMPparser::ConvertstdPicTo32bpp(const plat::cPicture* stdPic, plat::hGdi Handle, IImageBuffer& cHost,
                                      int32_t /*bitCount*/) noexcept {
    try {
        return pvConvert(stdPic, Handle, cHost);
    } catch (const std::bad_alloc&) {
        cHost.DestroyDIB();
        return false;
    }
}

bool cBMPparser::pvConvert(const plat::cPicture* pic, plat::hGdi handle, IImageBuffer& host) {
    int32_t width = 0, height = 0, type = 0;
    plat::sBitmapDesc desc;
    if (pic) {
        type = pic->Type();
        if (type == plat::kPicNone)
            return false;
        double tx = 15, ty = 15;
        plat::ScreenTwipsPerPixel(tx, ty);
        width = pvHimetricToPixels(pic->Width(), tx);
        height = pvHimetricToPixels(pic->Height(), ty);
    } else {
        if (!handle || !plat::DescribeBitmap(handle, desc))
            return false;
        width = desc.width;
        height = desc.height;
    }
    if (!FitsImageBuffer(width, height) || !host.InitializeDIB(width, height))
        return false;
    const plat::hGdi dc = host.LoadDIBinDC(true);
    uint8_t* bits = host.BitsPointer();
    const size_t bytes = size_t(host.scanWidth()) * size_t(host.Height());
    const bool metafile = pic && (type == plat::kPicMetafile || type == plat::kPicEnhMetafile);

    bool is32 = false;
    if (!pic) {
        if (desc.bitsPixel == 32) {
            // The system's copy first: it knows the row order of a top-down section, which not
            // every system reports. A section it will not read (one selected into a DC, say) is
            // copied from its memory, which is already our layout.
            is32 = plat::ReadBitmap32(handle, width, height, bits);
            if (!is32 && desc.bits && desc.widthBytes == host.scanWidth()) {
                const size_t stride = size_t(desc.widthBytes);
                for (int32_t y = 0; y < height; ++y)
                    std::memcpy(bits + size_t(y) * stride,
                                desc.bits + size_t(desc.topDown ? height - 1 - y : y) * stride, stride);
                is32 = true;
            }
        }
        if (!is32)
            plat::BlitBitmap(dc, handle, width, height);
    } else {
        // Metafiles leave every pixel they do not draw untouched; white with alpha 255 marks them.
        if (metafile)
            std::memset(bits, 255, bytes);
        pic->Render(dc, {0, 0, width, height}, {0, pic->Height(), pic->Width(), -pic->Height()});
    }
    host.LoadDIBinDC(false);

    if (!pic && is32) {
        bool hasAlpha = false;
        int32_t code = 0;
        ClassifyAlphaChannel(sPixelRows{bits, host.scanWidth(), host.Height()}, true, hasAlpha, code);
        host.SetAlpha(hasAlpha);
        host.SetImageType(code);
    } else if (metafile) {
        // Drawing writes 0 into the fourth byte of every pixel it touches.
        bool anyClear = false;
        for (size_t i = 0; i < bytes; i += 4) {
            if (bits[i + 3] == 255) {
                std::memset(bits + i, 0, 4);
                anyClear = true;
            } else {
                bits[i + 3] = 255;
            }
        }
        host.SetAlpha(anyClear);
        host.SetImageType(type);
    } else {
        pvMakeOpaque(host);
        host.SetAlpha(false);
        host.SetImageType(pic ? type : int32_t(ikBitmap));
    }
    return true;
}
