// The GIF reader: block walk to the first image, then our own LZW decoding on every platform (the
// system picture loader does not reliably hand back palette indexes), then the colour and
// transparency rules.
#include "formats/gif_parser.h"

#include "formats/byte_reader.h"
#include "formats/gif_lzw.h"
#include "formats/image_buffer.h"
#include "formats/image_kinds.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kDescriptor = 0x2C;
constexpr uint8_t kLabelApplication = 0xFF;
constexpr uint8_t kLabelGraphicControl = 0xF9;

// Steps over a chain of data sub-blocks starting at `pos`; `pos` ends one past the zero length
// byte. False when a block reaches past the data.
bool pvSkipChain(const cByteReader& rd, uint64_t& pos) {
    for (;;) {
        uint8_t n = 0;
        if (!rd.U8At(pos, n))
            return false;
        ++pos;
        if (n == 0)
            return true;
        if (!rd.Has(pos, n))
            return false;
        pos += n;
    }
}

bool pvSignatureMatches(const cByteReader& rd) {
    const uint8_t* p = rd.PtrAt(0, 6);
    if (!p)
        return false;
    char sig[6];
    for (int i = 0; i < 6; ++i)
        sig[i] = char(p[i] >= 'A' && p[i] <= 'Z' ? p[i] - 'A' + 'a' : p[i]);
    return std::memcmp(sig, "gif89a", 6) == 0 || std::memcmp(sig, "gif87a", 6) == 0;
}

} // namespace

bool cGIFparser::LoadStream(const std::vector<uint8_t>& inStream, IImageBuffer& cHost, int32_t streamOffset,
                            int32_t streamLength) noexcept {
    const cByteReader rd = cByteReader::Range(inStream, streamOffset, streamLength);
    if (!pvSignatureMatches(rd))
        return false;
    try {
        sImage img;
        switch (pvWalk(rd, img)) {
        case eWalk::NotGif:
            return false;
        case eWalk::Broken:
            cHost.DestroyDIB();
            return true;
        case eWalk::Image:
            break;
        }
        if (!pvDecode(rd, img, cHost)) {
            cHost.DestroyDIB();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        cHost.DestroyDIB();
        return false;
    } catch (const std::length_error&) {
        cHost.DestroyDIB();
        return false;
    }
}

// Walks extensions up to the first image descriptor, noting the last graphic control extension.
cGIFparser::eWalk cGIFparser::pvWalk(const cByteReader& rd, sImage& img) {
    uint8_t screenFlags = 0;
    if (!rd.U8At(10, screenFlags))
        return eWalk::Broken;
    const uint32_t globalCount = (screenFlags & 0x80) ? 2u << (screenFlags & 7) : 0;
    uint64_t pos = 13 + 3 * uint64_t(globalCount);

    for (;;) {
        uint8_t b = 0;
        if (!rd.U8At(pos, b))
            return eWalk::Broken; // the data ended before any image
        if (b == 0) {
            ++pos;
            continue;
        }
        if (b == kDescriptor)
            break;
        if (b != kExtension)
            return eWalk::NotGif;
        uint8_t label = 0;
        if (!rd.U8At(pos + 1, label))
            return eWalk::Broken;
        if (label == kLabelApplication) {
            uint8_t blockSize = 0;
            if (!rd.U8At(pos + 2, blockSize))
                return eWalk::Broken;
            pos += 3 + uint64_t(blockSize);
            if (!pvSkipChain(rd, pos))
                return eWalk::Broken;
        } else if (label == kLabelGraphicControl) {
            uint8_t flags = 0, index = 0;
            if (!rd.U8At(pos + 3, flags) || !rd.U8At(pos + 6, index))
                return eWalk::Broken;
            img.transparent = (flags & 1) != 0;
            img.transparentIndex = img.transparent ? index : 0;
            pos += 8;
        } else {
            pos += 2;
            if (!pvSkipChain(rd, pos))
                return eWalk::Broken;
        }
    }

    uint8_t flags = 0;
    if (!rd.U8At(pos + 9, flags) || !rd.U16LEAt(pos + 5, img.width) || !rd.U16LEAt(pos + 7, img.height))
        return eWalk::Broken;
    img.descriptor = pos;
    img.interlaced = (flags & 0x40) != 0;
    if (flags & 0x80) {
        img.tableCount = 2u << (flags & 7);
        img.tableAt = pos + 10;
    } else {
        img.tableCount = globalCount;
        img.tableAt = 13;
    }
    uint64_t at = pos + 10 + ((flags & 0x80) ? 3 * uint64_t(img.tableCount) : 0);
    if (!rd.U8At(at, img.minCodeSize))
        return eWalk::Broken;
    img.dataAt = at + 1;
    at = img.dataAt;
    if (!pvSkipChain(rd, at))
        return eWalk::Broken;
    img.dataEnd = at;
    // A GIF without any colour table gives its indexes no colours: not one we can show.
    return img.tableCount > 0 ? eWalk::Image : eWalk::NotGif;
}

// The most indexes the image's LZW data could yield. Every code takes at least minCodeSize + 1
// bits, and the j-th code after a clear can name a string of at most j indexes (each new table
// entry is one longer than an existing one), never more than the 4096 a full table allows. A
// header that asks for more is damaged, and this keeps a few bytes from asking for gigabytes.
uint64_t cGIFparser::pvMostPixels(const cByteReader& rd, const sImage& img) {
    uint64_t dataBytes = 0;
    for (uint64_t pos = img.dataAt; pos < img.dataEnd;) {
        uint8_t n = 0;
        if (!rd.U8At(pos, n) || n == 0)
            break;
        dataBytes += n;
        pos += 1 + uint64_t(n);
    }
    const uint64_t codes = dataBytes * 8 / (uint64_t(img.minCodeSize) + 1);
    const uint64_t kLongest = 4096;
    if (codes <= kLongest)
        return codes * (codes + 1) / 2;
    return kLongest * (kLongest + 1) / 2 + (codes - kLongest) * kLongest;
}

// Decodes the image's indexes row by row into the buffer. False where a system decoder would
// fail too: no pixels, an impossible code size, or a size the buffer cannot hold.
bool cGIFparser::pvDecode(const cByteReader& rd, const sImage& img, IImageBuffer& host) {
    if (img.width == 0 || img.height == 0 || !host.AllowsImage(img.width, img.height, sizeof(cGifLzw) + img.width))
        return false;
    auto lzw = std::make_unique<cGifLzw>();
    if (!lzw->Start(img.minCodeSize, rd.Data() + img.dataAt, size_t(img.dataEnd - img.dataAt)))
        return false;
    if (uint64_t(img.width) * img.height > pvMostPixels(rd, img))
        return false; // damaged: its data cannot describe an image this large
    if (!host.InitializeDIB(img.width, img.height))
        return false;

    // Opaque colours from the table the image uses; an index beyond the table shows black. The
    // transparent index stays all zeros, as InitializeDIB left it.
    uint8_t colors[256][4] = {};
    for (uint32_t i = 0; i < 256; ++i) {
        colors[i][3] = 255;
        if (i < img.tableCount) {
            const uint8_t* rgb = rd.PtrAt(img.tableAt + 3 * uint64_t(i), 3);
            if (rgb) {
                colors[i][0] = rgb[2];
                colors[i][1] = rgb[1];
                colors[i][2] = rgb[0];
            }
        }
    }
    if (img.transparent)
        std::memset(colors[img.transparentIndex], 0, 4);

    const uint32_t w = img.width, h = img.height;
    std::vector<uint8_t> row(w);
    uint8_t* bits = host.BitsPointer();
    // Interlaced images store every 8th row from 0, every 8th from 4, every 4th from 2, then
    // every 2nd from 1.
    static const uint32_t kStart[4] = {0, 4, 2, 1};
    static const uint32_t kStep[4] = {8, 8, 4, 2};
    const int passes = img.interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t start = img.interlaced ? kStart[pass] : 0;
        const uint32_t step = img.interlaced ? kStep[pass] : 1;
        for (uint32_t y = start; y < h; y += step) {
            // Data that ends early leaves the rest of the image at index 0.
            const size_t got = lzw->Read(row.data(), w);
            if (got < w)
                std::memset(row.data() + got, 0, w - got);
            uint8_t* dst = bits + size_t(h - 1 - y) * w * 4; // bottom-up buffer
            for (uint32_t x = 0; x < w; ++x)
                std::memcpy(dst + size_t(x) * 4, colors[row[x]], 4);
        }
    }
    host.SetAlpha(img.transparent);
    host.SetImageType(ikGIF);
    return true;
}
