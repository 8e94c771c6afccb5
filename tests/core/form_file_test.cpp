// The property bag's rules and form files: every value kind round trip, damage refused with a
// reason and nothing changed, and a failed save leaving the previous file.
#include "formats/crc32.h"
#include "persist/form_file.h"
#include "persist/property_bag.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace host;

namespace {

// Each write is skipped when the value equals the default passed with it. Of these six writes,
// only Scaler (4 against a default of 0) and the empty byte array are stored, and Entries keeps
// them in the order they were written.
TEST(PropertyBag, ValueAtItsDefaultIsNotStoredAndAbsentKeyReadsDefault) {
    cPropertyBag bag;
    bag.WriteInt32("Opacity", 100, 100);
    bag.WriteInt32("Scaler", 4, 0);
    bag.WriteBoolean("Enabled", true, true);
    bag.WriteFloat("Intensity", 0.f, 0.f);
    bag.WritePicture("MIcon", {});
    bag.WriteBytes("Image", {}); // byte arrays have no default: stored even when empty
    ASSERT_EQ(bag.Entries().size(), 2u);
    EXPECT_EQ(bag.Entries()[0].name, "Scaler");
    EXPECT_EQ(bag.Entries()[1].name, "Image");
    EXPECT_EQ(bag.ReadInt32("Opacity", 100), 100);
    EXPECT_EQ(bag.ReadInt32("opacity", 77), 77);
    EXPECT_TRUE(bag.ReadPicture("MIcon").empty());

    // Writing a value back to its default removes the earlier entry.
    bag.WriteInt32("SCALER", 0, 0);
    // The write used "SCALER", yet it removed the entry stored as "Scaler", so the key match
    // ignores case.
    EXPECT_FALSE(bag.Contains("Scaler"));
}

TEST(PropertyBag, KeysIgnoreCaseAndReadsConvertBetweenNumbers) {
    cPropertyBag bag;
    bag.WriteInt16("MPointer", -3, 0);
    bag.WriteBoolean("MaskUsed", true, false);
    bag.WriteFloat("Intensity", -12.5f, 0);
    bag.WriteBytes("Image", {1, 2, 3});
    // These reads spell the keys in other cases and still find them. The Int16 written as -3 also
    // widens to Int32 with its sign kept.
    EXPECT_EQ(bag.ReadInt32("mpointer", 0), -3);
    EXPECT_EQ(bag.ReadInt16("MPOINTER", 0), -3);
    EXPECT_TRUE(bag.ReadBoolean("maskused", false));
    EXPECT_EQ(bag.ReadInt32("MaskUsed", 0), -1); // a variant's true
    EXPECT_FLOAT_EQ(bag.ReadFloat("intensity", 0), -12.5f);
    EXPECT_EQ(bag.ReadInt32("Intensity", 0), -12); // half to even
    EXPECT_EQ(bag.ReadBytes("IMAGE"), (std::vector<uint8_t>{1, 2, 3}));
    // Another family counts as absent.
    EXPECT_EQ(bag.ReadInt32("Image", 9), 9);
    EXPECT_EQ(bag.ReadBytes("MPointer", {7}), std::vector<uint8_t>{7});
    bag.WriteInt32("Big", 70000, 0);
    EXPECT_EQ(bag.ReadInt16("Big", 5), 5); // does not fit 16 bits
}

// Builds one control holding every bag kind, including a Picture and an empty byte array. A second
// control keeps default geometry and an empty bag, so both full and empty records go through the
// format.
sFormFile EveryKind() {
    sFormFile f;
    f.name = "frmMain";
    f.caption = "Quorvane - Velmora \xC3\xA9"; // UTF-8 survives
    f.width = 5670;
    f.height = 2040;
    sFormControl c;
    c.typeName = "aicAlphaImage";
    c.name = "aicAlphaImage1";
    c.left = 120;
    c.top = 90;
    c.width = c.height = 1920;
    c.bag.WriteBytes("Image", {0x89, 'P', 'N', 'G', 0, 255});
    c.bag.WriteInt32("Angle", -90, 0);
    c.bag.WriteInt16("MPointer", -1, 0);
    c.bag.WriteBoolean("Enabled", false, true);
    c.bag.WriteFloat("Intensity", 37.25f, 0);
    c.bag.WritePicture("MIcon", {0, 0, 1, 0, 1, 0});
    c.bag.WriteBytes("Empty", {});
    f.controls.push_back(c);
    sFormControl d;
    d.typeName = "aicAlphaImage";
    d.name = "aicAlphaImage2";
    f.controls.push_back(d);
    return f;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function. On failure
// the test still fails, and the caller gets whatever bytes were produced.
std::vector<uint8_t> Bytes(const sFormFile& f) {
    std::vector<uint8_t> out;
    EXPECT_EQ(SerializeFormFile(f, out), eFormFileResult::Ok);
    return out;
}

TEST(FormFile, EveryValueKindSurvivesARoundTrip) {
    const sFormFile f = EveryKind();
    const std::vector<uint8_t> bytes = Bytes(f);
    sFormFile back;
    ASSERT_EQ(ParseFormFile(bytes.data(), bytes.size(), back), eFormFileResult::Ok);
    EXPECT_EQ(back, f);
    // Kinds are checked apart from the values: a Picture read back as bytes, or an Int16 read back
    // as Int32, would carry the same data under another kind.
    EXPECT_EQ(back.controls[0].bag.Find("MIcon")->kind, eBagKind::Picture);
    EXPECT_EQ(back.controls[0].bag.Find("MPointer")->kind, eBagKind::Int16);
    // Writing what was read gives the same bytes: nothing is reordered or lost.
    EXPECT_EQ(Bytes(back), bytes);
}

// Every cut length from 0 up to one byte short must fail, and so must an XOR with 0x10 at every
// offset. Each parse starts from a copy of untouched and is compared afterwards, so a failed parse
// may write nothing into its target.
TEST(FormFile, EveryTruncationAndEveryByteFlipIsRefusedAndLeavesTheTargetAlone) {
    const std::vector<uint8_t> bytes = Bytes(EveryKind());
    sFormFile untouched;
    untouched.name = "keep";
    for (size_t n = 0; n < bytes.size(); ++n) {
        sFormFile f = untouched;
        EXPECT_NE(ParseFormFile(bytes.data(), n, f), eFormFileResult::Ok) << "cut at " << n;
        EXPECT_EQ(f, untouched);
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<uint8_t> bad = bytes;
        bad[i] ^= 0x10;
        sFormFile f = untouched;
        EXPECT_NE(ParseFormFile(bad.data(), bad.size(), f), eFormFileResult::Ok) << "flip at " << i;
        EXPECT_EQ(f, untouched);
    }
}

// Flags other than 0 belong to no version yet: such a file, with a checksum that matches it, is
// refused rather than read and then written back without them.
TEST(FormFile, FlagsOtherThanZeroAreRefusedEvenWithAMatchingChecksum) {
    const std::vector<uint8_t> bytes = Bytes(EveryKind());
    for (int bit = 0; bit < 16; ++bit) {
        std::vector<uint8_t> flagged = bytes;
        // Sets the byte that holds flag bit b to that bit alone. Bits 0 to 7 land at offset 10 and
        // bits 8 to 15 at offset 11; for example, bit 9 writes 0x02 at offset 11.
        flagged[10 + bit / 8] = uint8_t(1u << (bit % 8));
        // The checksum is recomputed over all but the last four bytes and stored there low byte
        // first. The refusal must therefore come from the flags, not from a checksum mismatch.
        const uint32_t crc = Crc32(flagged.data(), flagged.size() - 4);
        for (int i = 0; i < 4; ++i)
            flagged[flagged.size() - 4 + i] = uint8_t(crc >> (8 * i));
        sFormFile f;
        EXPECT_EQ(ParseFormFile(flagged.data(), flagged.size(), f), eFormFileResult::Damaged) << "flag bit " << bit;
    }
}

TEST(FormFile, RefusalsNameTheirReason) {
    std::vector<uint8_t> bytes = Bytes(EveryKind());
    sFormFile f;
    const std::string text = "not a form";
    EXPECT_EQ(ParseFormFile(reinterpret_cast<const uint8_t*>(text.data()), text.size(), f),
              eFormFileResult::NotAFormFile);
    std::vector<uint8_t> newer = bytes;
    newer[8] = 2;
    EXPECT_EQ(ParseFormFile(newer.data(), newer.size(), f), eFormFileResult::NewerVersion);
    // Dropping five bytes removes the stored checksum and one byte more. This must be reported as
    // Damaged, not as NotAFormFile or TooLarge.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 5);
    EXPECT_EQ(ParseFormFile(cut.data(), cut.size(), f), eFormFileResult::Damaged);
    std::vector<uint8_t> huge = bytes;
    huge[15] = 0x7F; // body length far beyond any form file
    EXPECT_EQ(ParseFormFile(huge.data(), huge.size(), f), eFormFileResult::TooLarge);

    sFormFile longName = EveryKind();
    longName.caption.assign(70000, 'x');
    std::vector<uint8_t> out;
    EXPECT_EQ(SerializeFormFile(longName, out), eFormFileResult::TooLong);
    EXPECT_STRNE(FormFileResultText(eFormFileResult::Damaged), FormFileResultText(eFormFileResult::Ok));
}

// Each test gets a fresh temporary path and removes both the form and its .saving companion
// afterwards. TearDown also lifts the write limit, so a limit set by one test never carries into
// the next.
class FormFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = TempPathForTest("velmora_form_", ".vlmform");
        std::remove(m_path.c_str());
    }
    void TearDown() override {
        LimitFormFileWritesForTest(SIZE_MAX);
        std::remove(m_path.c_str());
        std::remove((m_path + ".saving").c_str());
    }
    std::vector<uint8_t> FileBytes() const {
        std::ifstream in(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool TempLeft() const { return std::ifstream(m_path + ".saving").good(); }
    std::string m_path;
};

TEST_F(FormFileOnDisk, SavedFormLoadsBack) {
    const sFormFile f = EveryKind();
    ASSERT_EQ(SaveFormFile(m_path, f), eFormFileResult::Ok);
    sFormFile back;
    ASSERT_EQ(LoadFormFile(m_path, back), eFormFileResult::Ok);
    EXPECT_EQ(back, f);
    EXPECT_FALSE(TempLeft());
    EXPECT_EQ(LoadFormFile(m_path + ".missing", back), eFormFileResult::CannotOpen);
}

TEST_F(FormFileOnDisk, FailedSaveLeavesThePreviousFile) {
    sFormFile first = EveryKind();
    ASSERT_EQ(SaveFormFile(m_path, first), eFormFileResult::Ok);
    const std::vector<uint8_t> before = FileBytes();

    sFormFile second = first;
    second.caption = "changed";
    const size_t secondSize = Bytes(second).size();
    // The limits 0, 10 and one byte short fail the write at its start, early in the header and at
    // its last byte. Each must report CannotWrite, leave the earlier file byte for byte, and leave
    // no temporary behind.
    for (size_t limit : {size_t(0), size_t(10), secondSize - 1}) {
        LimitFormFileWritesForTest(limit); // the disk fills up part way
        EXPECT_EQ(SaveFormFile(m_path, second), eFormFileResult::CannotWrite) << limit;
        EXPECT_EQ(FileBytes(), before);
        EXPECT_FALSE(TempLeft());
    }
    // The limit is lifted first, so the next refusal can only come from the 70000-character name.
    // The earlier file must still be intact afterwards.
    LimitFormFileWritesForTest(SIZE_MAX);
    second.name.assign(70000, 'n'); // cannot be written at all
    EXPECT_EQ(SaveFormFile(m_path, second), eFormFileResult::TooLong);
    EXPECT_EQ(FileBytes(), before);
}

} // namespace
