// GDI+'s flat interface, resolved from gdiplus.dll on first use (no import library, so the program
// starts on systems without it), with the memory streams its loading and saving go through.
#include "platform/gdiplus.h"

#include "platform/win32/scoped_com.h"
#include "platform/win32/scoped_global.h"
#include "platform/win32/scoped_handles.h"

#include <objidl.h>
#include <windows.h>

#include <cstring>
#include <map>

namespace plat {
namespace {

// GDI+'s own records, declared here: the program does not use the GDI+ headers.
struct sStartupInput {
    // The layout matches GDI+'s startup input. Version 1 is the only version GdiplusStartup
    // passes.
    UINT32 version;
    void* debugEventCallback;
    BOOL suppressBackgroundThread;
    BOOL suppressExternalCodecs;
};
// The bounds GDI+ reports, in the unit it returns alongside them.
struct sRectF {
    float x, y, width, height;
};
// 76 bytes on 32-bit Windows; the pointers widen on 64-bit.
struct sImageCodecInfo {
    CLSID clsid;
    GUID formatId;
    const WCHAR* codecName;
    const WCHAR* dllName;
    const WCHAR* formatDescription;
    const WCHAR* filenameExtension;
    const WCHAR* mimeType;
    DWORD flags, version, sigCount, sigSize;
    const BYTE* sigPattern;
    const BYTE* sigMask;
};

// Bitmaps built over caller memory use this 32-bit format, which has premultiplied alpha as its
// name states.
constexpr int32_t kPixelFormat32bppPARGB = 0x000E200B;
// Coordinates given to DrawImageRectRectI are in pixels.
constexpr int32_t kUnitPixel = 2;
// Color matrices set through this file apply to bitmaps only.
constexpr int32_t kColorAdjustTypeBitmap = 1;

// One table of entry points, filled once; a missing function stays null and its calls fail.
struct sApi {
    // The module is never freed, so the resolved addresses stay valid for the life of the process.
    HMODULE module = nullptr;
    int(WINAPI* Startup)(ULONG_PTR*, const sStartupInput*, void*) = nullptr;
    void(WINAPI* Shutdown)(ULONG_PTR) = nullptr;
    int(WINAPI* CreateBitmapFromScan0)(INT, INT, INT, INT, BYTE*, void**) = nullptr;
    int(WINAPI* ImageRotateFlip)(void*, INT) = nullptr;
    int(WINAPI* DisposeImage)(void*) = nullptr;
    int(WINAPI* LoadImageFromFile)(const WCHAR*, void**) = nullptr;
    int(WINAPI* LoadImageFromStream)(IStream*, void**) = nullptr;
    int(WINAPI* GetImageBounds)(void*, sRectF*, INT*) = nullptr;
    int(WINAPI* GetImageEncodersSize)(UINT*, UINT*) = nullptr;
    int(WINAPI* GetImageEncoders)(UINT, UINT, sImageCodecInfo*) = nullptr;
    int(WINAPI* SaveImageToFile)(void*, const WCHAR*, const CLSID*, const void*) = nullptr;
    int(WINAPI* SaveImageToStream)(void*, IStream*, const CLSID*, const void*) = nullptr;
    int(WINAPI* CreateFromHDC)(HDC, void**) = nullptr;
    int(WINAPI* DeleteGraphics)(void*) = nullptr;
    int(WINAPI* SetInterpolationMode)(void*, INT) = nullptr;
    int(WINAPI* RotateWorldTransform)(void*, float, INT) = nullptr;
    int(WINAPI* TranslateWorldTransform)(void*, float, float, INT) = nullptr;
    int(WINAPI* DrawImageRectRectI)(void*, void*, INT, INT, INT, INT, INT, INT, INT, INT, INT, const void*, void*,
                                    void*) = nullptr;
    int(WINAPI* CreateImageAttributes)(void**) = nullptr;
    int(WINAPI* DisposeImageAttributes)(void*) = nullptr;
    int(WINAPI* SetImageAttributesColorMatrix)(void*, INT, BOOL, const float*, const float*, INT) = nullptr;
};

// GetProcAddress returns a generic function pointer; the cast through void* turns it into the
// exact type. A name the DLL lacks gives null.
template <typename F> void pvResolve(HMODULE m, F& fn, const char* name) {
    fn = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, name)));
}

const sApi& Api() {
    // A function-local static is initialised once, even with concurrent first callers. If
    // gdiplus.dll cannot load, every pointer stays null and each wrapper returns kGdipUnavailable.
    static const sApi api = [] {
        sApi a;
        a.module = ::LoadLibraryA("gdiplus.dll");
        if (!a.module)
            return a;
        pvResolve(a.module, a.Startup, "GdiplusStartup");
        pvResolve(a.module, a.Shutdown, "GdiplusShutdown");
        pvResolve(a.module, a.CreateBitmapFromScan0, "GdipCreateBitmapFromScan0");
        pvResolve(a.module, a.ImageRotateFlip, "GdipImageRotateFlip");
        pvResolve(a.module, a.DisposeImage, "GdipDisposeImage");
        pvResolve(a.module, a.LoadImageFromFile, "GdipLoadImageFromFile");
        pvResolve(a.module, a.LoadImageFromStream, "GdipLoadImageFromStream");
        pvResolve(a.module, a.GetImageBounds, "GdipGetImageBounds");
        pvResolve(a.module, a.GetImageEncodersSize, "GdipGetImageEncodersSize");
        pvResolve(a.module, a.GetImageEncoders, "GdipGetImageEncoders");
        pvResolve(a.module, a.SaveImageToFile, "GdipSaveImageToFile");
        pvResolve(a.module, a.SaveImageToStream, "GdipSaveImageToStream");
        pvResolve(a.module, a.CreateFromHDC, "GdipCreateFromHDC");
        pvResolve(a.module, a.DeleteGraphics, "GdipDeleteGraphics");
        pvResolve(a.module, a.SetInterpolationMode, "GdipSetInterpolationMode");
        pvResolve(a.module, a.RotateWorldTransform, "GdipRotateWorldTransform");
        pvResolve(a.module, a.TranslateWorldTransform, "GdipTranslateWorldTransform");
        pvResolve(a.module, a.DrawImageRectRectI, "GdipDrawImageRectRectI");
        pvResolve(a.module, a.CreateImageAttributes, "GdipCreateImageAttributes");
        pvResolve(a.module, a.DisposeImageAttributes, "GdipDisposeImageAttributes");
        pvResolve(a.module, a.SetImageAttributesColorMatrix, "GdipSetImageAttributesColorMatrix");
        return a;
    }();
    return api;
}

// Totals of startups, shutdowns and image loads, which GdiplusCallCounts hands out by copy.
sGdiplusCounts g_counts;

// Tokens are 32-bit values to the rest of the program. A 32-bit GDI+ token is used as it is; on
// 64-bit systems the seam hands out numbers of its own and keeps the real tokens.
std::map<uint32_t, ULONG_PTR>& Tokens() {
    // Entries are added only on 64-bit builds. Each entry lives from its startup until the
    // matching shutdown.
    static std::map<uint32_t, ULONG_PTR> tokens;
    return tokens;
}

uint32_t pvTokenOut(ULONG_PTR real) {
    // On a 32-bit build this test is constant, and the real token passes through unchanged.
    if (sizeof(ULONG_PTR) == 4)
        return uint32_t(real);
    // Numbers start at 1 and skip 0 (no token), 0xFFFFFFFF, and any number still in use, so
    // wrapping never reissues a live token. For example, with 1 and 2 live and next at 0xFFFFFFFE,
    // the loop passes over 0xFFFFFFFF, 0, 1 and 2 and yields 3.
    static uint32_t next = 0;
    do {
        ++next;
    } while (next == 0 || next == 0xFFFFFFFFu || Tokens().count(next));
    // The map insert can throw; GdiplusStartup catches that.
    Tokens()[next] = real;
    return next;
}

// With forget set, the entry is erased, so on 64-bit a token resolves only until it is shut down.
// An unknown token returns false.
bool pvTokenIn(uint32_t token, ULONG_PTR& real, bool forget) {
    if (sizeof(ULONG_PTR) == 4) {
        real = token;
        return true;
    }
    auto it = Tokens().find(token);
    if (it == Tokens().end())
        return false;
    real = it->second;
    if (forget)
        Tokens().erase(it);
    return true;
}

// Turns an integer handle back into the pointer GDI+ gave out.
template <typename T> T* P(uintptr_t h) { return reinterpret_cast<T*>(h); }

std::wstring pvWide(const std::string& utf8) {
    // The first call measures and the second converts. Empty or unconvertible input gives n of 0
    // and an empty string.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), &w[0], n);
    return w;
}

std::string pvNarrow(const WCHAR* w) {
    if (!w)
        return std::string();
    // With length -1, the count includes the terminator: "ab" gives n of 3 and a 2-character
    // string. The terminator the second call writes lands on the string's own closing null.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 1 ? n - 1 : 0), '\0');
    if (n > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
    return s;
}

using cStream = win32::cComPtr<IStream>;

// A stream over a copy of bytes[start ..], freeing its memory when released; with no bytes, an
// empty growable stream.
IStream* pvArrayToStream(const std::vector<uint8_t>& bytes, size_t start) {
    // mem stays empty when start is at or past the end. CreateStreamOnHGlobal, given a null block,
    // allocates its own, and that is the growable stream saving uses.
    win32::cGlobalMem mem;
    if (start < bytes.size()) {
        const size_t n = bytes.size() - start;
        // If GlobalAlloc fails, the lock has no data and the function returns null.
        mem.Reset(::GlobalAlloc(GMEM_MOVEABLE, n));
        const win32::cGlobalLock lock(mem.Get());
        if (!lock.Data())
            return nullptr;
        std::memcpy(lock.Data(), bytes.data() + start, n);
    }
    IStream* stream = nullptr;
    // TRUE lets the stream free the block on its final release. If creation fails, mem still owns
    // the block and frees it on return.
    if (FAILED(::CreateStreamOnHGlobal(mem.Get(), TRUE, &stream)))
        return nullptr;
    // The block is released only once the stream exists, so exactly one owner frees it on every
    // path.
    mem.Release(); // the stream frees the block when it goes
    return stream;
}

// The stream's whole memory block. GlobalSize may round up; the stream's own size is what was written.
bool pvStreamToArray(IStream* stream, std::vector<uint8_t>& out) {
    HGLOBAL mem = nullptr;
    if (FAILED(::GetHGlobalFromStream(stream, &mem)) || !mem)
        return false;
    STATSTG stat = {};
    SIZE_T size = ::GlobalSize(mem);
    // For example, 1000 bytes written into a block that GlobalSize reports as 1008 yield 1000. If
    // Stat fails or claims more than the block holds, the whole block is taken.
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart <= size)
        size = SIZE_T(stat.cbSize.QuadPart);
    // An empty stream counts as failure, so a save that wrote nothing fails.
    if (size < 1)
        return false;
    const win32::cGlobalLock lock(mem);
    if (!lock.Data())
        return false;
    // assign can throw on allocation; catching it here keeps the exception out of the noexcept
    // callers.
    try {
        out.assign(lock.Data(), lock.Data() + size);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

// This is true when gdiplus.dll loaded and exports GdiplusStartup. Other entry points may still be
// missing and fail on their own.
bool GdiplusPresent() noexcept { return Api().Startup != nullptr; }

int GdiplusStartup(uint32_t& token) noexcept {
    token = 0;
    const sApi& api = Api();
    if (!api.Startup)
        return kGdipUnavailable;
    // Version 1, no debug callback, and GDI+'s background thread and external codecs left enabled.
    const sStartupInput input = {1, nullptr, FALSE, FALSE};
    ULONG_PTR real = 0;
    // The count is taken before the call, so a failed startup is still counted.
    ++g_counts.startups;
    const int status = api.Startup(&real, &input, nullptr);
    // A success that returns no token is reported as unavailable, because 0 means "no token" to
    // the rest of the program.
    if (status != kGdipOk || !real)
        return status != kGdipOk ? status : kGdipUnavailable;
    // If recording the token throws, GDI+ is shut down again at once so no instance is left
    // without a token, and the shutdown count keeps pace.
    try {
        token = pvTokenOut(real);
    } catch (...) {
        api.Shutdown(real);
        ++g_counts.shutdowns;
        return kGdipUnavailable;
    }
    return kGdipOk;
}

void GdiplusShutdown(uint32_t token) noexcept {
    ULONG_PTR real = 0;
    // A token of 0, an unknown token or a missing entry point does nothing. On 64-bit the token is
    // forgotten here, so a second shutdown with it is ignored.
    if (!token || !Api().Shutdown || !pvTokenIn(token, real, true))
        return;
    ++g_counts.shutdowns;
    Api().Shutdown(real);
}

sGdiplusCounts GdiplusCallCounts() noexcept { return g_counts; }

int GdipCreateBitmapFromScan0(int32_t width, int32_t height, int32_t stride, uint8_t* scan0,
                              hGdipImage& bitmap) noexcept {
    bitmap = 0;
    if (!Api().CreateBitmapFromScan0)
        return kGdipUnavailable;
    void* b = nullptr;
    // stride is in bytes per row, and the bitmap draws its pixels from the caller's scan0 memory.
    // On failure bitmap stays 0.
    const int status = Api().CreateBitmapFromScan0(width, height, stride, kPixelFormat32bppPARGB, scan0, &b);
    bitmap = status == kGdipOk ? reinterpret_cast<hGdipImage>(b) : 0;
    return status;
}

int GdipImageRotateFlip(hGdipImage image, int32_t rotateFlipType) noexcept {
    return Api().ImageRotateFlip ? Api().ImageRotateFlip(P<void>(image), rotateFlipType) : kGdipUnavailable;
}

int GdipDisposeImage(hGdipImage image) noexcept {
    return Api().DisposeImage ? Api().DisposeImage(P<void>(image)) : kGdipUnavailable;
}

int GdipLoadImageFromFile(const std::string& fileName, hGdipImage& image) noexcept {
    image = 0;
    if (!Api().LoadImageFromFile)
        return kGdipUnavailable;
    // The load is counted whether or not it succeeds.
    ++g_counts.imageLoads;
    // pvWide can throw on allocation; the try keeps that from escaping the noexcept function.
    try {
        void* img = nullptr;
        const int status = Api().LoadImageFromFile(pvWide(fileName).c_str(), &img);
        image = status == kGdipOk ? reinterpret_cast<hGdipImage>(img) : 0;
        return status;
    } catch (...) {
        return kGdipUnavailable;
    }
}

int GdipLoadImageFromBytes(const std::vector<uint8_t>& bytes, size_t start, hGdipImage& image) noexcept {
    image = 0;
    if (!Api().LoadImageFromStream)
        return kGdipUnavailable;
    // The stream holds its own copy of bytes from start onward, and cStream releases it on every
    // return.
    cStream stream(pvArrayToStream(bytes, start));
    if (!stream.Get())
        return kGdipUnavailable;
    // Here a load is counted only once a stream exists.
    ++g_counts.imageLoads;
    void* img = nullptr;
    const int status = Api().LoadImageFromStream(stream.Get(), &img);
    image = status == kGdipOk ? reinterpret_cast<hGdipImage>(img) : 0;
    return status;
}

int GdipGetImageBounds(hGdipImage image, float& x, float& y, float& width, float& height) noexcept {
    if (!Api().GetImageBounds)
        return kGdipUnavailable;
    sRectF r = {};
    INT unit = 0;
    // The unit GDI+ reports is dropped. On failure the outputs are zero, because r starts zeroed.
    const int status = Api().GetImageBounds(P<void>(image), &r, &unit);
    x = r.x;
    y = r.y;
    width = r.width;
    height = r.height;
    return status;
}

int GdipGetImageEncoders(std::vector<sGdipEncoder>& encoders) noexcept {
    encoders.clear();
    if (!Api().GetImageEncodersSize || !Api().GetImageEncoders)
        return kGdipUnavailable;
    try {
        UINT count = 0, size = 0;
        // GDI+ reports the record count and the total bytes of records plus strings. A size of 0
        // returns with no encoders.
        int status = Api().GetImageEncodersSize(&count, &size);
        if (status != kGdipOk || size == 0)
            return status;
        // The records come first, the strings they point to after them in the same block.
        std::vector<uint8_t> block(size_t(size) + sizeof(sImageCodecInfo));
        auto* records = reinterpret_cast<sImageCodecInfo*>(block.data());
        status = Api().GetImageEncoders(count, size, records);
        if (status != kGdipOk)
            return status;
        // A record is read only while it lies wholly inside the size GDI+ reported, whatever count
        // says.
        for (UINT i = 0; i < count && (i + 1) * sizeof(sImageCodecInfo) <= size; ++i) {
            sGdipEncoder e;
            // The seam keeps only each encoder's 16-byte CLSID, as raw bytes, and its MIME type
            // converted to UTF-8.
            std::memcpy(e.clsid, &records[i].clsid, 16);
            e.mimeType = pvNarrow(records[i].mimeType);
            encoders.push_back(e);
        }
        return kGdipOk;
    } catch (...) {
        // A throw from string or vector growth discards the encoders already collected.
        encoders.clear();
        return kGdipUnavailable;
    }
}

int GdipSaveImageToFile(hGdipImage image, const std::string& fileName, const uint8_t clsid[16]) noexcept {
    if (!Api().SaveImageToFile)
        return kGdipUnavailable;
    try {
        CLSID id;
        // The 16 raw bytes become a CLSID by copy. No encoder parameters are passed.
        std::memcpy(&id, clsid, 16);
        return Api().SaveImageToFile(P<void>(image), pvWide(fileName).c_str(), &id, nullptr);
    } catch (...) {
        return kGdipUnavailable;
    }
}

int GdipSaveImageToBytes(hGdipImage image, const uint8_t clsid[16], std::vector<uint8_t>& out) noexcept {
    if (!Api().SaveImageToStream)
        return kGdipUnavailable;
    // An empty growable stream that GDI+ encodes into; its bytes are then copied to out.
    cStream stream(pvArrayToStream(std::vector<uint8_t>(), 0));
    if (!stream.Get())
        return kGdipUnavailable;
    CLSID id;
    std::memcpy(&id, clsid, 16);
    const int status = Api().SaveImageToStream(P<void>(image), stream.Get(), &id, nullptr);
    if (status != kGdipOk)
        return status;
    // A save that produces no bytes reports kGdipUnavailable rather than a GDI+ status.
    return pvStreamToArray(stream.Get(), out) ? kGdipOk : kGdipUnavailable;
}

int GdipCreateFromHDC(hGdi dc, hGdipGraphics& graphics) noexcept {
    graphics = 0;
    if (!Api().CreateFromHDC)
        return kGdipUnavailable;
    void* g = nullptr;
    // The graphics object draws onto dc and is freed with GdipDeleteGraphics. On failure graphics
    // stays 0.
    const int status = Api().CreateFromHDC(reinterpret_cast<HDC>(dc), &g);
    graphics = status == kGdipOk ? reinterpret_cast<hGdipGraphics>(g) : 0;
    return status;
}

int GdipDeleteGraphics(hGdipGraphics graphics) noexcept {
    return Api().DeleteGraphics ? Api().DeleteGraphics(P<void>(graphics)) : kGdipUnavailable;
}

int GdipSetInterpolationMode(hGdipGraphics graphics, int32_t mode) noexcept {
    return Api().SetInterpolationMode ? Api().SetInterpolationMode(P<void>(graphics), mode) : kGdipUnavailable;
}

int GdipRotateWorldTransform(hGdipGraphics graphics, float angle, int32_t order) noexcept {
    return Api().RotateWorldTransform ? Api().RotateWorldTransform(P<void>(graphics), angle, order) : kGdipUnavailable;
}

int GdipTranslateWorldTransform(hGdipGraphics graphics, float dx, float dy, int32_t order) noexcept {
    return Api().TranslateWorldTransform ? Api().TranslateWorldTransform(P<void>(graphics), dx, dy, order)
                                         : kGdipUnavailable;
}

int GdipDrawImageRectRectI(hGdipGraphics graphics, hGdipImage image, int32_t dstX, int32_t dstY, int32_t dstWidth,
                           int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                           hGdipAttributes attributes) noexcept {
    if (!Api().DrawImageRectRectI)
        return kGdipUnavailable;
    // The source rectangle is in pixels. The abort callback and its data are null, so the drawing
    // runs to completion.
    return Api().DrawImageRectRectI(P<void>(graphics), P<void>(image), dstX, dstY, dstWidth, dstHeight, srcX, srcY,
                                    srcWidth, srcHeight, kUnitPixel, P<void>(attributes), nullptr, nullptr);
}

int GdipCreateImageAttributes(hGdipAttributes& attributes) noexcept {
    attributes = 0;
    if (!Api().CreateImageAttributes)
        return kGdipUnavailable;
    void* a = nullptr;
    const int status = Api().CreateImageAttributes(&a);
    // On failure the handle is 0, so callers can test it instead of the status.
    attributes = status == kGdipOk ? reinterpret_cast<hGdipAttributes>(a) : 0;
    return status;
}

int GdipDisposeImageAttributes(hGdipAttributes attributes) noexcept {
    return Api().DisposeImageAttributes ? Api().DisposeImageAttributes(P<void>(attributes)) : kGdipUnavailable;
}

int GdipSetImageAttributesColorMatrix(hGdipAttributes attributes, const float matrix[25]) noexcept {
    if (!Api().SetImageAttributesColorMatrix)
        return kGdipUnavailable;
    // The same 5x5 matrix fills both the color and the gray slot, with flags 0. It is enabled and
    // applies to bitmaps.
    return Api().SetImageAttributesColorMatrix(P<void>(attributes), kColorAdjustTypeBitmap, TRUE, matrix, matrix, 0);
}

} // namespace plat
