// velmora-img convert: loads an image and draws it through Render into a new transparent buffer
// with the rendering options, so anyone can see what the engine makes of a picture. Kept apart
// from the other commands because it is mostly option parsing and layout of the output canvas.
//
//   convert IN OUT [--size WxH] [--mirror h|v|hv] [--opacity N] [--gray N] [--light F]
//                  [--angle F] [--quality nearest|bilinear] [--shadow DEPTH[:RRGGBB]]
//                  [--background AARRGGBB] [--icon WxH[xBITS]] [--max-pixels N]
//
// OUT ending in .png gets a PNG file; .bmp a 32-bit BMP with straight alpha; any other name gets
// the buffer's bytes as stored (rows bottom-up, BGRA, premultiplied), the size printed on stdout.
#include "image/c32bpp_dib.h"
#include "platform/files.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// From velmora_img.cpp.
extern const uint64_t kDefaultMaxPixels;
bool ParseMaxPixels(const char* text, uint64_t& out);
bool LoadForTool(c32bppDIB& dib, const char* fileName, int32_t cx, int32_t cy, int32_t bits, bool keepSource,
                 uint64_t maxPixels);

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct sConvertOptions {
    const char* in = nullptr;
    const char* out = nullptr;
    int32_t width = 0, height = 0; // 0 = the image's; negative mirrors
    bool mirrorH = false, mirrorV = false;
    int32_t opacity = 100;
    int32_t gray = gsNone;
    float light = 0.f;
    float angle = 0.f;
    bool bilinear = false;
    int32_t shadowDepth = -1; // -1: no shadow
    uint32_t shadowColor = 0; // 0x00BBGGRR
    uint32_t background = 0;  // pixel word 0xAARRGGBB, premultiplied on use
    int32_t iconCx = 0, iconCy = 0, iconBits = 32;
    uint64_t maxPixels = 0; // set from the tool's default
};

bool pvInt(const char* s, int32_t& v) {
    char* end = nullptr;
    const long x = std::strtol(s, &end, 10);
    if (!*s || *end || x < -1000000 || x > 1000000)
        return false;
    v = int32_t(x);
    return true;
}

bool pvFloat(const char* s, float& v) {
    char* end = nullptr;
    const double x = std::strtod(s, &end);
    if (!*s || *end || !std::isfinite(x) || std::fabs(x) > 1e6)
        return false;
    v = float(x);
    return true;
}

bool pvHex(const char* s, uint32_t& v) {
    char* end = nullptr;
    const unsigned long x = std::strtoul(s, &end, 16);
    if (!*s || *end || x > 0xFFFFFFFFul)
        return false;
    v = uint32_t(x);
    return true;
}

// "AxB" or "AxBxC" of integers (a leading minus allowed on each).
bool pvPair(const char* s, int32_t& a, int32_t& b, int32_t* c = nullptr) {
    std::string text(s);
    const size_t x1 = text.find('x', 1);
    if (x1 == std::string::npos)
        return false;
    const size_t x2 = c ? text.find('x', x1 + 2) : std::string::npos;
    const std::string sa = text.substr(0, x1);
    const std::string sb = text.substr(x1 + 1, x2 == std::string::npos ? std::string::npos : x2 - x1 - 1);
    if (!pvInt(sa.c_str(), a) || !pvInt(sb.c_str(), b))
        return false;
    return x2 == std::string::npos || pvInt(text.substr(x2 + 1).c_str(), *c);
}

bool pvParse(int argc, char** argv, sConvertOptions& o) {
    std::vector<const char*> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt.size() < 3 || opt.compare(0, 2, "--") != 0) {
            positional.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* v = argv[++i];
        bool ok = true;
        if (opt == "--size") {
            ok = pvPair(v, o.width, o.height);
        } else if (opt == "--mirror") {
            const std::string m = v;
            o.mirrorH = m == "h" || m == "hv" || m == "vh";
            o.mirrorV = m == "v" || m == "hv" || m == "vh";
            ok = o.mirrorH || o.mirrorV;
        } else if (opt == "--opacity") {
            ok = pvInt(v, o.opacity);
        } else if (opt == "--gray") {
            ok = pvInt(v, o.gray);
        } else if (opt == "--light") {
            ok = pvFloat(v, o.light);
        } else if (opt == "--angle") {
            ok = pvFloat(v, o.angle);
        } else if (opt == "--quality") {
            ok = std::strcmp(v, "nearest") == 0 || std::strcmp(v, "bilinear") == 0;
            o.bilinear = std::strcmp(v, "bilinear") == 0;
        } else if (opt == "--shadow") {
            const std::string s = v;
            const size_t colon = s.find(':');
            uint32_t rgb = 0;
            ok = pvInt(s.substr(0, colon).c_str(), o.shadowDepth) && o.shadowDepth >= 0 &&
                 (colon == std::string::npos || pvHex(s.substr(colon + 1).c_str(), rgb));
            // RRGGBB as written by people, 0x00BBGGRR as the buffer takes colours.
            o.shadowColor = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
        } else if (opt == "--background") {
            ok = pvHex(v, o.background);
        } else if (opt == "--icon") {
            ok = pvPair(v, o.iconCx, o.iconCy, &o.iconBits);
        } else if (opt == "--max-pixels") {
            ok = ParseMaxPixels(v, o.maxPixels);
        } else {
            ok = false;
        }
        if (!ok)
            return false;
    }
    if (positional.size() != 2)
        return false;
    o.in = positional[0];
    o.out = positional[1];
    return true;
}

bool pvEndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

void pvPut32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// A 32-bit bottom-up BMP with straight alpha, which is what viewers expect of the fourth byte.
bool pvBmpBytes(const c32bppDIB& dib, std::vector<uint8_t>& out) {
    std::vector<uint8_t> pixels;
    c32bppDIB::sBlockLayout straight;
    straight.premultiplied = false;
    if (!dib.GetDIBbits(pixels, straight))
        return false;
    out.clear();
    out.push_back('B');
    out.push_back('M');
    pvPut32(out, uint32_t(14 + 40 + pixels.size()));
    pvPut32(out, 0);
    pvPut32(out, 14 + 40);
    pvPut32(out, 40);
    pvPut32(out, uint32_t(dib.Width()));
    pvPut32(out, uint32_t(dib.Height()));
    pvPut32(out, 1 | 32u << 16); // planes 1, 32 bits per pixel
    pvPut32(out, 0);             // BI_RGB
    pvPut32(out, uint32_t(pixels.size()));
    pvPut32(out, 2835); // 72 dpi
    pvPut32(out, 2835);
    pvPut32(out, 0);
    pvPut32(out, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return true;
}

bool pvWriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    const plat::cFile f(plat::OpenFile(name, false, plat::IsWideSystem()));
    return f.IsOpen() && plat::WriteFile(f.Get(), bytes.data(), uint32_t(bytes.size()));
}

} // namespace

// Draws the image on a canvas (transparent unless a background is given) large enough for the
// drawn size, its diagonal when turned, and a shadow below-right of it.
int RunConvert(int argc, char** argv) {
    sConvertOptions o;
    o.maxPixels = kDefaultMaxPixels;
    if (!pvParse(argc, argv, o))
        return kExitUsage;
    c32bppDIB dib;
    // Our own readers and engine, the same on every system: GDI+'s decoding and drawing are the
    // platform's.
    dib.isGDIplusEnabled(false);
    if (!LoadForTool(dib, o.in, o.iconCx, o.iconCy, o.iconBits, false, o.maxPixels))
        return kExitFailed;
    dib.HighQualityInterpolation(o.bilinear);
    // The engine's own arithmetic, the same on every system: AlphaBlend's rounding is the
    // platform's.
    dib.isAlphaBlendFriendly(false);

    int32_t w = o.width ? o.width : dib.Width(), h = o.height ? o.height : dib.Height();
    if (o.mirrorH)
        w = -w;
    if (o.mirrorV)
        h = -h;
    const int64_t absW = std::llabs(int64_t(w)), absH = std::llabs(int64_t(h));
    const bool turned = o.angle != std::floor(o.angle) || std::fmod(o.angle, 360.f) != 0;
    int64_t boxW = absW, boxH = absH;
    if (turned)
        boxW = boxH = std::llround(std::sqrt(double(absW * absW + absH * absH))) + 1;
    const int64_t depth = o.shadowDepth < 0 ? 0 : std::min<int64_t>(o.shadowDepth, 10);
    // The shadow is 2 x depth larger than the image and sits `depth` pixels below-right of being
    // centred on it: it starts at the image's top-left corner and reaches 2 x depth past its
    // bottom-right one.
    const int64_t margin = 2 * depth;
    const int64_t canvasW = boxW + margin, canvasH = boxH + margin;
    if (canvasW < 1 || canvasH < 1 || canvasW * canvasH > 64 * 1024 * 1024) {
        std::fprintf(stderr, "velmora-img: output size %lldx%lld is out of range\n", (long long)canvasW,
                     (long long)canvasH);
        return kExitFailed;
    }
    c32bppDIB canvas;
    if (!canvas.InitializeDIB(int32_t(canvasW), int32_t(canvasH))) {
        std::fprintf(stderr, "velmora-img: out of memory\n");
        return kExitFailed;
    }
    const uint32_t a = o.background >> 24;
    const uint32_t bg = a << 24 | ((o.background >> 16 & 0xFF) * a / 255) << 16 |
                        ((o.background >> 8 & 0xFF) * a / 255) << 8 | (o.background & 0xFF) * a / 255;
    uint8_t* p = canvas.BitsPointer();
    for (int64_t i = 0; i < canvasW * canvasH; ++i, p += 4)
        std::memcpy(p, &bg, 4);

    const int32_t cx = int32_t(boxW / 2), cy = int32_t(boxH / 2);
    bool drawn = true;
    if (o.shadowDepth >= 0) {
        const std::unique_ptr<c32bppDIB> shadow = dib.CreateDropShadow(o.shadowDepth, o.shadowColor);
        if (!shadow) {
            std::fprintf(stderr, "velmora-img: no shadow made\n");
            return kExitFailed;
        }
        shadow->HighQualityInterpolation(o.bilinear);
        shadow->isAlphaBlendFriendly(false);
        // The shadow is scaled like the image, its margin kept at `depth` pixels.
        const int32_t sw = int32_t(absW + 2 * depth), sh = int32_t(absH + 2 * depth);
        c32bppDIB::sRenderParams draw;
        draw.Dest(cx + int32_t(depth), cy + int32_t(depth), sw, sh);
        draw.opacity = o.opacity;
        draw.destHostDIB = &canvas;
        draw.angle = o.angle;
        draw.centerOnDestXY = true;
        drawn = shadow->Render(0, draw);
    }
    c32bppDIB::sRenderParams draw;
    draw.Dest(cx, cy, w, h);
    draw.opacity = o.opacity;
    draw.destHostDIB = &canvas;
    draw.grayScale = o.gray;
    draw.lightAdjustment = o.light;
    draw.angle = o.angle;
    draw.centerOnDestXY = true;
    drawn = dib.Render(0, draw) && drawn;
    if (!drawn && o.opacity >= 1)
        std::fprintf(stderr, "velmora-img: the engine drew nothing (the image may lie outside the canvas)\n");

    std::vector<uint8_t> bytes;
    const std::string outName = o.out;
    if (pvEndsWith(outName, ".png")) {
        // The canvas is transparent where nothing was drawn; the writer picks the smallest form
        // that keeps that (palette, grey, colour key or full alpha).
        canvas.SetAlpha(true);
        if (!canvas.SaveToStream_PNG(bytes)) {
            std::fprintf(stderr, "velmora-img: PNG output needs GDI+ or a zlib library\n");
            return kExitFailed;
        }
    } else if (pvEndsWith(outName, ".bmp")) {
        if (!pvBmpBytes(canvas, bytes))
            return kExitFailed;
    } else {
        bytes.assign(canvas.BitsPointer(), canvas.BitsPointer() + size_t(canvasW * canvasH * 4));
        std::printf("{\"width\":%d,\"height\":%d}\n", int(canvasW), int(canvasH));
    }
    if (!pvWriteFile(o.out, bytes)) {
        std::fprintf(stderr, "velmora-img: cannot write %s\n", o.out);
        return kExitFailed;
    }
    return kExitOk;
}
