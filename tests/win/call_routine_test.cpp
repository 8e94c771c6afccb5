// The paths that only 32-bit x86 takes: the seam's call routine with callees of both conventions,
// and the calling-convention probe (ReadCode following an export's jumps, then the classifier) on
// machine code laid out by hand.
#include "formats/zlib_detect.h"
#include "platform/library.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

#if defined(__i386__)
// The shim gives the routine an ordinary C name for the measuring code below.
extern "C" intptr_t vlmTestCallShim(void* fn, const intptr_t* args, int count, uint32_t* lastError) {
    return plat::CallWithArgs(fn, args, count, *lastError);
}

// int32_t vlmTestStackShift(void* fn, const intptr_t* args, int count, uint32_t* lastError,
//                           intptr_t* result): calls plat::CallWithArgs and returns how far the
// stack pointer moved across the call, 0 when the call left it where it was. ebx holds the value
// from before the call; it is callee-saved, so a routine that clobbered it shows as a shift too.
extern "C" int32_t vlmTestStackShift(void* fn, const intptr_t* args, int count, uint32_t* lastError, intptr_t* result);
asm(".text\n"
    ".globl _vlmTestStackShift\n"
    ".def _vlmTestStackShift; .scl 2; .type 32; .endef\n"
    "_vlmTestStackShift:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    andl $-16, %esp\n"
    "    movl %esp, %ebx\n"
    "    pushl 20(%ebp)\n"
    "    pushl 16(%ebp)\n"
    "    pushl 12(%ebp)\n"
    "    pushl 8(%ebp)\n"
    "    call _vlmTestCallShim\n"
    "    addl $16, %esp\n"
    "    movl 24(%ebp), %ecx\n"
    "    movl %eax, (%ecx)\n"
    "    movl %esp, %eax\n"
    "    subl %ebx, %eax\n"
    "    leal -12(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

// Callees of both conventions for 0 to 5 arguments; each result tells the arguments' order.
using I = intptr_t;
I __stdcall Std0() { return 7; }
I __stdcall Std1(I a) { return a; }
I __stdcall Std2(I a, I b) { return a + 10 * b; }
I __stdcall Std3(I a, I b, I c) { return a + 10 * b + 100 * c; }
I __stdcall Std4(I a, I b, I c, I d) { return a + 10 * b + 100 * c + 1000 * d; }
I __stdcall Std5(I a, I b, I c, I d, I e) { return a + 10 * b + 100 * c + 1000 * d + 10000 * e; }
I __cdecl Cdecl0() { return 7; }
I __cdecl Cdecl1(I a) { return a; }
I __cdecl Cdecl2(I a, I b) { return a + 10 * b; }
I __cdecl Cdecl3(I a, I b, I c) { return a + 10 * b + 100 * c; }
I __cdecl Cdecl4(I a, I b, I c, I d) { return a + 10 * b + 100 * c + 1000 * d; }
I __cdecl Cdecl5(I a, I b, I c, I d, I e) { return a + 10 * b + 100 * c + 1000 * d + 10000 * e; }

// A callee that sets the system's error code, which the routine reads back right after the call.
I __stdcall StdFailing(I code) {
    ::SetLastError(DWORD(code));
    return -1;
}

struct sCallee {
    const char* convention;
    int count;
    void* fn;
};
const sCallee kCallees[] = {
    {"stdcall", 0, reinterpret_cast<void*>(&Std0)}, {"stdcall", 1, reinterpret_cast<void*>(&Std1)},
    {"stdcall", 2, reinterpret_cast<void*>(&Std2)}, {"stdcall", 3, reinterpret_cast<void*>(&Std3)},
    {"stdcall", 4, reinterpret_cast<void*>(&Std4)}, {"stdcall", 5, reinterpret_cast<void*>(&Std5)},
    {"cdecl", 0, reinterpret_cast<void*>(&Cdecl0)}, {"cdecl", 1, reinterpret_cast<void*>(&Cdecl1)},
    {"cdecl", 2, reinterpret_cast<void*>(&Cdecl2)}, {"cdecl", 3, reinterpret_cast<void*>(&Cdecl3)},
    {"cdecl", 4, reinterpret_cast<void*>(&Cdecl4)}, {"cdecl", 5, reinterpret_cast<void*>(&Cdecl5)},
};
const intptr_t kWeighed[] = {7, 1, 21, 321, 4321, 54321};

TEST(CallRoutine, StackPointerIsTheSameAfterTheCallWhateverTheConvention) {
    const intptr_t args[] = {1, 2, 3, 4, 5};
    for (const sCallee& c : kCallees) {
        SCOPED_TRACE(testing::Message() << c.convention << " with " << c.count << " arguments");
        uint32_t lastError = 99;
        intptr_t result = 0;
        // Many calls in a row: a routine off by one argument would drift further with each.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(vlmTestStackShift(c.fn, args, c.count, &lastError, &result), 0) << "call " << i;
        EXPECT_EQ(result, kWeighed[c.count]);
        EXPECT_EQ(lastError, 0u);
    }
}

TEST(CallRoutine, CalleePoppingMoreThanItWasGivenStillReturnsToABalancedStack) {
    // A function judged caller-cleans that really pops its five arguments, called with fewer: the
    // routine rebuilds the stack pointer from its own frame, not from what the callee did.
    const intptr_t args[] = {1, 2, 3, 4, 5};
    for (int given = 0; given <= 5; ++given) {
        SCOPED_TRACE(given);
        uint32_t lastError = 0;
        intptr_t result = 0;
        EXPECT_EQ(vlmTestStackShift(reinterpret_cast<void*>(&Std5), args, given, &lastError, &result), 0);
    }
}

TEST(CallRoutine, ReadsTheErrorCodeTheCalleeLeft) {
    const intptr_t args[] = {ERROR_ACCESS_DENIED};
    uint32_t lastError = 0;
    intptr_t result = 0;
    EXPECT_EQ(vlmTestStackShift(reinterpret_cast<void*>(&StdFailing), args, 1, &lastError, &result), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lastError, uint32_t(ERROR_ACCESS_DENIED));
}
#endif

// ---- the probe on code laid out by hand ---------------------------------------------------------

// Two readable pages followed by one that cannot be read, filled with NOPs.
class CodePages {
public:
    CodePages() {
        SYSTEM_INFO si;
        ::GetSystemInfo(&si);
        m_page = si.dwPageSize;
        m_base = static_cast<uint8_t*>(::VirtualAlloc(nullptr, 3 * m_page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!m_base)
            return;
        std::memset(m_base, 0x90, 2 * m_page);
        DWORD old = 0;
        ::VirtualProtect(m_base + 2 * m_page, m_page, PAGE_NOACCESS, &old);
    }
    ~CodePages() {
        if (m_base)
            ::VirtualFree(m_base, 0, MEM_RELEASE);
    }
    CodePages(const CodePages&) = delete;
    CodePages& operator=(const CodePages&) = delete;

    uint8_t* At(size_t offset) const { return m_base + offset; }
    // The first byte that cannot be read.
    uint8_t* End() const { return m_base + 2 * m_page; }
    bool Ok() const { return m_base != nullptr; }

    void Put(uint8_t* at, std::initializer_list<uint8_t> bytes) const { std::memcpy(at, bytes.begin(), bytes.size()); }
    // E9 rel32 at `at`, to `target`.
    void JumpRel(uint8_t* at, const uint8_t* target) const {
        at[0] = 0xE9;
        const int32_t rel = int32_t(target - (at + 5));
        std::memcpy(at + 1, &rel, 4);
    }
    // FF 25 [slot] at `at`, the slot holding `target` (32-bit x86: the slot's address is absolute).
    void JumpThrough(uint8_t* at, uint8_t* slot, const uint8_t* target) const {
        at[0] = 0xFF;
        at[1] = 0x25;
        const uint32_t s = uint32_t(reinterpret_cast<uintptr_t>(slot));
        std::memcpy(at + 2, &s, 4);
        if (slot < End())
            std::memcpy(slot, &target, sizeof target);
    }

private:
    uint8_t* m_base = nullptr;
    size_t m_page = 0;
};

// A body ending in the callee-cleans return of three arguments, and one ending in a plain return.
const std::vector<uint8_t> kStdcallBody = {0x55, 0x8B, 0xEC, 0x8B, 0x45, 0x08, 0x5D, 0xC2, 0x0C, 0x00};
const std::vector<uint8_t> kCdeclBody = {0x55, 0x8B, 0xEC, 0x8B, 0x45, 0x08, 0x5D, 0xC3};

struct sProbeCase {
    const char* name;
    // Lays the code out; returns the entry point and where the bytes read must come from (null
    // when nothing may be read).
    std::function<std::pair<uint8_t*, uint8_t*>(const CodePages&)> layout;
    size_t readable;               // bytes ReadCode must deliver (at most the 64 asked for)
    eCallingConvention convention; // ClassifyCallingConvention on what was read
};

void PutBody(uint8_t* at, const std::vector<uint8_t>& body) { std::memcpy(at, body.data(), body.size()); }

std::vector<sProbeCase> ProbeCases() {
    std::vector<sProbeCase> cases = {
        {"no jump, stdcall body",
         [](const CodePages& m) {
             PutBody(m.At(0x100), kStdcallBody);
             return std::make_pair(m.At(0x100), m.At(0x100));
         },
         64, eCallingConvention::Stdcall},
        {"E9 forward to a cdecl body",
         [](const CodePages& m) {
             m.JumpRel(m.At(0x10), m.At(0x800));
             PutBody(m.At(0x800), kCdeclBody);
             return std::make_pair(m.At(0x10), m.At(0x800));
         },
         64, eCallingConvention::Cdecl},
        {"E9 backward to a stdcall body",
         [](const CodePages& m) {
             m.JumpRel(m.At(0x900), m.At(0x40));
             PutBody(m.At(0x40), kStdcallBody);
             return std::make_pair(m.At(0x900), m.At(0x40));
         },
         64, eCallingConvention::Stdcall},
        {"four E9 hops are followed",
         [](const CodePages& m) {
             for (int i = 0; i < 4; ++i)
                 m.JumpRel(m.At(0x100 + 0x10 * i), m.At(0x100 + 0x10 * (i + 1)));
             PutBody(m.At(0x140), kCdeclBody);
             return std::make_pair(m.At(0x100), m.At(0x140));
         },
         64, eCallingConvention::Cdecl},
        {"a fifth hop is not: the read starts at that jump",
         [](const CodePages& m) {
             for (int i = 0; i < 5; ++i)
                 m.JumpRel(m.At(0x100 + 0x10 * i), m.At(0x100 + 0x10 * (i + 1)));
             PutBody(m.At(0x150), kCdeclBody);
             return std::make_pair(m.At(0x100), m.At(0x140));
         },
         64, eCallingConvention::Cdecl},
        {"the read stops where readable memory ends",
         [](const CodePages& m) {
             m.JumpRel(m.At(0), m.End() - 10);
             return std::make_pair(m.At(0), m.End() - 10);
         },
         10, eCallingConvention::NoReturnFound},
        {"a return split by the end of readable memory is not found",
         [](const CodePages& m) {
             m.Put(m.End() - 2, {0xC2, 0x0C});
             return std::make_pair(m.End() - 2, m.End() - 2);
         },
         2, eCallingConvention::NoReturnFound},
        {"a jump into unreadable memory reads nothing",
         [](const CodePages& m) {
             m.JumpRel(m.At(0), m.End() + 16);
             return std::make_pair(m.At(0), static_cast<uint8_t*>(nullptr));
         },
         0, eCallingConvention::NoReturnFound},
    };
#if defined(__i386__)
    // FF 25 names its slot by absolute address only on 32-bit x86.
    cases.push_back({"FF 25 through a slot",
                     [](const CodePages& m) {
                         m.JumpThrough(m.At(0x20), m.At(0x400), m.At(0xA00));
                         PutBody(m.At(0xA00), kStdcallBody);
                         return std::make_pair(m.At(0x20), m.At(0xA00));
                     },
                     64, eCallingConvention::Stdcall});
    cases.push_back({"E9 then FF 25, as an import thunk behind a jump table",
                     [](const CodePages& m) {
                         m.JumpRel(m.At(0x30), m.At(0x300));
                         m.JumpThrough(m.At(0x300), m.At(0x500), m.At(0xB00));
                         PutBody(m.At(0xB00), kCdeclBody);
                         return std::make_pair(m.At(0x30), m.At(0xB00));
                     },
                     64, eCallingConvention::Cdecl});
    cases.push_back({"FF 25 whose slot cannot be read reads nothing",
                     [](const CodePages& m) {
                         m.JumpThrough(m.At(0x20), m.End() + 8, nullptr);
                         return std::make_pair(m.At(0x20), static_cast<uint8_t*>(nullptr));
                     },
                     0, eCallingConvention::NoReturnFound});
    cases.push_back({"FF 25 through a null slot reads nothing",
                     [](const CodePages& m) {
                         m.JumpThrough(m.At(0x20), m.At(0x600), nullptr);
                         return std::make_pair(m.At(0x20), static_cast<uint8_t*>(nullptr));
                     },
                     0, eCallingConvention::NoReturnFound});
#endif
    return cases;
}

TEST(ConventionProbe, ReadCodeFollowsJumpsAndStaysWithinReadableMemory) {
    for (const sProbeCase& c : ProbeCases()) {
        SCOPED_TRACE(c.name);
        CodePages pages;
        ASSERT_TRUE(pages.Ok());
        const auto [entry, source] = c.layout(pages);
        uint8_t code[64];
        std::memset(code, 0xCC, sizeof code);
        const size_t n = plat::ReadCode(entry, code, sizeof code);
        ASSERT_EQ(n, c.readable);
        if (source) {
            EXPECT_EQ(std::memcmp(code, source, n), 0) << "read from the wrong place";
        }
        if (plat::CallingConventionMatters()) {
            EXPECT_EQ(ClassifyCallingConvention(code, n), c.convention);
        }
    }
}

} // namespace
