// The built-in inflate decoder once more, compiled with the 32-bit bit buffer of the 32-bit product
// under other names, so the inflate benchmark times both widths side by side in one run.
#define VELMORA_INFLATE_WORD32
#define InflateZlibStream InflateZlibStreamWord32
#define inflate_detail inflate_word32_detail
// clang-format off
#include "formats/inflate.cpp"
#include "formats/inflate_fast.cpp"
#include "formats/inflate_huffman.cpp"
// clang-format on
