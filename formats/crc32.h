// CRC-32 with the polynomial of zip and PNG, from a table of our own: the checksum of form files and
// of the scan that keeps damaged PNG data from GDI+, both of which must work where no zlib is found.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t Crc32(const uint8_t* data, size_t size) noexcept;
