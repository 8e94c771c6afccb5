// PNG encoding: our writer, from the premultiplied buffer to file bytes (the reported time),
// beside libpng writing the very same sample rows with the same colour type, filter and zlib
// settings (level 9, default strategy, one filter on every row). Both run inside each iteration;
// libpng's time, the time ratio and the size ratio are counters. libpng starts from rows that are
// already un-premultiplied and indexed, so the comparison does not flatter us.
#include "formats/inflate.h"
#include "formats/png_parser.h"
#include "formats/png_writer.h"
#include "image/c32bpp_dib.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using tBytes = std::vector<uint8_t>;

struct cWriteCase {
    std::string name;
    tBytes source; // the benchmark image's file, decoded again inside the case
};

// Takes every file in the images folder whose name ends in ".png" and has at least one character
// before it. If the folder cannot be opened, no cases load and nothing is registered.
std::vector<cWriteCase> LoadWriteCases() {
    std::vector<cWriteCase> cases;
    const std::string folder = VELMORA_BENCH_IMAGES;
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    // readdir gives no fixed order, so sorting keeps the benchmark order the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::ifstream in(folder + "/" + n, std::ios::binary);
        cases.push_back(
            {n.substr(0, n.size() - 4), tBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    return cases;
}

// Reads four bytes as a big-endian unsigned 32-bit value, the byte order PNG uses for chunk
// lengths and IHDR fields.
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// What our file says: header fields, palette, tRNS and the unfiltered rows, so libpng can be given
// the same image in the same form.
struct cPngForm {
    uint32_t width = 0, height = 0;
    int colorType = 0;
    tBytes plte, trns, rows;
    size_t rowBytes = 0;
};

bool ReadForm(const tBytes& png, cPngForm& f) {
    tBytes idat;
    // Starts after the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type, the
    // data and a 4-byte CRC, which is why 12 is added to len.
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t len = BE32(&png[pos]);
        const uint8_t* d = &png[pos + 8];
        const std::string type(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        if (type == "IHDR") {
            f.width = BE32(d);
            f.height = BE32(d + 4);
            // In IHDR, width and height take 4 bytes each, then bit depth, so byte 9 is the colour
            // type.
            f.colorType = d[9];
        } else if (type == "PLTE") {
            f.plte.assign(d, d + len);
        } else if (type == "tRNS") {
            f.trns.assign(d, d + len);
        } else if (type == "IDAT") {
            // A PNG may split its compressed data over several IDAT chunks; they form one zlib
            // stream only when joined in order.
            idat.insert(idat.end(), d, d + len);
        }
        pos += 12 + len;
    }
    // Bytes per pixel at 8-bit samples: 4 for RGBA (type 6), 3 for RGB (type 2), otherwise 1.
    const size_t bpp = f.colorType == 6 ? 4 : f.colorType == 2 ? 3 : 1;
    f.rowBytes = bpp * f.width;
    // Each filtered row has one filter-type byte before its pixel bytes.
    tBytes filtered((f.rowBytes + 1) * f.height, 0);
    if (!InflateZlibStream(filtered.data(), filtered.size(), idat.data(), idat.size()))
        return false;
    f.rows.resize(f.rowBytes * f.height);
    for (size_t y = 0; y < f.height; ++y) {
        const uint8_t* in = &filtered[y * (f.rowBytes + 1)];
        uint8_t* out = &f.rows[y * f.rowBytes];
        for (size_t i = 0; i < f.rowBytes; ++i) {
            int pred = 0;
            // Only filter type 4 (Paeth) gets a predictor added back. For any other filter byte
            // the stored byte is copied as it is.
            if (in[0] == 4) {
                // a is left, b is above, c is upper-left, each read from rows already rebuilt, and
                // 0 outside the image. Example: a=10, b=20, c=5 gives p=25, pa=15, pb=5, pc=20, so
                // b (20) is chosen.
                const int a = i >= bpp ? out[i - bpp] : 0, b = y ? out[i - f.rowBytes] : 0,
                          c = y && i >= bpp ? out[i - f.rowBytes - bpp] : 0;
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The sum wraps modulo 256, as PNG filtering requires.
            out[i] = uint8_t(in[1 + i] + pred);
        }
    }
    return true;
}

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    // The io pointer is the output vector given to png_set_write_fn below.
    auto* out = static_cast<tBytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Output goes only into memory, so there is nothing to flush.
void NoFlush(png_structp) {}

bool WriteLibpng(const cPngForm& f, tBytes& out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(f.height);
    for (size_t y = 0; y < f.height; ++y)
        rows[y] = const_cast<png_bytep>(&f.rows[y * f.rowBytes]);
    // On an error, libpng jumps back here; the structs are freed and the write reports failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendToVector, NoFlush);
    png_set_IHDR(png, info, f.width, f.height, 8, f.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!f.plte.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(f.plte.data()), int(f.plte.size() / 3));
    if (!f.trns.empty()) {
        if (f.colorType == 3) {
            png_set_tRNS(png, info, f.trns.data(), int(f.trns.size()), nullptr);
        } else {
            png_color_16 key{};
            // For grey and RGB images, tRNS holds 16-bit big-endian samples. At bit depth 8 the
            // value sits in the low byte at the odd index.
            key.gray = f.trns[1];
            key.red = f.trns[1];
            key.green = f.colorType == 2 ? f.trns[3] : 0;
            key.blue = f.colorType == 2 ? f.trns[5] : 0;
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    // Paeth for the true-colour types and None otherwise, the same single filter on every row that
    // ReadForm undoes.
    png_set_filter(png, PNG_FILTER_TYPE_BASE,
                   f.colorType == 2 || f.colorType == 6 ? PNG_FILTER_PAETH : PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Thread CPU time rather than wall time: level-9 deflate of a large image runs for seconds, and on a
// shared machine wall time mostly measures who else was running.
double Now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

void BM_PngWrite(benchmark::State& state, const cWriteCase& c) {
    c32bppDIB dib;
    cPNGparser parser;
    // Decoded once, outside the timed loop, so only encoding is measured.
    parser.LoadStream(c.source, dib, 0, int32_t(c.source.size()), 0);
    tBytes own, peer;
    cPngForm form;
    // An untimed trial of both writers. libpng's input is rebuilt from our own output, so both
    // encode exactly the same pixels.
    if (!dib.Handle() || !cPNGwriter().SavePNG(dib, "", own) || !ReadForm(own, form) || !WriteLibpng(form, peer)) {
        state.SkipWithError("the image could not be written by both");
        return;
    }
    // 1e9 seconds acts as the starting minimum, and any real run replaces it.
    double ownSum = 0, peerSum = 0, ownBest = 1e9, peerBest = 1e9;
    for (auto _ : state) {
        const double t0 = Now();
        // The writer is built inside the timed span, so its setup cost counts as ours.
        cPNGwriter writer;
        benchmark::DoNotOptimize(writer.SavePNG(dib, "", own));
        const double t1 = Now();
        benchmark::DoNotOptimize(WriteLibpng(form, peer));
        const double t2 = Now();
        const double o = t1 - t0, p = t2 - t1;
        // With UseManualTime, only our span becomes the reported time; libpng's shows up only in
        // the counters.
        state.SetIterationTime(o);
        ownSum += o;
        peerSum += p;
        ownBest = std::min(ownBest, o);
        peerBest = std::min(peerBest, p);
    }
    state.counters["colour_type"] = form.colorType;
    state.counters["libpng_ms"] = 1e3 * peerSum / double(state.iterations());
    // Above 1 means our writer took longer in total.
    state.counters["own/libpng"] = ownSum / peerSum;
    state.counters["own/libpng_best"] = ownBest / peerBest;
    state.counters["own_bytes"] = double(own.size());
    // Compares the sizes from the final iteration's outputs.
    state.counters["size_own/libpng"] = double(own.size()) / double(peer.size());
}

const bool kRegistered = [] {
    // Static, so the cases that std::cref refers to stay alive for as long as the registered
    // benchmarks run.
    static const std::vector<cWriteCase> cases = LoadWriteCases();
    for (const cWriteCase& c : cases)
        benchmark::RegisterBenchmark(("PngWrite/" + c.name).c_str(), BM_PngWrite, std::cref(c))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    return true;
}();

} // namespace
