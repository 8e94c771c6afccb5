// The clipboard and drag-and-drop as sources: pictures on the clipboard, file lists pasted from
// the clipboard, and file lists carried by a drop's data object, wide names included.
#include "image/c32bpp_dib.h"

#include "../core/reader_test_builders.h"
#include "emf_fixture.h"

#include <gtest/gtest.h>

#include <ole2.h>
#include <shlobj.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

using namespace rdtest;

// A message-only window owns what the tests put on the clipboard: data set while the clipboard is
// open without an owner is refused.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // HWND_MESSAGE makes the owner message-only: never shown, yet able to own clipboard data.
        m_owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(m_owner, nullptr);
        Put(0, nullptr); // start empty
    }
    void TearDown() override {
        // Empties the clipboard while its owner still exists.
        Put(0, nullptr);
        DestroyWindow(m_owner);
    }
    // Replaces the clipboard's contents with one format (none when `format` is 0); the clipboard
    // owns `data` from here.
    bool Put(UINT format, HANDLE data) {
        if (!OpenClipboard(m_owner))
            return false;
        EmptyClipboard();
        const bool ok = format == 0 || SetClipboardData(format, data) != nullptr;
        CloseClipboard();
        return ok;
    }
    HGLOBAL Global(const Bytes& bytes) {
        // Copies bytes into moveable global memory, the form CF_DIB, CF_HDROP and text take on the
        // clipboard. Put passes ownership on.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        return h;
    }
    HWND m_owner = nullptr;
};

// A packed device-independent bitmap: the file's bytes after its 14-byte file header.
Bytes PackedDib(const Bytes& bmpFile) { return Bytes(bmpFile.begin() + 14, bmpFile.end()); }

// A DROPFILES block: list offset 20, no point, wide flag, then the names and an empty one.
Bytes DropBlock(const std::vector<std::wstring>& names, bool wide) {
    Bytes b;
    // 20 is the header's own size: a 4-byte offset, an 8-byte point, a 4-byte non-client flag and
    // the 4-byte wide flag. The names start right after it.
    Put32(b, 20);
    // Point x and y, then the non-client flag, all zero.
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, wide ? 1 : 0);
    for (const std::wstring& n : names) {
        if (wide) {
            for (wchar_t c : n)
                Put16(b, uint16_t(c));
            Put16(b, 0);
        } else {
            // Narrowing each character keeps only ASCII names intact; the narrow blocks here use
            // ASCII only.
            const std::string a(n.begin(), n.end());
            b.insert(b.end(), a.begin(), a.end());
            b.push_back(0);
        }
    }
    // The empty name that ends the list: one more terminator, two bytes when wide, one when
    // narrow.
    wide ? Put16(b, 0) : b.push_back(0);
    return b;
}

// The same path as UTF-16 and as the UTF-8 bytes the readers must return.
const std::wstring kWideName = L"C:\\d\u00E9j\u00E0\\\u65E5\u672C\u8A9E.png";
const std::string kWideNameUtf8 = "C:\\d\xC3\xA9j\xC3\xA0\\\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.png";

// --- pictures ------------------------------------------------------------------------------------

TEST_F(ClipboardTest, NoPictureLeavesTheBufferAlone) {
    c32bppDIB dib;
    // The buffer already holds a 3 x 3 image, which a failed paste must keep.
    ASSERT_TRUE(dib.InitializeDIB(3, 3));
    EXPECT_FALSE(dib.LoadPicture_ClipBoard());
    EXPECT_NE(dib.Handle(), 0u);
    // Text alone is not a picture.
    ASSERT_TRUE(Put(CF_UNICODETEXT, Global({'a', 0, 0, 0})));
    EXPECT_FALSE(dib.LoadPicture_ClipBoard());
    EXPECT_NE(dib.Handle(), 0u);
}

TEST_F(ClipboardTest, DeviceIndependentBitmapKeepsItsAlpha) {
    const Bytes bmp = Bmp32({{0x80FF0000, 0xFF00FF00}, {0x00000000, 0xFF0000FF}});
    ASSERT_TRUE(Put(CF_DIB, Global(PackedDib(bmp))));
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_ClipBoard());
    EXPECT_EQ(dib.Width(), 2);
    EXPECT_EQ(dib.Height(), 2);
    EXPECT_EQ(dib.ImageType(), ikBitmapAlpha);
    // Colour comes back scaled by alpha: the full channel at alpha 128 reads 128.
    EXPECT_EQ(PixelAt(dib, 0, 0), (Px{0, 0, 128, 128}));
    EXPECT_EQ(PixelAt(dib, 1, 0), Opaque(0x00FF00));
    // Zero alpha gives the cleared pixel.
    EXPECT_EQ(PixelAt(dib, 0, 1), kClear);
    // The clipboard keeps its data: a second paste gives the same image.
    c32bppDIB again;
    ASSERT_TRUE(again.LoadPicture_ClipBoard());
    EXPECT_EQ(BufferBytes(again), BufferBytes(dib));
}

TEST_F(ClipboardTest, PalettedDeviceIndependentBitmap) {
    BmpDesc s;
    s.width = 3;
    s.height = 1;
    s.bitCount = 8;
    s.palette = {0xFF0000, 0x00FF00, 0x0000FF};
    // Indices 2, 1, 0 left to right, so the row shows the palette reversed.
    s.data = PackRows(3, {{2, 1, 0}}, 8);
    ASSERT_TRUE(Put(CF_DIB, Global(PackedDib(MakeBmp(s)))));
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_ClipBoard());
    EXPECT_EQ(dib.ImageType(), ikBitmap);
    EXPECT_FALSE(dib.Alpha());
    // Paletted data carries no alpha; every pixel comes out opaque.
    EXPECT_EQ(PixelAt(dib, 0, 0), Opaque(0x0000FF));
    EXPECT_EQ(PixelAt(dib, 2, 0), Opaque(0xFF0000));
}

TEST_F(ClipboardTest, DeviceBitmap) {
    // The high bytes are zero, yet the device bitmap is read as opaque with no alpha rather than
    // as transparent.
    const uint32_t px[2] = {0x00102030, 0x00405060};
    HBITMAP bmp = CreateBitmap(2, 1, 1, 32, px);
    // The clipboard takes ownership of bmp.
    ASSERT_TRUE(Put(CF_BITMAP, bmp));
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_ClipBoard());
    EXPECT_EQ(dib.ImageType(), ikBitmap);
    EXPECT_FALSE(dib.Alpha());
    EXPECT_EQ(PixelAt(dib, 0, 0), Opaque(0x102030));
    EXPECT_EQ(PixelAt(dib, 1, 0), Opaque(0x405060));
}

TEST_F(ClipboardTest, EnhancedMetafile) {
    ASSERT_TRUE(Put(CF_ENHMETAFILE, SquareEmfWithFill(32, {0, 0, 32, 16}, RGB(0, 0, 255))));
    c32bppDIB dib;
    ASSERT_TRUE(dib.LoadPicture_ClipBoard());
    EXPECT_EQ(dib.Width(), 32);
    EXPECT_EQ(dib.ImageType(), ikEnhMetafile);
    EXPECT_TRUE(dib.Alpha());
    // Inside the fill is opaque blue, and the part the fill misses stays clear; the clear part is
    // why the image has alpha.
    EXPECT_EQ(PixelAt(dib, 16, 4), Opaque(0x0000FF));
    EXPECT_EQ(PixelAt(dib, 16, 28), kClear);
}

// --- pasted file names ---------------------------------------------------------------------------

TEST_F(ClipboardTest, PastedFileNames) {
    std::vector<std::string> names = {"old"};
    // With no file list on the clipboard the count is 0 and the list keeps its old contents.
    EXPECT_EQ(c32bppDIB::GetPastedFileNames(names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"old"});

    ASSERT_TRUE(Put(CF_HDROP, Global(DropBlock({L"C:\\a.png", kWideName}, true))));
    // A wide block replaces the list and converts each name to UTF-8.
    EXPECT_EQ(c32bppDIB::GetPastedFileNames(names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"C:\\a.png", kWideNameUtf8}));

    ASSERT_TRUE(Put(CF_HDROP, Global(DropBlock({L"C:\\one.gif", L"D:\\two.ico", L"E:\\3.bmp"}, false))));
    // A narrow block of three names gives three, and the earlier two are gone.
    EXPECT_EQ(c32bppDIB::GetPastedFileNames(names), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"C:\\one.gif", "D:\\two.ico", "E:\\3.bmp"}));
}

// --- dropped file names --------------------------------------------------------------------------

// The least of a drag source's data object: CF_HDROP in global memory, or nothing.
class cFileDrop : public IDataObject {
public:
    explicit cFileDrop(Bytes block, bool offer = true) : m_block(std::move(block)), m_offer(offer) {}
    // Only IUnknown and IDataObject are offered, and the pointer handed out carries an added
    // reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--m_refs); } // lives on the test's stack
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* fe, STGMEDIUM* medium) override {
        // Every call is counted, accepted or not.
        ++m_gets;
        // Only CF_HDROP in global memory, for the whole content with lindex -1, is served;
        // anything else is refused.
        if (!m_offer || fe->cfFormat != CF_HDROP || !(fe->tymed & TYMED_HGLOBAL) || fe->lindex != -1 ||
            fe->dwAspect != DVASPECT_CONTENT)
            return DV_E_FORMATETC;
        // Each successful call hands out a fresh copy. With pUnkForRelease null, the receiver
        // frees it, as ReleaseStgMedium does with GlobalFree.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, m_block.size());
        std::memcpy(GlobalLock(h), m_block.data(), m_block.size());
        GlobalUnlock(h);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = h;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* fe) override {
        return m_offer && fe->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    // The object's IDataObject pointer as an integer, the form GetDroppedFileNames takes.
    uintptr_t Address() { return reinterpret_cast<uintptr_t>(static_cast<IDataObject*>(this)); }
    int Gets() const { return m_gets; }
    long Refs() const { return m_refs; }

private:
    Bytes m_block;
    bool m_offer;
    // Starts at 1 for the test's own reference.
    long m_refs = 1;
    int m_gets = 0;
};

TEST(DroppedFileNames, WideNamesReplaceTheHostsList) {
    cFileDrop drop(DropBlock({kWideName, L"C:\\b.gif"}, true));
    std::vector<std::string> files = {"C:\\d?j?\\???.png", "C:\\b.gif"}; // as the ANSI code page had them
    // A wide block overrides names that were read through the ANSI code page.
    EXPECT_TRUE(c32bppDIB::GetDroppedFileNames(drop.Address(), files));
    EXPECT_EQ(files, (std::vector<std::string>{kWideNameUtf8, "C:\\b.gif"}));
    // The block is fetched exactly once.
    EXPECT_EQ(drop.Gets(), 1);
    EXPECT_EQ(drop.Refs(), 1); // the caller's reference is all that is left
}

TEST(DroppedFileNames, AnsiNamesLeaveTheListAlone) {
    cFileDrop drop(DropBlock({L"C:\\a.png"}, false));
    std::vector<std::string> files = {"C:\\a.png"};
    // Narrow names add nothing over the host's list, so the list stays as it was while the call
    // still succeeds.
    EXPECT_TRUE(c32bppDIB::GetDroppedFileNames(drop.Address(), files));
    EXPECT_EQ(files, std::vector<std::string>{"C:\\a.png"});
}

TEST(DroppedFileNames, NoFilesNoAnswer) {
    cFileDrop drop(DropBlock({L"C:\\a.png"}, true), false);
    std::vector<std::string> files = {"kept"};
    // A refused CF_HDROP and a null address both return false and leave the list alone.
    EXPECT_FALSE(c32bppDIB::GetDroppedFileNames(drop.Address(), files));
    EXPECT_FALSE(c32bppDIB::GetDroppedFileNames(0, files));
    EXPECT_EQ(files, std::vector<std::string>{"kept"});
}

} // namespace
