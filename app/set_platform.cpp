// Windows side of "Set". The redirection calls are looked up at run time: 32-bit Windows before
// XP SP2 lacks them, and on 32-bit Windows they exist but fail, both of which simply mean "nothing
// to redirect".
#include "app/set_platform.h"

#include "app/sys_dir.h"
#include "host/do_events.h"
#include "host/form.h"
#include "host/test_log.h"

#include <vector>

namespace app {
namespace {

template <typename F> F pvKernelProc(const char* name) noexcept {
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    return kernel ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(kernel, name))) : nullptr;
}

std::string pvEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

} // namespace

bool cWin32SetPlatform::DisableRedirection(void*& saved) noexcept {
    using tDisable = BOOL(WINAPI*)(PVOID*);
    saved = nullptr;
    auto disable = pvKernelProc<tDisable>("Wow64DisableWow64FsRedirection");
    const bool ok = disable && disable(&saved);
    TestLog("redirection-off ok=%d", ok ? 1 : 0);
    return ok;
}

bool cWin32SetPlatform::RevertRedirection(void* saved) noexcept {
    using tRevert = BOOL(WINAPI*)(PVOID);
    auto revert = pvKernelProc<tRevert>("Wow64RevertWow64FsRedirection");
    const bool ok = revert && revert(saved);
    TestLog("redirection-revert ok=%d", ok ? 1 : 0);
    return ok;
}

std::string cWin32SetPlatform::SystemDirectory() noexcept { return GetSysDir(); }

std::string cWin32SetPlatform::QuoteText() noexcept {
    try {
        const int len = ::GetWindowTextLengthA(m_quoteBox);
        if (len <= 0)
            return {};
        std::string text(static_cast<size_t>(len) + 1, '\0');
        const int got = ::GetWindowTextA(m_quoteBox, &text[0], len + 1);
        text.resize(got > 0 && got <= len ? static_cast<size_t>(got) : 0);
        return text;
    } catch (...) {
        return {};
    }
}

std::string cWin32SetPlatform::CurrentDriveEntry() noexcept {
    try {
        return host::DriveListCurrent(m_driveList);
    } catch (...) {
        return {};
    }
}

void cWin32SetPlatform::DoEvents() noexcept { host::DoEvents(); }

bool cWin32SetPlatform::Start(const std::string& executable, const std::string& commandLine, uint32_t& error) noexcept {
    try {
        TestLog("start exe=%s cmdline=%s", executable.c_str(), commandLine.c_str());
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_SHOWNORMAL; // a normal window that takes the focus
        PROCESS_INFORMATION pi = {};
        // CreateProcess may write into the command line, so it gets a copy it owns.
        std::vector<char> cmd(commandLine.begin(), commandLine.end());
        cmd.push_back('\0');
        if (!::CreateProcessA(executable.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            error = ::GetLastError();
            TestLog("start failed error=%lu", static_cast<unsigned long>(error));
            return false;
        }
        ::CloseHandle(pi.hThread);
        m_process.Reset(pi.hProcess);
        TestLog("started pid=%lu", static_cast<unsigned long>(pi.dwProcessId));
        return true;
    } catch (...) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
}

bool cWin32SetPlatform::WaitForExit(uint32_t& exitCode, uint32_t& error) noexcept {
    if (!m_process) {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    HANDLE process = m_process.Get();
    for (;;) {
        // Sleeps until the process ends or a message arrives; messages are handled in between,
        // so the window repaints and can be closed while fsutil works. Input already in the queue
        // counts too: a paint request that arrived while the queue was being looked at (below) would
        // otherwise not wake the wait until some later message did.
        const DWORD r = ::MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0)
            break;
        if (r != WAIT_OBJECT_0 + 1) {
            error = ::GetLastError();
            m_process.Reset();
            return false;
        }
        host::DoEvents();
        MSG quit;
        if (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
            // The thread is being asked to end; the outcome no longer has anyone to tell.
            error = ERROR_CANCELLED;
            m_process.Reset();
            return false;
        }
    }
    DWORD code = 0;
    const bool ok = ::GetExitCodeProcess(process, &code) != 0;
    if (!ok)
        error = ::GetLastError();
    m_process.Reset();
    exitCode = code;
    TestLog("exited ok=%d code=%lu", ok ? 1 : 0, static_cast<unsigned long>(code));
    return ok;
}

void cWin32SetPlatform::SetBusy(bool busy) noexcept {
    ::EnableWindow(m_setButton, busy ? FALSE : TRUE);
    TestLog("busy %d", busy ? 1 : 0);
}

void cWin32SetPlatform::ShowMessage(const std::string& text, bool isError) noexcept {
    if (TestLogOn()) {
        try {
            TestLog("message caption=%s error=%d text=%s", kMessageCaption, isError ? 1 : 0, pvEscaped(text).c_str());
        } catch (...) {
        }
    }
    ::MessageBoxA(m_owner, text.c_str(), kMessageCaption, MB_OK | MB_APPLMODAL | (isError ? MB_ICONERROR : 0));
    TestLog("message closed");
}

} // namespace app
