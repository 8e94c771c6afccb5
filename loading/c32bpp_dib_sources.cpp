// The image buffer's sources beyond bytes and files: resources, picture objects, GDI handles and
// the clipboard, plus the helpers the control uses around loading (icon sizes of the source, and
// file names of a drop or a paste). The platform pieces report nothing in the native build.
#include "formats/bmp_parser.h"
#include "formats/drop_files.h"
#include "formats/ico_parser.h"
#include "formats/picture_helpers.h"
#include "image/c32bpp_dib.h"
#include "platform/clipboard.h"
#include "platform/data_object.h"

#include <new>
#include <stdexcept>

// A resource in a named section is read as raw bytes and loaded like a stream, with the icon size,
// range and bit depth passed on. A numbered section is loaded as a picture object of that type and
// converted by the picture route. A null module means the program's own module. A memory failure
// drops the buffer and returns false.
bool c32bppDIB::LoadPicture_Resource(const plat::sResName& ResIndex, const plat::sResName& ResSection,
                                     plat::hModule resourceModule, int32_t iconCx, int32_t iconCy, int32_t streamStart,
                                     int32_t streamLength, int32_t iconBitDepth) noexcept {
    try {
        const plat::hModule module = resourceModule ? resourceModule : plat::ProgramModule();
        if (!ResSection.isNumber) {
            std::vector<uint8_t> bytes;
            if (!plat::ReadResourceBytes(module, ResIndex, ResSection, bytes))
                return false;
            return LoadPicture_Stream(bytes, iconCx, iconCy, streamStart, streamLength, false, iconBitDepth);
        }
        const plat::cPicture pic = plat::ResourcePicture(module, ResIndex, int16_t(ResSection.number));
        if (pic.Empty())
            return false;
        return LoadPicture_StdPicture(pic);
    } catch (const std::bad_alloc&) {
        DestroyDIB();
        return false;
    } catch (const std::length_error&) {
        DestroyDIB();
        return false;
    }
}

// The buffer is cleared first. The picture's type then picks the parser: icons go to the icon
// parser by handle, bitmaps to the bitmap parser by handle, and every other type to the bitmap
// parser with the picture itself. True needs both the parser's success and a buffer handle.
bool c32bppDIB::LoadPicture_StdPicture(const plat::cPicture& Picture) noexcept {
    DestroyDIB();
    if (Picture.Empty())
        return false;
    m_refusedWidth = m_refusedHeight = 0;
    // The conversion's verdict counts, not only the buffer: one that failed may have filled it.
    bool converted = false;
    switch (Picture.Type()) {
    case plat::kPicNone:
        break;
    case plat::kPicIcon: {
        cICOparser ico;
        converted = ico.ConvertstdPicTo32bpp(Picture.Handle(), *this);
        break;
    }
    case plat::kPicBitmap: {
        cBMPparser bmp;
        converted = bmp.ConvertstdPicTo32bpp(nullptr, Picture.Handle(), *this, 0);
        break;
    }
    default: {
        cBMPparser bmp;
        converted = bmp.ConvertstdPicTo32bpp(&Picture, 0, *this, 0);
        break;
    }
    }
    if (!converted)
        DestroyDIB();
    return converted && m_dib.handle != 0;
}

// The GDI object type picks the route. Bitmaps go straight to the bitmap parser. Metafiles take
// the picture route. Anything else is tried as an icon only when its icon information can be read.
// The buffer is cleared before any of this, so a null or unusable handle returns false with no
// image.
bool c32bppDIB::LoadPicture_ByHandle(plat::hGdi Handle) noexcept {
    DestroyDIB();
    m_refusedWidth = m_refusedHeight = 0;
    if (!Handle)
        return false;
    switch (plat::GdiObjectType(Handle)) {
    case plat::kObjBitmap: {
        cBMPparser bmp;
        return bmp.ConvertstdPicTo32bpp(nullptr, Handle, *this, 0);
    }
    case plat::kObjMetafile:
    case plat::kObjEnhMetafile: {
        // Wrapped with their own picture types, so that they draw as metafiles; the picture owns
        // the handle from here and destroys it when it goes at the end of this call.
        const bool enhanced = plat::GdiObjectType(Handle) == plat::kObjEnhMetafile;
        const plat::cPicture pic = PictureFromHandle(Handle, enhanced ? plat::kPicEnhMetafile : plat::kPicMetafile);
        return !pic.Empty() && LoadPicture_StdPicture(pic);
    }
    default: {
        plat::cIconInfo info;
        if (!info.Read(Handle))
            return false;
        cICOparser ico;
        return ico.ConvertstdPicTo32bpp(Handle, *this);
    }
    }
}

// When the clipboard reports no picture, false is returned and the current buffer is left as it
// is.
bool c32bppDIB::LoadPicture_ClipBoard() noexcept {
    if (!plat::ClipboardHasPicture())
        return false;
    return LoadPicture_StdPicture(plat::ClipboardPicture());
}

// Bit depths 1, 2, 4 and 8 give 2, 4, 16 and 256. Depth 24 gives the pattern 0xFF000000 as a
// negative int32. Any other depth gives -1 above 24 and 0xFFFF00 below it; for example, 16 gives
// 0xFFFF00 and 32 gives -1.
int32_t c32bppDIB::IconColorCode(int32_t bitDepth) noexcept {
    switch (bitDepth) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 4:
        return 16;
    case 8:
        return 256;
    case 24:
        return int32_t(0xFF000000u);
    default:
        return bitDepth > 24 ? -1 : 0xFFFF00;
    }
}

// Only a loaded icon or cursor image reports sizes; for anything else the result is 0 and the
// array is untouched. Without kept source bytes, the buffer itself is the one entry, at 32 bits
// with code -1. Otherwise the icon reader parses the kept bytes again, and each image, numbered
// from 1, adds one entry. The array is replaced only once the whole list is built.
int32_t c32bppDIB::SourceIconSizes(std::vector<sIconSize>& sizeArray) const noexcept {
    if (!m_dib.handle)
        return 0;
    switch (m_imageType) {
    case ikIcon:
    case ikCursor:
    case ikIconAlpha:
    case ikIconPNG:
    case ikCursorAlpha:
        break;
    default:
        return 0;
    }
    try {
        if (m_originalBytes.empty()) {
            sizeArray.assign(1, sIconSize{m_width, m_height, 32, -1});
            return 1;
        }
        cICOparser ico;
        int32_t length = 0;
        if (m_originalBytes.size() > 0x7FFFFFFF || !ico.LoadStream(m_originalBytes, 32, 32, nullptr, 0, length, 32, 0))
            return 0;
        std::vector<sIconSize> sizes;
        for (int32_t i = 1; i <= ico.IconCount(); ++i)
            sizes.push_back(sIconSize{ico.Width(i), ico.Height(i), ico.bitDepth(i), IconColorCode(ico.bitDepth(i))});
        sizeArray.swap(sizes);
        return int32_t(sizeArray.size());
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
}

// Files arrives holding the host's list, and is replaced only by a parsed list of UTF-16 names.
// True means a file block was found, even when the host's list is kept.
bool c32bppDIB::GetDroppedFileNames(uintptr_t dataObject, std::vector<std::string>& Files) noexcept {
    try {
        std::vector<uint8_t> block;
        if (!dataObject || !plat::DataObjectFileList(dataObject, block))
            return false;
        // The host's own list went through the ANSI code page; only UTF-16 names can improve on it.
        std::vector<std::string> names;
        bool wide = false;
        if (ParseDropFiles(block, names, wide) && wide)
            Files.swap(names);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Unlike a drop, the clipboard's list replaces ListOfFiles whatever its encoding. When there is no
// list or it does not parse, the result is 0 and the list is untouched.
int32_t c32bppDIB::GetPastedFileNames(std::vector<std::string>& ListOfFiles) noexcept {
    try {
        std::vector<uint8_t> block;
        std::vector<std::string> names;
        bool wide = false;
        if (!plat::ClipboardFileList(block) || !ParseDropFiles(block, names, wide))
            return 0;
        ListOfFiles.swap(names);
        return int32_t(ListOfFiles.size());
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
}
