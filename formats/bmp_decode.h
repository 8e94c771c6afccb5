// Our own decoder of bitmap files for builds without a system picture loader: uncompressed 1, 2,
// 4, 8, 16, 24 and 32 bits per pixel (with or without bit fields) and run-length encoded 4- and
// 8-bit data, with the older 12-byte header and the 40- to 124-byte ones.
#pragma once
#include <cstdint>

class IImageBuffer;
class cByteReader;

// True when a bitmap file holds everything its headers announce: the palette or masks, and the
// pixel data at the data offset (every row, padding included, or the image size of compressed
// data). The system picture loader trusts those sizes and reads past data that lacks them.
bool BitmapFileIsComplete(const cByteReader& rd);
// Fills the buffer the way a picture object drawn into it would: every pixel opaque, ImageType 1
// (ikBitmap), Alpha false. False (and the buffer empty) for anything it does not read.
bool DecodeBitmapFile(const cByteReader& rd, IImageBuffer& host);
