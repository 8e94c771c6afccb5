// The clipboard, drag-and-drop data objects and module resources as image and file-name sources,
// forwarded to Windows. Whatever the clipboard or a data object owns is copied before it is let go.
#include "platform/clipboard.h"
#include "platform/data_object.h"
#include "platform/resources.h"

#include "platform/win32/scoped_com.h"
#include "platform/win32/scoped_dc.h"
#include "platform/win32/scoped_global.h"

#include <ole2.h>
#include <olectl.h>
#include <shellapi.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace plat {

namespace {

using win32::cClipboard;
using win32::cGlobalLock;

bool pvCopyBlock(HGLOBAL h, std::vector<uint8_t>& out) noexcept {
    cGlobalLock lock(h);
    if (!lock.Data())
        return false;
    try {
        out.assign(lock.Data(), lock.Data() + lock.Size());
    } catch (...) {
        return false;
    }
    return true;
}

// A bitmap of our own from a packed device-independent bitmap (header, colour table or masks,
// rows). Uncompressed rows become a DIB section of the same depth, so 32-bit rows keep their
// fourth byte; compressed ones go through the system's conversion to a device bitmap.
HBITMAP pvBitmapFromPackedDib(const uint8_t* p, size_t size) noexcept {
    // The fixed header is copied out first, so a buffer shorter than it is refused before anything
    // is read.
    if (size < sizeof(BITMAPINFOHEADER))
        return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    // The header may be larger than the base one but must lie inside the buffer; width must be
    // positive and height nonzero, a negative height meaning top-down rows, and the lowest LONG is
    // refused since its magnitude has no positive 32-bit form.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == LONG(0x80000000))
        return nullptr;
    uint64_t table = 0;
    // Bytes between header and rows: at 8 bits or fewer, four per palette entry, biClrUsed entries
    // when set and smaller than the full palette, else all of them; 8-bit with biClrUsed 0 gives
    // 1024, with 16 gives 64. A bare 40-byte header with BI_BITFIELDS is followed by three 4-byte
    // masks; deeper images carry an optional table of biClrUsed entries, ignored past 256.
    if (h.biBitCount <= 8)
        table = 4ull * (h.biClrUsed && h.biClrUsed < (1u << h.biBitCount) ? h.biClrUsed : (1u << h.biBitCount));
    else if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER))
        table = 12;
    else if (h.biClrUsed <= 256)
        table = 4ull * h.biClrUsed;
    // Summed in 64 bits, so a huge biSize plus table cannot wrap before it is checked against
    // size.
    const uint64_t rowsAt = uint64_t(h.biSize) + table;
    if (rowsAt > size)
        return nullptr;
    const uint8_t* rows = p + rowsAt;
    const uint64_t avail = size - rowsAt;
    const BITMAPINFO* bi = reinterpret_cast<const BITMAPINFO*>(p);
    // Row count as a magnitude, taken through int64 so negating a top-down height cannot overflow.
    const uint64_t height = uint64_t(h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight));
    const win32::cScreenDC screen;
    HBITMAP bmp = nullptr;
    if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) {
        // Each row is padded to a multiple of 32 bits: 3 pixels at 24 bits are 72 bits, rounded up
        // to 96, so 12 bytes per row.
        const uint64_t stride = ((uint64_t(h.biWidth) * h.biBitCount + 31) & ~uint64_t(31)) / 8;
        // The copy below reads stride times height bytes, so all of them must be in the buffer,
        // and the total is kept within a signed 32-bit size.
        if (stride * height <= avail && stride * height <= 0x7FFFFFFF) {
            void* bits = nullptr;
            // The section is made from the buffer's own header and colour table at the same depth,
            // so the rows can be copied in unchanged.
            bmp = ::CreateDIBSection(screen.Get(), bi, DIB_RGB_COLORS, &bits, nullptr, 0);
            // GdiFlush completes any pending GDI work before the section's memory is written
            // directly.
            if (bmp && bits) {
                ::GdiFlush();
                std::memcpy(bits, rows, size_t(stride * height));
            }
        }
    } else if (h.biSizeImage && h.biSizeImage <= avail) {
        // Compressed rows have no size that can be worked out here, so biSizeImage must be given
        // and fit in what is left; the system decodes them into a bitmap compatible with the
        // screen.
        bmp = ::CreateDIBitmap(screen.Get(), &h, CBM_INIT, rows, bi, DIB_RGB_COLORS);
    }
    return bmp;
}

// A plain metafile from a clipboard METAFILEPICT: its extent is in HIMETRIC only for the scalable
// mapping modes; otherwise the picture object is left to find one itself.
cPicture pvMetafilePicture(HGLOBAL h) noexcept {
    cGlobalLock lock(h);
    if (!lock.Data() || lock.Size() < sizeof(METAFILEPICT))
        return cPicture();
    METAFILEPICT mfp;
    std::memcpy(&mfp, lock.Data(), sizeof mfp);
    // The clipboard keeps its own metafile, so a copy is made for the picture to own.
    HMETAFILE copy = ::CopyMetaFile(mfp.hMF, nullptr);
    if (!copy)
        return cPicture();
    // Only these two mapping modes carry an extent usable as the picture's size; a zero or
    // negative extent there means none was given.
    const bool scalable = (mfp.mm == MM_ANISOTROPIC || mfp.mm == MM_ISOTROPIC) && mfp.xExt > 0 && mfp.yExt > 0;
    if (!scalable) {
        cPicture pic = PictureOwningHandle(reinterpret_cast<hGdi>(copy), kPicMetafile);
        if (pic.Empty())
            ::DeleteMetaFile(copy);
        return pic;
    }
    PICTDESC pd = {};
    pd.cbSizeofstruct = sizeof(PICTDESC);
    pd.picType = PICTYPE_METAFILE;
    pd.wmf.hmeta = copy;
    pd.wmf.xExt = mfp.xExt;
    pd.wmf.yExt = mfp.yExt;
    void* pic = nullptr;
    // With fOwn TRUE the OLE picture deletes the metafile when it is released, so the copy is
    // deleted here only on failure.
    if (FAILED(::OleCreatePictureIndirect(&pd, IID_IPicture, TRUE, &pic)) || !pic) {
        ::DeleteMetaFile(copy);
        return cPicture();
    }
    // The IPicture interface pointer is stored in the picture as an integer.
    return cPicture(reinterpret_cast<uintptr_t>(pic));
}

// A picture that owns `handle`; the handle is destroyed with `destroy` when no picture came of it.
template <typename H, typename F> cPicture pvOwn(H handle, int32_t type, F destroy) noexcept {
    // A null handle yields an empty picture without calling destroy.
    if (!handle)
        return cPicture();
    cPicture pic = PictureOwningHandle(reinterpret_cast<hGdi>(handle), type);
    if (pic.Empty())
        destroy(handle);
    return pic;
}

// UTF-8 to UTF-16 in two passes, first measuring and then converting; empty input or a failed
// conversion gives an empty string.
std::wstring pvWiden(const std::string& utf8) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), &w[0], n);
    return w;
}

// The name a resource call wants: a small number passed as a pointer value, or a wide string.
class cResName {
public:
    // The number is cut to 16 bits, the most a resource identifier can carry; the text is
    // converted in either case.
    explicit cResName(const sResName& n) : m_number(n.isNumber), m_id(WORD(n.number)), m_text(pvWiden(n.name)) {}
    // The pointer returned lives only as long as this object, since it may point into m_text.
    LPCWSTR Get() const { return m_number ? MAKEINTRESOURCEW(m_id) : m_text.c_str(); }

private:
    bool m_number;
    WORD m_id;
    std::wstring m_text;
};

// 0 stands for the program's own executable module.
HMODULE pvModule(hModule module) { return module ? reinterpret_cast<HMODULE>(module) : ::GetModuleHandleW(nullptr); }

} // namespace

// Asks without opening the clipboard; true when any of the four formats ClipboardPicture reads is
// present.
bool ClipboardHasPicture() noexcept {
    return ::IsClipboardFormatAvailable(CF_BITMAP) || ::IsClipboardFormatAvailable(CF_DIB) ||
           ::IsClipboardFormatAvailable(CF_ENHMETAFILE) || ::IsClipboardFormatAvailable(CF_METAFILEPICT);
}

// Formats are tried from the most exact to the least, and the first that yields a picture is
// returned; every handle the clipboard owns is copied before use.
cPicture ClipboardPicture() noexcept {
    cClipboard clip;
    if (!clip.IsOpen())
        return cPicture();
    // The rows themselves first: they keep a 32-bit image's fourth byte, which a device bitmap
    // made for the screen may not.
    if (::IsClipboardFormatAvailable(CF_DIB)) {
        cGlobalLock lock(::GetClipboardData(CF_DIB));
        if (lock.Data()) {
            // The rows are rebuilt into a bitmap of our own while the block is locked, so nothing
            // refers to clipboard memory afterwards.
            cPicture pic = pvOwn(pvBitmapFromPackedDib(lock.Data(), lock.Size()), kPicBitmap,
                                 [](HBITMAP b) { ::DeleteObject(b); });
            if (!pic.Empty())
                return pic;
        }
    }
    if (::IsClipboardFormatAvailable(CF_BITMAP)) {
        HANDLE h = ::GetClipboardData(CF_BITMAP);
        // CopyImage with zero sizes keeps the original size and gives a bitmap the picture can
        // own, leaving the clipboard's bitmap untouched.
        HBITMAP copy = h ? static_cast<HBITMAP>(::CopyImage(h, IMAGE_BITMAP, 0, 0, 0)) : nullptr;
        cPicture pic = pvOwn(copy, kPicBitmap, [](HBITMAP b) { ::DeleteObject(b); });
        if (!pic.Empty())
            return pic;
    }
    if (::IsClipboardFormatAvailable(CF_ENHMETAFILE)) {
        HANDLE h = ::GetClipboardData(CF_ENHMETAFILE);
        // A null file name makes the copy in memory.
        HENHMETAFILE copy = h ? ::CopyEnhMetaFileW(static_cast<HENHMETAFILE>(h), nullptr) : nullptr;
        cPicture pic = pvOwn(copy, kPicEnhMetafile, [](HENHMETAFILE m) { ::DeleteEnhMetaFile(m); });
        if (!pic.Empty())
            return pic;
    }
    // Metafile pictures come last; pvMetafilePicture copies the metafile and decides how the
    // picture is sized.
    if (::IsClipboardFormatAvailable(CF_METAFILEPICT))
        return pvMetafilePicture(::GetClipboardData(CF_METAFILEPICT));
    return cPicture();
}

// Copies the whole CF_HDROP block; false when the clipboard cannot be opened, holds no file list,
// or the copy fails.
bool ClipboardFileList(std::vector<uint8_t>& block) noexcept {
    cClipboard clip;
    if (!clip.IsOpen())
        return false;
    HANDLE h = ::GetClipboardData(CF_HDROP);
    return h && pvCopyBlock(static_cast<HGLOBAL>(h), block);
}

bool DataObjectFileList(uintptr_t dataObject, std::vector<uint8_t>& block) noexcept {
    if (!dataObject)
        return false;
    IDataObject* obj = reinterpret_cast<IDataObject*>(dataObject);
    // The file list is asked for as global memory holding the whole content.
    FORMATETC fe = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    win32::cStgMedium medium;
    if (FAILED(obj->GetData(&fe, medium.Out())))
        return false;
    // A medium in any other storage form is refused, and the data is copied before the medium goes
    // out of scope.
    return medium.Get().tymed == TYMED_HGLOBAL && medium.Get().hGlobal && pvCopyBlock(medium.Get().hGlobal, block);
}

// Converts through UTF-16 using the system ANSI code page; null, empty or input too long for an
// int length gives an empty string, as does a failed conversion.
std::string AnsiToUtf8(const char* text, size_t length) {
    if (!text || length == 0 || length > 0x7FFFFFFF)
        return std::string();
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text, int(length), nullptr, 0);
    if (n <= 0)
        return std::string();
    std::wstring w(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, int(length), &w[0], n);
    const int m = ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), n, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(m > 0 ? m : 0), '\0');
    if (m > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), n, &out[0], m, nullptr, nullptr);
    return out;
}

hModule ProgramModule() noexcept { return reinterpret_cast<hModule>(::GetModuleHandleW(nullptr)); }

// Copies a resource's raw bytes into out; any exception from building the names or growing out
// becomes false.
bool ReadResourceBytes(hModule module, const sResName& id, const sResName& type, std::vector<uint8_t>& out) noexcept {
    try {
        const cResName rid(id), rtype(type);
        HMODULE mod = pvModule(module);
        HRSRC res = ::FindResourceW(mod, rid.Get(), rtype.Get());
        if (!res)
            return false;
        // A located resource of zero size leaves out empty and returns true.
        const DWORD size = ::SizeofResource(mod, res);
        HGLOBAL loaded = ::LoadResource(mod, res); // module memory: nothing to free
        const uint8_t* p = loaded ? static_cast<const uint8_t*>(::LockResource(loaded)) : nullptr;
        if (!p)
            return false;
        out.assign(p, p + size);
        return true;
    } catch (...) {
        return false;
    }
}

// kind 0 loads a bitmap as a DIB section, 1 an icon and 2 a cursor, both at the system's default
// size and both kept as icons destroyed with DestroyIcon; any other kind gives an empty picture.
cPicture ResourcePicture(hModule module, const sResName& id, int32_t kind) noexcept {
    try {
        const cResName rid(id);
        HMODULE mod = pvModule(module);
        switch (kind) {
        case 0:
            return pvOwn(static_cast<HBITMAP>(::LoadImageW(mod, rid.Get(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)),
                         kPicBitmap, [](HBITMAP b) { ::DeleteObject(b); });
        case 1:
            return pvOwn(static_cast<HICON>(::LoadImageW(mod, rid.Get(), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)), kPicIcon,
                         [](HICON i) { ::DestroyIcon(i); });
        case 2:
            return pvOwn(static_cast<HICON>(::LoadImageW(mod, rid.Get(), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE)), kPicIcon,
                         [](HICON i) { ::DestroyIcon(i); });
        default:
            return cPicture();
        }
    } catch (...) {
        return cPicture();
    }
}

} // namespace plat
