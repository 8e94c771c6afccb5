// Our own decoder of bitmap files for builds without a system picture loader: uncompressed 1, 2,
// 4, 8, 16, 24 and 32 bits per pixel (with or without bit fields) and run-length encoded 4- and
// 8-bit data, with the older 12-byte header and the 40- to 124-byte ones.
#pragma once
#include <cstdint>

class IImageBuffer;
class cByteReader;

// What a bitmap file's headers announce: the image's size, and how many bytes the file must hold
// for everything they describe (palette or masks, and every row with its padding, or the image
// size of compressed data). False when the headers cannot be read.
struct sBitmapExtent {
    int64_t width = 0;
    int64_t height = 0; // rows, whichever way they are stored
    uint64_t bytes = 0;
    bool compressed = false; // run-length, JPEG or PNG data
    // The file holds all of that, at a data offset past the headers; compressed data must state
    // its size.
    bool complete = false;
};
bool ReadBitmapExtent(const cByteReader& rd, sBitmapExtent& out);
// Fills the buffer the way a picture object drawn into it would: every pixel opaque, ImageType 1
// (ikBitmap), Alpha false. False (and the buffer empty) for anything it does not read.
bool DecodeBitmapFile(const cByteReader& rd, IImageBuffer& host);
