// velmora-img: the image machinery from the command line. Loads a file into an image buffer and
// reports what came out (`info`) or dumps the buffer's bytes exactly as stored (`pixels`).
// Exit codes: 0 done, 1 no image loaded or output not written, 2 usage error.
#include "image/c32bpp_dib.h"
#include "platform/files.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Closes the output file however the command ends.
class cOutputFile {
public:
    explicit cOutputFile(const std::string& name) : m_file(plat::OpenFile(name, false, plat::IsWideSystem())) {}
    ~cOutputFile() {
        if (m_file != plat::kInvalidFile)
            plat::CloseFile(m_file);
    }
    cOutputFile(const cOutputFile&) = delete;
    cOutputFile& operator=(const cOutputFile&) = delete;
    bool IsOpen() const { return m_file != plat::kInvalidFile; }
    bool Write(const void* data, uint32_t count) { return plat::WriteFile(m_file, data, count); }

private:
    plat::hFile m_file;
};

bool pvLoad(c32bppDIB& dib, const char* fileName) {
    if (dib.LoadPicture_File(fileName) && dib.Handle() != 0)
        return true;
    std::fprintf(stderr, "velmora-img: no image loaded from %s\n", fileName);
    return false;
}

// info FILE: one line of JSON on stdout.
int pvInfo(int argc, char** argv) {
    if (argc != 1)
        return kExitUsage;
    c32bppDIB dib;
    if (!pvLoad(dib, argv[0]))
        return kExitFailed;
    // The icon sizes are filled once the icon reader exists; PNG and other images list none.
    std::printf("{\"width\":%d,\"height\":%d,\"imageType\":%d,\"alpha\":%s,\"iconSizes\":[]}\n",
                int(dib.Width()), int(dib.Height()), int(dib.ImageType()), dib.Alpha() ? "true" : "false");
    return kExitOk;
}

// pixels FILE OUT: the buffer as stored, rows bottom-up, BGRA, premultiplied.
int pvPixels(int argc, char** argv) {
    if (argc != 2)
        return kExitUsage;
    c32bppDIB dib;
    if (!pvLoad(dib, argv[0]))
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

struct sCommand {
    const char* name;
    const char* arguments;
    int (*run)(int argc, char** argv);
};
const sCommand kCommands[] = {
    {"info", "FILE", pvInfo},
    {"pixels", "FILE OUT", pvPixels},
};

int pvUsage() {
    std::fprintf(stderr, "usage:\n");
    for (const sCommand& c : kCommands)
        std::fprintf(stderr, "  velmora-img %s %s\n", c.name, c.arguments);
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return pvUsage();
    for (const sCommand& c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0) {
            const int rc = c.run(argc - 2, argv + 2);
            return rc == kExitUsage ? pvUsage() : rc;
        }
    return pvUsage();
}
