// Software GDI objects for the native build. Every live object is registered, so a stale or foreign
// handle is refused instead of dereferenced, and tests can count what is still alive.
#include "platform/soft/soft_gdi.h"

#include <memory>
#include <new>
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
        b.pixels.assign(4, 0);
        return b;
    }();
    return stock;
}

hGdi Register(std::unique_ptr<cSoftObject> obj) {
    hGdi h = reinterpret_cast<hGdi>(obj.get());
    Registry()[h] = std::move(obj);
    return h;
}

cSoftObject* Find(hGdi h) {
    if (h == reinterpret_cast<hGdi>(&StockBitmap()))
        return &StockBitmap();
    auto it = Registry().find(h);
    return it == Registry().end() ? nullptr : it->second.get();
}

} // namespace

cSoftBitmap* AsBitmap(hGdi h) noexcept {
    cSoftObject* o = Find(h);
    return o && o->kind == cSoftObject::eKind::Bitmap ? static_cast<cSoftBitmap*>(o) : nullptr;
}

cSoftDC* AsDC(hGdi h) noexcept {
    cSoftObject* o = Find(h);
    return o && o->kind == cSoftObject::eKind::DC ? static_cast<cSoftDC*>(o) : nullptr;
}

} // namespace plat::soft

namespace plat {
using namespace plat::soft;

bool CreateDib32(int32_t width, int32_t height, sDibSection& out) noexcept {
    out = sDibSection{};
    if (width <= 0 || height <= 0)
        return false;
    uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    if (bytes > 0x7FFFFFFFu)
        return false;
    try {
        auto bmp = std::make_unique<cSoftBitmap>();
        bmp->width = width;
        bmp->height = height;
        bmp->pixels.assign(size_t(bytes), 0);
        out.bits = bmp->pixels.data();
        out.handle = Register(std::move(bmp));
        return true;
    } catch (const std::bad_alloc&) {
        out = sDibSection{};
        return false;
    }
}

void DeleteObject(hGdi obj) noexcept {
    // A bitmap selected into a DC cannot be deleted, as with GDI.
    if (!AsBitmap(obj) || obj == reinterpret_cast<hGdi>(&StockBitmap()))
        return;
    for (auto& [h, o] : Registry())
        if (o->kind == cSoftObject::eKind::DC && static_cast<cSoftDC*>(o.get())->selected == obj)
            return;
    Registry().erase(obj);
}

hGdi CreateMemoryDC() noexcept {
    try {
        auto dc = std::make_unique<cSoftDC>();
        dc->selected = reinterpret_cast<hGdi>(&StockBitmap());
        return Register(std::move(dc));
    } catch (const std::bad_alloc&) {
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
            if (h != dc && o->kind == cSoftObject::eKind::DC &&
                static_cast<cSoftDC*>(o.get())->selected == bitmap)
                return 0;
    hGdi prev = d->selected;
    d->selected = bitmap;
    return prev;
}

hGdi CurrentBitmap(hGdi dc) noexcept {
    cSoftDC* d = AsDC(dc);
    return d ? d->selected : 0;
}

uint32_t LiveGdiObjects() noexcept { return uint32_t(Registry().size()); }

} // namespace plat
