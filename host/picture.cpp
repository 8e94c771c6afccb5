// OleLoadPicture over a stream on a copy of the resource bytes. The picture object owns its bitmap,
// so a copy is taken before the object goes.
#include "host/picture.h"

#include "platform/win32/scoped_com.h"
#include "platform/win32/scoped_global.h"

#include <cstring>
#include <ole2.h>
#include <olectl.h>

namespace host {

using win32::cBitmap;

cBitmap LoadPictureResource(HINSTANCE module, int id) noexcept {
    HRSRC res = ::FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10)); // RT_RCDATA
    if (!res)
        return cBitmap();
    const DWORD size = ::SizeofResource(module, res);
    HGLOBAL loaded = ::LoadResource(module, res); // part of the module image: nothing to free
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes || size == 0)
        return cBitmap();

    const win32::cGlobalMem copy(::GlobalAlloc(GMEM_MOVEABLE, size));
    if (!copy)
        return cBitmap();
    {
        const win32::cGlobalLock lock(copy.Get());
        if (!lock.Data())
            return cBitmap();
        std::memcpy(lock.Data(), bytes, size);
    }

    win32::cComPtr<IStream> stream;
    if (FAILED(::CreateStreamOnHGlobal(copy.Get(), FALSE, stream.Out())))
        return cBitmap();
    win32::cComPtr<IPicture> picture;
    if (FAILED(::OleLoadPicture(stream.Get(), static_cast<LONG>(size), FALSE, IID_IPicture,
                                reinterpret_cast<void**>(picture.Out()))))
        return cBitmap();
    SHORT type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    if (FAILED(picture->get_Type(&type)) || type != PICTYPE_BITMAP || FAILED(picture->get_Handle(&handle)))
        return cBitmap();
    HANDLE own = ::CopyImage(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle)), IMAGE_BITMAP, 0, 0, 0);
    return cBitmap(static_cast<HBITMAP>(own));
}

} // namespace host
