// The main window's stored logo: the form file built into the program holds the logo control's
// property bag, and that bag alone, read by the control, gives the 128 x 128 logo at its own size.
#include "control_test_host.h"
#include "persist/form_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace ctltest;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MainWindowLogo, FormFileHoldsTheLogoAloneAndTheControlShowsIt) {
    const std::string assets = std::string(VELMORA_SOURCE_DIR) + "/assets/";
    const Bytes logo = ReadFile(assets + "logo.png");
    ASSERT_GT(logo.size(), 33u);
    EXPECT_EQ(logo[25], 6); // colour type: RGBA

    host::sFormFile form;
    ASSERT_EQ(host::LoadFormFile(assets + "frm_main.vlmform", form), host::eFormFileResult::Ok);
    ASSERT_EQ(form.controls.size(), 1u);
    const host::sFormControl& c = form.controls[0];
    EXPECT_EQ(c.typeName, aicAlphaImage::kTypeName);
    EXPECT_EQ(c.name, "aicAlphaImage1");
    EXPECT_EQ(c.width, 1920);
    EXPECT_EQ(c.height, 1920);
    // Every other setting at its default: the bag stores nothing else, and the image is the
    // committed logo (the form file is made from it by scripts/make_form_file.py).
    ASSERT_EQ(c.bag.Entries().size(), 1u);
    EXPECT_EQ(c.bag.ReadBytes("Image"), logo);

    sControl ctl(128, 128);
    ctl.ctl.ReadProperties(c.bag);
    const c32bppDIB& img = ctl.ctl.SourceImage();
    EXPECT_EQ(img.ImageType(), ikPNG);
    EXPECT_EQ(img.Width(), 128);
    EXPECT_EQ(img.Height(), 128);
    EXPECT_TRUE(img.Alpha());
    EXPECT_TRUE(ctl.ctl.Layout().oneToOne);
    EXPECT_EQ(ctl.ctl.Layout().imageLeft, 0);

    // Its edges fade: partly transparent pixels, and fully transparent corners.
    int partial = 0;
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            const uint32_t a = PixelOf(img, x, y) >> 24;
            partial += a > 0 && a < 255;
        }
    EXPECT_GE(partial, 100);
    EXPECT_EQ(PixelOf(img, 0, 0) >> 24, 0u);

    // Saved again unchanged, the bag is the same.
    host::cPropertyBag again;
    sControl design(128, 128, false);
    design.ctl.ReadProperties(c.bag);
    design.ctl.WriteProperties(again);
    EXPECT_TRUE(again == c.bag);
}

} // namespace
