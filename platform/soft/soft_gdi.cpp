// Software GDI objects for the native build. Every live object is registered, so a stale or foreign
// handle is refused instead of dereferenced, and tests can count what is still alive.
#include "platform/soft/soft_gdi.h"

#include "platform/memory.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace plat::soft {
namespace {

std::unordered_map<hGdi, std::unique_ptr<cSoftObject>>& Registry() {
    static std::unordered_map<hGdi, std::unique_ptr<cSoftObject>> objects;
    return objects;
}

// The 1 x 1 bitmap every new DC starts with, as on Windows; it is never deleted.
cSoftBitmap& StockBitmap() {
    static cSoftBitmap stock = [] {
        cSoftBitmap b;
        b.width = 1;
        b.height = 1;
        b.stride = 4;
        b.pixels.assign(4, 0);
        return b;
    }();
    return stock;
}

cSoftObject* Find(hGdi h) {
    if (h == reinterpret_cast<hGdi>(&StockBitmap()))
        return &StockBitmap();
    auto it = Registry().find(h);
    return it == Registry().end() ? nullptr : it->second.get();
}

// The pixel memory of the last large bitmap deleted, kept for the next one. Drawing makes and
// deletes a temporary bitmap of the target's size on every call, as it does with GDI; reusing the
// block spares the fresh pages' faults each time, much as GDI's own heap does.
std::vector<uint8_t>& SparePixels() {
    static std::vector<uint8_t> spare;
    return spare;
}
constexpr size_t kKeepAtLeast = 256 * 1024;
bool g_keepSpare = true;

template <typename T> T* As(hGdi h, cSoftObject::eKind kind) {
    cSoftObject* o = Find(h);
    return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}

bool CreateDib(int32_t width, int32_t height, int32_t bitCount, sDibSection& out, bool cleared = true) noexcept {
    out = sDibSection{};
    if (width <= 0 || height <= 0)
        return false;
    const uint64_t stride = ((uint64_t(width) * uint64_t(bitCount) + 31) & ~uint64_t(31)) / 8;
    const uint64_t bytes = stride * uint64_t(height);
    if (bytes > 0x7FFFFFFFu)
        return false;
    try {
        auto bmp = std::make_unique<cSoftBitmap>();
        bmp->width = width;
        bmp->height = height;
        bmp->bitCount = bitCount;
        bmp->stride = size_t(stride);
        if (bytes >= kKeepAtLeast && SparePixels().capacity() >= bytes) {
            bmp->pixels.swap(SparePixels());
        } else {
            bmp->pixels.reserve(size_t(bytes));
            AdviseLargePages(bmp->pixels.data(), size_t(bytes));
        }
        if (cleared)
            bmp->pixels.assign(size_t(bytes), 0);
        else
            bmp->pixels.resize(size_t(bytes)); // only bytes the kept block never had are cleared
        uint8_t* bits = bmp->pixels.data();
        const hGdi h = Register(std::move(bmp));
        if (!h)
            return false;
        out.bits = bits;
        out.handle = h;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace

hGdi Register(std::unique_ptr<cSoftObject> obj) noexcept {
    try {
        const hGdi h = reinterpret_cast<hGdi>(obj.get());
        Registry()[h] = std::move(obj);
        return h;
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
}

void KeepSparePixels(bool keep) noexcept {
    g_keepSpare = keep;
    if (!keep)
        std::vector<uint8_t>().swap(SparePixels());
}

cSoftBitmap* AsBitmap(hGdi h) noexcept { return As<cSoftBitmap>(h, cSoftObject::eKind::Bitmap); }
cSoftDC* AsDC(hGdi h) noexcept { return As<cSoftDC>(h, cSoftObject::eKind::DC); }
cSoftBrush* AsBrush(hGdi h) noexcept { return As<cSoftBrush>(h, cSoftObject::eKind::Brush); }
cSoftRegion* AsRegion(hGdi h) noexcept { return As<cSoftRegion>(h, cSoftObject::eKind::Region); }

cSoftBitmap* SelectedBitmap(hGdi dc) noexcept {
    cSoftDC* d = AsDC(dc);
    return d ? AsBitmap(d->selected) : nullptr;
}

} // namespace plat::soft

namespace plat {
using namespace plat::soft;

bool CreateDib32(int32_t width, int32_t height, sDibSection& out) noexcept { return CreateDib(width, height, 32, out); }

bool CreateDib32ToOverwrite(int32_t width, int32_t height, sDibSection& out) noexcept {
    return CreateDib(width, height, 32, out, false);
}

bool CreateDib24(int32_t width, int32_t height, sDibSection& out) noexcept { return CreateDib(width, height, 24, out); }

void DeleteObject(hGdi obj) noexcept {
    cSoftObject* o = Find(obj);
    if (!o || o->kind == cSoftObject::eKind::DC || obj == reinterpret_cast<hGdi>(&StockBitmap()))
        return;
    // A bitmap selected into a DC cannot be deleted, as with GDI.
    if (o->kind == cSoftObject::eKind::Bitmap)
        for (auto& [h, other] : Registry())
            if (other->kind == cSoftObject::eKind::DC && static_cast<cSoftDC*>(other.get())->selected == obj)
                return;
    if (o->kind == cSoftObject::eKind::Bitmap) {
        std::vector<uint8_t>& pixels = static_cast<cSoftBitmap*>(o)->pixels;
        if (g_keepSpare && pixels.capacity() >= kKeepAtLeast && pixels.capacity() >= SparePixels().capacity())
            SparePixels().swap(pixels);
    }
    Registry().erase(obj);
}

hGdi CreateMemoryDC() noexcept {
    try {
        auto dc = std::make_unique<cSoftDC>();
        dc->selected = reinterpret_cast<hGdi>(&StockBitmap());
        return Register(std::move(dc));
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
}

void DeleteDC(hGdi dc) noexcept {
    if (AsDC(dc))
        Registry().erase(dc);
}

hGdi SelectBitmap(hGdi dc, hGdi bitmap) noexcept {
    cSoftDC* d = AsDC(dc);
    if (!d || !AsBitmap(bitmap))
        return 0;
    // A bitmap can be selected into one DC at a time; the stock bitmap into any number.
    if (bitmap != reinterpret_cast<hGdi>(&StockBitmap()))
        for (auto& [h, o] : Registry())
            if (h != dc && o->kind == cSoftObject::eKind::DC && static_cast<cSoftDC*>(o.get())->selected == bitmap)
                return 0;
    hGdi prev = d->selected;
    d->selected = bitmap;
    return prev;
}

hGdi CurrentBitmap(hGdi dc) noexcept {
    cSoftDC* d = AsDC(dc);
    return d ? d->selected : 0;
}

int32_t SetStretchMode(hGdi dc, int32_t mode) noexcept {
    cSoftDC* d = AsDC(dc);
    if (!d || mode < 1 || mode > 4)
        return 0;
    const int32_t prev = d->stretchMode;
    d->stretchMode = mode;
    return prev;
}

hGdi CreateBrush(uint32_t colorRef) noexcept {
    try {
        auto b = std::make_unique<cSoftBrush>();
        b->colorRef = colorRef & 0xFFFFFFu;
        return Register(std::move(b));
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
}

void FlushDrawing() noexcept {}

uint32_t LiveGdiObjects() noexcept { return uint32_t(Registry().size()); }

} // namespace plat
