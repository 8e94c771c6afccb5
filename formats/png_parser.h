// cPNGparser: recognises PNG data, walks and checks its chunks, decompresses the image data
// (zlib when present, else the built-in decoder) and fills an image buffer with premultiplied pixels.
#pragma once
#include "platform/files.h"

#include <cstdint>
#include <string>
#include <vector>

class c32bppDIB;

class cPNGparser {
public:
    cPNGparser();
    ~cPNGparser();
    cPNGparser(const cPNGparser&) = delete;
    cPNGparser& operator=(const cPNGparser&) = delete;

    // True when the bytes Stream[streamOffset .. streamOffset + streamLength) start with the PNG
    // signature, whether or not an image resulted; the image shows in dibClass.Handle().
    bool LoadStream(const std::vector<uint8_t>& Stream, c32bppDIB& dibClass, int32_t streamOffset,
                    int32_t streamLength, uint32_t GlobalToken) noexcept;
    // The same from an open file the caller owns; the file pointer moves.
    bool LoadFile(plat::hFile FileHandle, const std::string& FileName, c32bppDIB& dibClass,
                  uint32_t GlobalToken) noexcept;
};
