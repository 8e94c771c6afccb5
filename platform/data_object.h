// Dropped-file lists carried by a drag-and-drop data object, and the conversion of names stored
// in the system's ANSI code page. Real on Windows; the native build has no data objects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// `dataObject` is the address of the data object's IDataObject interface (the caller keeps its
// reference). Copies the file-list block (a DROPFILES header and its names) it offers as an
// HGLOBAL. False when there is no object, it offers no file list, or the data cannot be had.
bool DataObjectFileList(uintptr_t dataObject, std::vector<uint8_t>& block) noexcept;

// A name stored in the system's ANSI code page, as UTF-8. The native build reads it as Latin-1.
std::string AnsiToUtf8(const char* text, size_t length);

} // namespace plat
