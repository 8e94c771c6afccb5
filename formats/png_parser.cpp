// The PNG reader's front half: signature, chunk walk with its CRC rules, the IHDR, PLTE and tRNS
// handlers, IDAT collection and the choice of decompressor. Scanline work lives in png_scanlines.cpp.
#include "formats/png_parser.h"

#include "formats/byte_math.h"
#include "formats/byte_reader.h"
#include "formats/image_buffer.h"
#include "formats/image_kinds.h"
#include "formats/inflate.h"
#include "formats/zlib_library.h"
#include "platform/memory.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// A file must be longer than this before its signature is even looked at.
constexpr int64_t kMinFileSize = 56;
// The walk positions are 64-bit, but every length we pass on is 32-bit.
constexpr int64_t kMaxFileSize = 0x7FFFFFFF;

bool pvIsPNGSignature(const uint8_t* p) { return std::memcmp(p, kSignature, sizeof kSignature) == 0; }
bool pvIsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

struct sFreeDeleter {
    void operator()(uint8_t* p) const noexcept { std::free(p); }
};
// calloc, so that a large output is zero without touching every page first.
using tZeroedBytes = std::unique_ptr<uint8_t, sFreeDeleter>;

const cZlibLibrary* pvFindZlib() { return cZlibLibrary::Shared(); }

} // namespace

// Where the chunk walk reads from: the caller's array in place (stream mode), or the open file one
// chunk at a time (file mode). Callers check that a chunk lies inside Size() before asking for it.
class cPNGparser::cChunkSource {
public:
    cChunkSource(const uint8_t* data, uint64_t size)
        : m_bytes(data, size_t(size)), m_file(plat::kInvalidFile), m_size(size) {}
    cChunkSource(plat::hFile file, uint64_t size) : m_file(file), m_size(size) {}

    uint64_t Size() const { return m_size; }

    // The 4-byte length and 4-byte type of the chunk at `pos`.
    bool Header(uint64_t pos, uint32_t& len, uint8_t type[4]) {
        uint8_t head[8];
        if (m_file == plat::kInvalidFile) {
            const uint8_t* at = m_bytes.PtrAt(pos, 8);
            if (!at)
                return false;
            std::memcpy(head, at, 8);
        } else {
            uint32_t got = 0;
            if (!plat::SeekFile(m_file, uint32_t(pos)) || !plat::ReadFile(m_file, head, 8, got) || got != 8)
                return false;
        }
        cByteReader(head, 8).U32BEAt(0, len);
        std::memcpy(type, head + 4, 4);
        return true;
    }

    // Type, data and CRC of the chunk whose header was read last (len + 8 bytes); empty when they
    // cannot be had.
    cByteReader Body(uint64_t pos, uint32_t len, const uint8_t type[4]) {
        const uint64_t bodySize = uint64_t(len) + 8;
        if (m_file == plat::kInvalidFile) {
            const uint8_t* at = m_bytes.PtrAt(pos + 4, bodySize);
            return at ? cByteReader(at, size_t(bodySize)) : cByteReader();
        }
        // One buffer of the chunk's own size; it is kept for the next chunk and freed after the walk.
        m_chunk.resize(size_t(bodySize));
        std::memcpy(m_chunk.data(), type, 4);
        uint32_t got = 0;
        if (!plat::ReadFile(m_file, m_chunk.data() + 4, len + 4, got) || got != len + 4)
            return cByteReader();
        return cByteReader(m_chunk);
    }

    void Release() { std::vector<uint8_t>().swap(m_chunk); }

private:
    cByteReader m_bytes;
    plat::hFile m_file;
    uint64_t m_size;
    std::vector<uint8_t> m_chunk;
};

cPNGparser::cPNGparser() : cPNGparser(true) {}
cPNGparser::cPNGparser(bool useZlib) : m_useZlib(useZlib) {}
cPNGparser::~cPNGparser() = default;

bool cPNGparser::LoadStream(const std::vector<uint8_t>& Stream, IImageBuffer& dibClass, int32_t streamOffset,
                            int32_t streamLength, uint32_t /*GlobalToken*/) noexcept {
    if (streamOffset < 0 || streamLength < 8 || size_t(streamOffset) >= Stream.size())
        return false;
    // A range that claims more than the array holds is read only as far as the array goes.
    const uint64_t avail = uint64_t(Stream.size()) - uint64_t(streamOffset);
    const uint64_t size = uint64_t(streamLength) < avail ? uint64_t(streamLength) : avail;
    const uint8_t* data = Stream.data() + streamOffset;
    if (size < 8 || !pvIsPNGSignature(data))
        return false;
    m_target = &dibClass;
    m_transparentKey = -1;
    try {
        cChunkSource src(data, size);
        // The data in hand tells exactly how much IDAT data there can be: size the collection once.
        const cByteReader bytes(data, size_t(size));
        uint64_t idat = 0;
        for (uint64_t pos = 8; size - pos >= 12;) {
            uint32_t len = 0;
            const uint8_t* type = bytes.PtrAt(pos + 4, 4);
            if (!bytes.U32BEAt(pos, len) || !type || (len & 0x80000000u) || uint64_t(len) + 12 > size - pos ||
                pvIsType(type, "IEND"))
                break;
            if (pvIsType(type, "IDAT"))
                idat += len;
            pos += uint64_t(len) + 12;
        }
        pvDecodeData(src, idat, size / 4);
    } catch (const std::bad_alloc&) {
        // Only the walk and the collection allocate before the buffer is touched: nothing to undo.
    } catch (const std::length_error&) {
        // Only the walk and the collection allocate before the buffer is touched: nothing to undo.
    }
    m_target = nullptr;
    return true;
}

bool cPNGparser::LoadFile(plat::hFile FileHandle, const std::string& /*FileName*/, IImageBuffer& dibClass,
                          uint32_t /*GlobalToken*/) noexcept {
    // Failures here only mean "not taken": a read that fails leaves the signature unmatched.
    if (FileHandle == plat::kInvalidFile || !plat::SeekFile(FileHandle, 0))
        return false;
    const int64_t size = plat::FileSize(FileHandle);
    if (size <= kMinFileSize) // too short to test
        return false;
    uint8_t head[58] = {};
    uint32_t got = 0;
    plat::ReadFile(FileHandle, head, sizeof head, got);
    if (!pvIsPNGSignature(head))
        return false;
    if (size > kMaxFileSize)
        return true; // a PNG, but beyond what a 32-bit length can describe: no image
    m_target = &dibClass;
    m_transparentKey = -1;
    try {
        cChunkSource src(FileHandle, uint64_t(size));
        // A first walk over the chunk headers alone tells how much IDAT data there is: the
        // collection is sized once, and a file of large other chunks costs no memory for them.
        uint64_t idat = 0;
        for (uint64_t pos = 8; uint64_t(size) - pos >= 12;) {
            uint32_t len = 0;
            uint8_t type[4];
            if (!src.Header(pos, len, type) || (len & 0x80000000u) || uint64_t(len) + 12 > uint64_t(size) - pos ||
                pvIsType(type, "IEND"))
                break;
            if (pvIsType(type, "IDAT"))
                idat += len;
            pos += uint64_t(len) + 12;
        }
        pvDecodeData(src, idat, uint64_t(size) / 4);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    m_target = nullptr;
    return true;
}

// Walks the chunks from offset 8, collecting IDAT data, and decodes the image when the walk ended
// at IEND with data collected. A walk that ends any other way leaves the buffer as it was.
void cPNGparser::pvDecodeData(cChunkSource& src, uint64_t idatGuess, uint64_t growth) {
    // Nothing of an earlier stream read by this parser may stand in for a chunk this one lacks.
    m_width = m_height = 0;
    m_bitDepth = m_colorType = m_interlace = 0;
    m_rawSize = 0;
    m_palette.clear();
    m_transparency.clear();
    m_transparentKey = -1;

    m_idatExpected = idatGuess;
    std::vector<uint8_t> idat;
    idat.reserve(size_t(idatGuess));
    plat::AdviseLargePages(idat.data(), idat.capacity());
    size_t collected = 0;

    // Without zlib there is no CRC routine, so no stored CRC is ever tested.
    m_zlib = m_useZlib ? pvFindZlib() : nullptr;

    const uint64_t size = src.Size();
    bool complete = false;
    for (uint64_t pos = 8; size - pos >= 12;) {
        uint32_t len = 0;
        uint8_t type[4];
        if (!src.Header(pos, len, type) || (len & 0x80000000u) || uint64_t(len) + 12 > size - pos)
            break;
        if (pvIsType(type, "IEND")) {
            complete = true;
            break;
        }
        const bool isIHDR = pvIsType(type, "IHDR"), isPLTE = pvIsType(type, "PLTE");
        const bool isTRNS = pvIsType(type, "tRNS"), isIDAT = pvIsType(type, "IDAT");
        // Ancillary and unknown chunks, and empty ones, are skipped unread.
        if (len > 0 && (isIHDR || isPLTE || isTRNS || isIDAT)) {
            const cByteReader body = src.Body(pos, len, type);
            if (body.Size() == 0)
                break;
            // The CRC bytes as a little-endian number; 0 (never tested) without zlib.
            uint32_t stored = 0;
            if (m_zlib)
                body.U32LEAt(4 + uint64_t(len), stored);
            if (isIHDR) {
                if (pvReadIHDR(body, len, stored) != eChunk::Accepted)
                    break;
            } else if (isPLTE) {
                if (pvReadPLTE(body, len, stored) != eChunk::Accepted)
                    break;
            } else if (isTRNS) {
                pvReadTRNS(body, len, stored);
            } else {
                if (stored != 0 && !pvChunkCRCMatches(body.Data(), len, stored))
                    break;
                if (idat.capacity() - collected < len) {
                    idat.reserve(size_t(uint64_t(collected) + len + growth));
                    plat::AdviseLargePages(idat.data() + collected, idat.capacity() - collected);
                }
                const uint8_t* data = body.Data() + 4;
                idat.insert(idat.end(), data, data + len);
                collected += len;
            }
        }
        pos += uint64_t(len) + 12;
    }
    src.Release();

    if (complete && collected > 0)
        pvDecodeImage(idat, collected);
}

// A later header replaces an earlier one.
cPNGparser::eChunk cPNGparser::pvReadIHDR(const cByteReader& body, uint32_t len, uint32_t storedCrc) {
    if (storedCrc != 0 && !pvChunkCRCMatches(body.Data(), len, storedCrc))
        return eChunk::CrcMismatch;
    // A header shorter than its 13 fields would have us read the bytes after it; refuse it.
    if (len < 13)
        return eChunk::Refused;
    uint32_t w = 0, h = 0;
    uint8_t depth = 0, colorType = 0, compression = 0, filter = 0, interlace = 0;
    body.U32BEAt(4, w);
    body.U32BEAt(8, h);
    body.U8At(12, depth);
    body.U8At(13, colorType);
    body.U8At(14, compression);
    body.U8At(15, filter);
    body.U8At(16, interlace);
    const int32_t width = int32_t(w), height = int32_t(h);
    if (width <= 0 || height <= 0)
        return eChunk::Refused;
    if (compression != 0 || filter != 0)
        return eChunk::Refused;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return eChunk::Refused;
    if (colorType != 0 && colorType != 2 && colorType != 3 && colorType != 4 && colorType != 6)
        return eChunk::Refused;
    if (interlace > 1)
        return eChunk::Refused;
    // Pairs PNG forbids: samples of several channels below 8 bits, palette indexes of 16 bits.
    if ((colorType == 2 || colorType == 4 || colorType == 6) && depth < 8)
        return eChunk::Refused;
    if (colorType == 3 && depth == 16)
        return eChunk::Refused;
    // The caller's limit first, so that a refusal for size is told as one.
    if (!m_target->AllowsImage(width, height))
        return eChunk::Refused;
    // 32 x Width x Height must fit a signed 32-bit number: at most 67108863 pixels.
    if (int64_t(width) * int64_t(height) > 67108863)
        return eChunk::Refused;
    m_width = width;
    m_height = height;
    m_bitDepth = depth;
    m_colorType = colorType;
    m_interlace = interlace;
    uint32_t raw = 0;
    // Decoding will hold the compressed data and the raw rows besides the image.
    if (!pvRawDataSize(raw) || !m_target->AllowsImage(width, height, uint64_t(raw) + m_idatExpected)) {
        m_rawSize = 0;
        return eChunk::Refused;
    }
    m_rawSize = raw;
    return eChunk::Accepted;
}

cPNGparser::eChunk cPNGparser::pvReadPLTE(const cByteReader& body, uint32_t len, uint32_t storedCrc) {
    // Grey images have no use for a palette; that includes a PLTE before any header.
    if (m_colorType == 0 || m_colorType == 4)
        return eChunk::Accepted;
    if (storedCrc != 0 && !pvChunkCRCMatches(body.Data(), len, storedCrc))
        return eChunk::CrcMismatch;
    if (len % 3 != 0)
        return eChunk::Refused;
    const uint8_t* d = body.Data() + 4;
    m_palette.assign(d, d + len);
    return eChunk::Accepted;
}

// Never fails the image: a tRNS that is damaged or too short only leaves the image without a key.
void cPNGparser::pvReadTRNS(const cByteReader& body, uint32_t len, uint32_t storedCrc) {
    if (m_colorType == 4 || m_colorType == 6)
        return;
    if (storedCrc != 0 && !pvChunkCRCMatches(body.Data(), len, storedCrc))
        return;
    const uint8_t* d = body.Data() + 4;
    m_transparency.assign(d, d + len);
    m_transparentKey = -1;
    switch (m_colorType) {
    case 0: // the low byte of the 16-bit grey value
        if (len >= 2)
            m_transparentKey = d[1];
        break;
    case 2: // the low bytes of red, green and blue, packed as 0xRRGGBB
        if (len >= 6)
            m_transparentKey = (int32_t(d[1]) << 16) | (int32_t(d[3]) << 8) | int32_t(d[5]);
        break;
    case 3: // indexes past the listed ones are opaque
        if (m_transparency.size() < 256)
            m_transparency.resize(256, 255);
        m_transparentKey = 0;
        break;
    default:
        break;
    }
}

bool cPNGparser::pvChunkCRCMatches(const uint8_t* typeAndData, uint32_t len, uint32_t storedCrc) const {
    const uint32_t crc = m_zlib->Crc32(typeAndData, len + 4);
    return crc != 0 && SwapBytes32(crc) == storedCrc;
}

bool cPNGparser::pvDecodeImage(std::vector<uint8_t>& idat, size_t collected) {
    // Image data with no valid header before it has neither size nor depth to decode to.
    if (m_rawSize == 0 || !m_target->AllowsImage(m_width, m_height, uint64_t(m_rawSize) + collected))
        return false;
    tZeroedBytes raw(static_cast<uint8_t*>(std::calloc(m_rawSize, 1)));
    if (!raw)
        return false;
    plat::AdviseLargePages(raw.get(), m_rawSize);
    bool inflated = false;
    if (m_zlib) {
        uint32_t outLen = m_rawSize;
        inflated = m_zlib->Uncompress(raw.get(), outLen, idat.data(), uint32_t(collected)) == 0;
        if (!inflated) // the built-in decoder expects an all-zero output
            std::memset(raw.get(), 0, outLen < m_rawSize ? outLen : m_rawSize);
    }
    if (!inflated)
        inflated = InflateZlibStream(raw.get(), m_rawSize, idat.data(), collected);
    // The compressed data is no longer needed: free it before the image buffer is made.
    std::vector<uint8_t>().swap(idat);
    if (!inflated)
        return false;

    bool ok = false;
    try {
        pvEnsurePalette();
        if (m_target->InitializeDIB(m_width, m_height) && (m_targetBits = m_target->BitsPointer()) != nullptr)
            ok = m_interlace == 1 ? pvDecodeInterlaced(raw.get(), m_rawSize)
                                  : pvDecodeNonInterlaced(raw.get(), m_rawSize);
    } catch (const std::bad_alloc&) {
        ok = false;
    } catch (const std::length_error&) {
        ok = false;
    }
    m_targetBits = nullptr;
    if (!ok) {
        m_target->DestroyDIB();
        return false;
    }
    const bool alpha = m_colorType == 4 || m_colorType == 6 || m_transparentKey != -1;
    m_target->SetAlpha(alpha);
    m_target->SetImageType(ikPNG);
    return true;
}

// Grey and palette images without a PLTE get a palette of 256 entries: the grey ramp of their
// depth, or for a 1-bit palette image black and white.
void cPNGparser::pvEnsurePalette() {
    if ((m_colorType != 0 && m_colorType != 3) || !m_palette.empty())
        return;
    m_palette.assign(768, 0);
    if (m_colorType == 0) {
        const uint32_t top = (1u << m_bitDepth) - 1;
        const uint32_t step = 255 / top;
        for (uint32_t i = 1; i <= top && i < 256; ++i)
            m_palette[3 * i] = m_palette[3 * i + 1] = m_palette[3 * i + 2] = uint8_t(step * i);
    } else if (m_bitDepth == 1) {
        m_palette[3] = m_palette[4] = m_palette[5] = 255;
    }
}
