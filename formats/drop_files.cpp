// DROPFILES parsing for the paste and drop helpers of the image buffer.
#include "formats/drop_files.h"

#include "formats/byte_reader.h"
#include "platform/data_object.h"

namespace {

void pvAppendUtf8(std::string& out, uint32_t cp) {
    // For example, U+00E9 becomes 0xC3 0xA9.
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::string Utf16ToUtf8(const uint16_t* units, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = U+1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        pvAppendUtf8(out, u);
    }
    return out;
}

bool ParseDropFiles(const std::vector<uint8_t>& block, std::vector<std::string>& names, bool& wide) {
    const cByteReader rd(block.data(), block.size());
    uint32_t listAt = 0, wideFlag = 0;
    // The name offset is at byte 0 and the wide flag at byte 16, so a block shorter than 20 bytes
    // fails. An offset equal to the block size passes and gives an empty list.
    if (!rd.U32LEAt(0, listAt) || !rd.U32LEAt(16, wideFlag) || listAt > block.size())
        return false;
    wide = wideFlag != 0;
    std::vector<std::string> found;
    uint64_t pos = listAt;
    // Each name ends at its terminator; a name cut off by the end of the block ends there.
    if (wide) {
        std::vector<uint16_t> units;
        for (;;) {
            units.clear();
            uint16_t u = 0;
            // A failed read at the end of the block ends the name just as a terminator would.
            while (rd.U16LEAt(pos, u) && u != 0) {
                units.push_back(u);
                pos += 2;
            }
            // An empty name marks the end of the list. Running off the block also ends the list
            // here.
            if (units.empty())
                break;
            found.push_back(Utf16ToUtf8(units.data(), units.size()));
            // Steps over the terminator. If the block ends there, the next read fails and the loop
            // stops.
            pos += 2;
        }
    } else {
        for (;;) {
            const uint64_t start = pos;
            uint8_t c = 0;
            while (rd.U8At(pos, c) && c != 0)
                ++pos;
            if (pos == start)
                break;
            // pos is greater than start, so at least pos - start bytes from start were read inside
            // the block.
            found.push_back(plat::AnsiToUtf8(reinterpret_cast<const char*>(block.data() + start), size_t(pos - start)));
            ++pos;
        }
    }
    // names is replaced only on success. On failure it is left as it was.
    names.swap(found);
    return true;
}
