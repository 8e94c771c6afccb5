// The two memory regimes of velmora_bench; the inflate-only benchmark of the 32-bit bit buffer has
// no image buffers and keeps the fresh regime that main sets.
#include "bench_summary.h"

#include "platform/soft/soft_gdi.h"

#include <malloc.h>

void EnterRegime(eRegime regime) {
    if (regime == eRegime::Fresh) {
        // Large blocks straight from the system and back to it on free; nothing kept.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        plat::soft::KeepSparePixels(false);
        malloc_trim(0);
    } else {
        // Large blocks from the heap, which keeps what is freed for the next request.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
        plat::soft::KeepSparePixels(true);
    }
}

const char* RegimeName(eRegime regime) { return regime == eRegime::Fresh ? "fresh" : "recycled"; }
