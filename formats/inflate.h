// The built-in DEFLATE decoder for PNG image data: one complete zlib stream into an output whose
// size was fixed beforehand from the image header. It never grows the output and has no window:
// back-references resolve against everything decoded so far.
#pragma once
#include <cstddef>
#include <cstdint>

// Decodes the zlib stream in[0 .. inSize) into out[0 .. outSize), which the caller zero-filled.
// The two header bytes are skipped unexamined and the Adler-32 trailer is not read. True when the
// final block decoded without a fault; bytes the stream did not produce stay 0.
bool InflateZlibStream(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize) noexcept;
