// The Image Source page's decisions that need no window: the icon list's texts and order, the
// format text, the choice parsed back from an icon entry, the preview's place in its frame and the
// open dialog's filter list. Kept apart from the page so they are tested without a page.
#pragma once
#include "host/twips.h"
#include "image/c32bpp_dib.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ppg {

struct sIconEntry {
    std::string text; // "032x032 {32 bit, True Color Alpha}"
    int32_t key;      // width x height + bit depth: the list's order
};

// One icon image as the list shows it: sides with at least three digits, then the depth and the
// colour description of its colour code.
std::string IconEntryText(const c32bppDIB::sIconSize& size);
// The list in its order: ascending keys, an entry going after those with an equal key.
std::vector<sIconEntry> IconEntries(const std::vector<c32bppDIB::sIconSize>& sizes);
// Width, height and bit depth read back from an entry's text; outputs stay as they were where the
// text holds no number.
void ParseIconEntry(const std::string& text, int32_t& width, int32_t& height, int32_t& bitDepth) noexcept;

// "128 x 128 - PNG file"; an image type without a description ends the text with " - ".
std::string FormatText(int32_t width, int32_t height, int32_t imageType, bool alpha);

// The preview's place: a size (twips) centred in the frame, by whole twips toward the top-left.
host::sTwipRect CentreInFrame(const host::sTwipRect& frame, int32_t widthTwips, int32_t heightTwips) noexcept;

// The open dialog's filter: description and pattern pairs, each string ended by a 0 character and
// the list by one more. TIFF is offered only when GDI+ can read it.
std::string OpenFileFilter(bool gdiplusEnabled);

} // namespace ppg
