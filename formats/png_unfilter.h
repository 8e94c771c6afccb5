// Reversal of the PNG row filters (filter method 0), in place on one row. Kept apart from the
// scanline code because these loops are the decoder's hot path and have vector versions.
#pragma once
#include <cstddef>
#include <cstdint>

// `row` holds `len` filtered bytes (without the filter-type byte); `prior` is the same pass's row
// above, already unfiltered, or null for the first row of a pass (read as all zero). `stride` is
// the filter stride: bytes per complete pixel, at least 1.
void pvUnfilterSub(uint8_t* row, size_t len, uint32_t stride) noexcept;
void pvUnfilterUp(uint8_t* row, const uint8_t* prior, size_t len) noexcept;
void pvUnfilterAverage(uint8_t* row, const uint8_t* prior, size_t len, uint32_t stride) noexcept;
void pvUnfilterPaeth(uint8_t* row, const uint8_t* prior, size_t len, uint32_t stride) noexcept;
uint8_t pvPaethPredictor(uint8_t left, uint8_t above, uint8_t upperLeft) noexcept;

// Dispatches on the filter-type byte; false for a type above 4, whose row stays as it is.
bool pvUnfilterRow(uint8_t filterType, uint8_t* row, const uint8_t* prior, size_t len, uint32_t stride) noexcept;
