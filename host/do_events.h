// Processing the pending window messages once, at the fixed points where a handler lets the
// window breathe (redraws, other clicks) before it goes on.
#pragma once

namespace host {

// Dispatches every message already queued for this thread, then returns. A WM_QUIT met on the
// way is put back so that the main loop still sees it.
void DoEvents() noexcept;

} // namespace host

namespace host {

// The thread's main loop: runs until WM_QUIT and returns its exit code.
int RunMessageLoop() noexcept;

} // namespace host
