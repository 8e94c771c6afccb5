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
#include <stdexcept>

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

// The frame size of a JPEG stream, from its first start-of-frame marker; false when the markers
// before it cannot be walked.
bool pvJpegFrameSize(const cByteReader& rd, int64_t& width, int64_t& height) {
    uint8_t a = 0, b = 0;
    if (!rd.U8At(0, a) || !rd.U8At(1, b) || a != 0xFF || b != 0xD8)
        return false;
    uint64_t pos = 2;
    for (;;) {
        uint8_t marker = 0;
        if (!rd.U8At(pos, a) || a != 0xFF)
            return false;
        while (rd.U8At(pos + 1, marker) && marker == 0xFF) // fill bytes
            ++pos;
        if (!rd.U8At(pos + 1, marker))
            return false;
        pos += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // markers without a length
        if (marker == 0xD9 || marker == 0xDA)
            return false; // the end, or a scan, before any frame
        uint8_t hi = 0, lo = 0;
        if (!rd.U8At(pos, hi) || !rd.U8At(pos + 1, lo))
            return false;
        const uint32_t length = uint32_t(hi) << 8 | lo;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            uint8_t h1 = 0, h0 = 0, w1 = 0, w0 = 0;
            if (!rd.U8At(pos + 3, h1) || !rd.U8At(pos + 4, h0) || !rd.U8At(pos + 5, w1) || !rd.U8At(pos + 6, w0))
                return false;
            height = int64_t(h1) << 8 | h0;
            width = int64_t(w1) << 8 | w0;
            return true;
        }
        if (length < 2)
            return false;
        pos += length;
    }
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

        if (!cHost.AllowsImage(width, int64_t(rows)) || !cHost.InitializeDIB(width, int32_t(rows)))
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
    } catch (const std::length_error&) {
        cHost.DestroyDIB();
        return false;
    }
}

// Everything the direct path does not read: the system picture loader where there is one,
// otherwise our own decoder of the bitmap depths and compressions. The size a bitmap or JPEG
// header declares is held against the buffer's limits before the data is handed on. A damaged
// bitmap (cut short, or compressed without its size) never reaches the loader: it trusts the
// headers' sizes and reads past the data, and Wine's loader was seen to crash on such files.
bool cBMPparser::pvFallback(const std::vector<uint8_t>& inStream, IImageBuffer& host, int32_t offset, int32_t length) {
    if (host.Handle())
        return false;
    const cByteReader rd = cByteReader::Range(inStream, offset, length);
    sBitmapExtent bitmap;
    const bool isBitmap = ReadBitmapExtent(rd, bitmap);
    int64_t width = bitmap.width, height = bitmap.height;
    const bool sized = (isBitmap || pvJpegFrameSize(rd, width, height)) && width > 0 && height > 0;
    if (sized && !host.AllowsImage(width, height))
        return false;
    if (!plat::HasPictureLoader())
        return DecodeBitmapFile(rd, host);
    uint16_t sig = 0;
    if (rd.U16LEAt(0, sig) && sig == kSignatureBM && !(isBitmap && bitmap.complete))
        return false;
    // The loader holds a copy of the data and the decoded picture besides our buffer.
    if (sized && !host.AllowsImage(width, height, rd.Size() + 4 * uint64_t(width) * uint64_t(height)))
        return false;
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
    } catch (const std::length_error&) {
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
    if (!FitsImageBuffer(width, height) || !host.AllowsImage(width, height) || !host.InitializeDIB(width, height))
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
