// Calls through a function address with a run-time number of arguments. On 32-bit x86 a function
// may pop its own arguments (stdcall) or leave them to the caller (cdecl); a small routine of ours
// keeps the caller's stack pointer in a register both conventions preserve and restores it after
// the call, so either kind returns to a balanced stack. On x86-64 there is one convention.
#include "platform/library.h"
#include "platform/typed_call.h"

#include <windows.h>

#if defined(__i386__)
// intptr_t vlmCallKeepingStack(void* fn, const intptr_t* args, int count), cdecl. ebp holds the
// frame across the call (callee-saved in both conventions); esp is rebuilt from it afterwards.
extern "C" intptr_t vlmCallKeepingStack(void* fn, const intptr_t* args, int count);
asm(".text\n"
    ".globl _vlmCallKeepingStack\n"
    ".def _vlmCallKeepingStack; .scl 2; .type 32; .endef\n"
    "_vlmCallKeepingStack:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    movl 12(%ebp), %esi\n" // args
    "    movl 16(%ebp), %ecx\n" // count
    "    leal (,%ecx,4), %eax\n"
    "    subl %eax, %esp\n"
    "    andl $-16, %esp\n" // the callee finds its first argument 16-byte aligned
    "    xorl %edx, %edx\n"
    "1:  cmpl %ecx, %edx\n"
    "    jge 2f\n"
    "    movl (%esi,%edx,4), %eax\n"
    "    movl %eax, (%esp,%edx,4)\n" // first argument lowest, as both conventions expect
    "    incl %edx\n"
    "    jmp 1b\n"
    "2:  call *8(%ebp)\n"
    "    leal -4(%ebp), %esp\n" // whatever the callee popped or left
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n");
#endif

namespace plat {

intptr_t CallWithArgs(void* fn, const intptr_t* a, int count, uint32_t& lastError) noexcept {
    if (count < 0 || count > 5) {
        lastError = 0;
        return 0;
    }
    ::SetLastError(0);
#if defined(__i386__)
    const intptr_t result = vlmCallKeepingStack(fn, a, count);
#else
    const intptr_t result = detail::CallTyped(fn, a, count);
#endif
    lastError = ::GetLastError();
    return result;
}

} // namespace plat
