// velmora-img: the image machinery from the command line. Loads a file into an image buffer and
// reports what came out (`info`) or dumps the buffer's bytes exactly as stored (`pixels`). Both
// take `--icon WxH[xBITS]`: the entry an icon or cursor file should give (default 0x0x32, which the
// icon reader reads as 32 x 32 at 32 bits). Every command takes `--max-pixels N`: an image whose
// header declares more pixels is refused before it is decoded (default 2^28).
// Exit codes: 0 done, 1 no image loaded (the message says why: more pixels than the limit, no such
// file, a folder, a file that cannot be read, or one that holds no image) or output not written,
// 2 usage error.
// `batch` runs many commands in one process (where starting one is dear, as under an emulator).
#include "image/c32bpp_dib.h"
#include "platform/files.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

} // namespace

// Shared with convert (velmora_img_convert.cpp).
extern const uint64_t kDefaultMaxPixels = uint64_t(1) << 28;

// A decimal number from 1 to 2^62.
bool ParseMaxPixels(const char* text, uint64_t& out) {
    uint64_t v = 0;
    if (!*text)
        return false;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || v > (uint64_t(1) << 62) / 10)
            return false;
        v = v * 10 + uint64_t(*p - '0');
    }
    if (v == 0 || v > (uint64_t(1) << 62))
        return false;
    out = v;
    return true;
}

void ReportLoadFailure(const char* fileName);

// Loads with no image larger than maxPixels; says on stderr why nothing was loaded.
bool LoadForTool(c32bppDIB& dib, const char* fileName, int32_t cx, int32_t cy, int32_t bits, bool keepSource,
                 uint64_t maxPixels) {
    sLoadLimits limits;
    limits.maxPixels = maxPixels;
    dib.SetLoadLimits(limits);
    if (dib.LoadPicture_File(fileName, cx, cy, keepSource, bits) && dib.Handle() != 0)
        return true;
    if (dib.LoadRefusedBySize())
        std::fprintf(stderr,
                     "velmora-img: %s declares an image of %lld x %lld pixels, more than the limit of %llu pixels "
                     "(--max-pixels N raises it)\n",
                     fileName, static_cast<long long>(dib.RefusedWidth()), static_cast<long long>(dib.RefusedHeight()),
                     static_cast<unsigned long long>(maxPixels));
    else
        ReportLoadFailure(fileName);
    return false;
}

namespace {

// The output file, closed however the command ends.
class cOutputFile {
public:
    explicit cOutputFile(const std::string& name) : m_file(plat::OpenFile(name, false, plat::IsWideSystem())) {}
    bool IsOpen() const { return m_file.IsOpen(); }
    bool Write(const void* data, uint32_t count) { return plat::WriteFile(m_file.Get(), data, count); }

private:
    plat::cFile m_file;
};

// The icon entry a load asks for (desired width, height and bit depth), and its pixel limit.
struct sIconRequest {
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t bits = 32;
    uint64_t maxPixels = kDefaultMaxPixels;
};

// "WxH" or "WxHxBITS", each a decimal number from 0 to 99999.
bool pvParseIconRequest(const char* text, sIconRequest& out) {
    int32_t values[3] = {0, 0, 32};
    int n = 0;
    const char* p = text;
    for (;;) {
        if (*p < '0' || *p > '9')
            return false;
        int32_t v = 0;
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p, ++digits) {
            if (digits == 5)
                return false;
            v = v * 10 + (*p - '0');
        }
        values[n++] = v;
        if (*p == '\0')
            break;
        if (*p != 'x' || n == 3)
            return false;
        ++p;
    }
    if (n < 2)
        return false;
    out.cx = values[0];
    out.cy = values[1];
    out.bits = values[2];
    return true;
}

// Takes `--icon WxH[xBITS]` and `--max-pixels N` out of the arguments, leaving the positional ones
// in `rest`. False on a malformed or repeated option.
bool pvSplitArguments(int argc, char** argv, sIconRequest& icon, std::vector<char*>& rest) {
    bool seen = false, seenMax = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--icon") == 0) {
            if (seen || i + 1 >= argc || !pvParseIconRequest(argv[i + 1], icon))
                return false;
            seen = true;
            ++i;
        } else if (std::strcmp(argv[i], "--max-pixels") == 0) {
            if (seenMax || i + 1 >= argc || !ParseMaxPixels(argv[i + 1], icon.maxPixels))
                return false;
            seenMax = true;
            ++i;
        } else {
            rest.push_back(argv[i]);
        }
    }
    return true;
}

} // namespace

// Says on stderr why no image came from the file: four different causes, four different messages.
void ReportLoadFailure(const char* fileName) {
    switch (plat::ProbeFile(fileName, plat::IsWideSystem())) {
    case plat::eFileState::Missing:
        std::fprintf(stderr, "velmora-img: %s: no such file\n", fileName);
        break;
    case plat::eFileState::Directory:
        std::fprintf(stderr, "velmora-img: %s is a folder, not an image file\n", fileName);
        break;
    case plat::eFileState::Unreadable:
        std::fprintf(stderr, "velmora-img: %s cannot be read (no permission, or another program holds it)\n", fileName);
        break;
    case plat::eFileState::Readable:
        std::fprintf(stderr, "velmora-img: %s holds no image that velmora-img can read\n", fileName);
        break;
    }
}

namespace {

// The source bytes are kept so that `info` can list the entries of an icon or cursor file. Our own
// readers decode, the same on every system: GDI+, where there is one, would take PNG data first.
bool pvLoad(c32bppDIB& dib, const char* fileName, const sIconRequest& icon) {
    dib.isGDIplusEnabled(false);
    return LoadForTool(dib, fileName, icon.cx, icon.cy, icon.bits, true, icon.maxPixels);
}

// info FILE [--icon WxH[xBITS]]: one line of JSON on stdout. iconSizes lists every entry of an
// icon or cursor file (width, height, bit depth and the colour code the size table uses).
int pvInfo(int argc, char** argv) {
    sIconRequest icon;
    std::vector<char*> args;
    if (!pvSplitArguments(argc, argv, icon, args) || args.size() != 1)
        return kExitUsage;
    c32bppDIB dib;
    if (!pvLoad(dib, args[0], icon))
        return kExitFailed;
    std::vector<c32bppDIB::sIconSize> sizes;
    const int32_t count = dib.SourceIconSizes(sizes);
    std::string list;
    for (int32_t i = 0; i < count; ++i) {
        char item[128];
        std::snprintf(item, sizeof item, "%s{\"width\":%d,\"height\":%d,\"bitDepth\":%d,\"colors\":%d}", i ? "," : "",
                      int(sizes[size_t(i)].width), int(sizes[size_t(i)].height), int(sizes[size_t(i)].bitDepth),
                      int(sizes[size_t(i)].colors));
        list += item;
    }
    std::printf("{\"width\":%d,\"height\":%d,\"imageType\":%d,\"alpha\":%s,\"iconSizes\":[%s]}\n", int(dib.Width()),
                int(dib.Height()), int(dib.ImageType()), dib.Alpha() ? "true" : "false", list.c_str());
    return kExitOk;
}

// pixels FILE OUT [--icon WxH[xBITS]]: the buffer as stored, rows bottom-up, BGRA, premultiplied.
int pvPixels(int argc, char** argv) {
    sIconRequest icon;
    std::vector<char*> args;
    if (!pvSplitArguments(argc, argv, icon, args) || args.size() != 2)
        return kExitUsage;
    argv = args.data();
    c32bppDIB dib;
    if (!pvLoad(dib, argv[0], icon))
        return kExitFailed;
    cOutputFile out(argv[1]);
    // The buffer's byte count fits a signed 32-bit number: the buffer refuses anything larger.
    const uint32_t bytes = uint32_t(dib.scanWidth()) * uint32_t(dib.Height());
    if (!out.IsOpen() || !out.Write(dib.BitsPointer(), bytes)) {
        std::fprintf(stderr, "velmora-img: cannot write %s\n", argv[1]);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

// convert IN OUT [options]: rendering options, in velmora_img_convert.cpp.
int RunConvert(int argc, char** argv);

namespace {

struct sCommand {
    const char* name;
    const char* arguments;
    int (*run)(int argc, char** argv);
};
const sCommand kCommands[] = {
    {"info", "FILE [--icon WxH[xBITS]] [--max-pixels N]", pvInfo},
    {"pixels", "FILE OUT [--icon WxH[xBITS]] [--max-pixels N]", pvPixels},
    {"convert",
     "IN OUT [--size WxH] [--mirror h|v|hv] [--opacity N] [--gray N] [--light F] [--angle F]\n"
     "      [--quality nearest|bilinear] [--shadow DEPTH[:RRGGBB]] [--background AARRGGBB] [--icon WxH[xBITS]]\n"
     "      [--max-pixels N]",
     RunConvert},
};

int pvUsage() {
    std::fprintf(stderr, "usage:\n");
    for (const sCommand& c : kCommands)
        std::fprintf(stderr, "  velmora-img %s %s\n", c.name, c.arguments);
    std::fprintf(stderr, "  velmora-img batch   (commands from standard input, one a line, arguments split by tabs)\n");
    return kExitUsage;
}

// One command with its arguments; kExitUsage when there is no such command.
int pvRun(int argc, char** argv) {
    for (const sCommand& c : kCommands)
        if (argc > 0 && std::strcmp(argv[0], c.name) == 0)
            return c.run(argc - 1, argv + 1);
    return kExitUsage;
}

// batch: each line of standard input is one command ("info<TAB>FILE", ...); after its output comes
// a line of its own, "\x1e" and the command's exit code. Ends with 0 at the end of the input.
int pvBatch() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> words;
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            words.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(&w[0]);
        const int rc = pvRun(int(argv.size()), argv.data());
        std::fflush(stderr);
        std::printf("\x1e%d\n", rc);
        std::fflush(stdout);
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return pvUsage();
    if (std::strcmp(argv[1], "batch") == 0 && argc == 2)
        return pvBatch();
    const int rc = pvRun(argc - 1, argv + 1);
    return rc == kExitUsage ? pvUsage() : rc;
}
