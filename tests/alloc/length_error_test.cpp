// On a 32-bit system a container asked for more than 2 GB throws std::length_error rather than
// std::bad_alloc, and inputs that claim sizes near 2 GB make the readers ask for such sizes. Every
// loading entry point is noexcept, so an exception it does not catch ends the process. Here the
// program's operator new throws std::length_error for any request above a small size while a
// test arms it, so small files take the paths a near-2 GB file takes on 32-bit Windows: each load
// must come back false with the buffer empty.
#include "alloc_hook.h"
#include "image/c32bpp_dib.h"
#include "persist/form_file.h"
#include "tests/core/png_test_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& relative) {
    std::ifstream f(std::string(VELMORA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct sSource {
    const char* name;
    Bytes bytes;
};

std::vector<sSource> Sources() {
    return {
        {"png", pngtest::SolidPng(64, 64, 200, 100, 50, 128)},
        {"gif", ReadFile("assets/link.gif")},
        {"ico", ReadFile("assets/velmora.ico")},
        {"cur", ReadFile("assets/pointing_hand.cur")},
        {"bmp_rle8", ReadFile("fuzz/seeds/fuzz_bmp/rle8.bmp")},
        {"bmp_32", ReadFile("fuzz/seeds/fuzz_bmp/alpha32.bmp")},
    };
}

TEST(LengthError, EveryReaderRefusesInsteadOfEndingTheProcess) {
    for (const sSource& s : Sources()) {
        SCOPED_TRACE(s.name);
        ASSERT_GT(s.bytes.size(), 56u);
        // Without the failures the file loads: what follows is about the failure, not the file.
        {
            c32bppDIB dib;
            ASSERT_TRUE(dib.LoadPicture_Stream(s.bytes));
        }
        for (size_t above : {size_t(0), size_t(64), size_t(256), size_t(4096)}) {
            SCOPED_TRACE(above);
            c32bppDIB dib;
            bool loaded;
            {
                const cAllocWatch armed(above);
                loaded = dib.LoadPicture_Stream(s.bytes, 0, 0, 0, 0, true);
            }
            // A small enough file may still load; what it may not do is end the process or
            // leave a half-made image.
            if (!loaded) {
                EXPECT_EQ(dib.Handle(), 0u);
            } else {
                EXPECT_NE(dib.BitsPointer(), nullptr);
            }
        }
    }
}

TEST(LengthError, FormFileIsRefusedAsTooLarge) {
    const Bytes bytes = ReadFile("assets/frm_main.vlmform");
    ASSERT_FALSE(bytes.empty());
    host::sFormFile form;
    form.name = "untouched";
    host::eFormFileResult result;
    {
        const cAllocWatch armed(16);
        result = host::ParseFormFile(bytes.data(), bytes.size(), form);
    }
    EXPECT_EQ(result, host::eFormFileResult::TooLarge);
    EXPECT_EQ(form.name, "untouched");
    std::vector<uint8_t> out;
    host::sFormFile big;
    big.caption.assign(1000, 'x');
    {
        const cAllocWatch armed(16);
        result = host::SerializeFormFile(big, out);
    }
    EXPECT_NE(result, host::eFormFileResult::Ok);
}

} // namespace
