// mdStartup: the process's entry procedure, which prepares the process and shows the main window.
#pragma once

namespace app {

// Leaves data-execution prevention on, lets pending messages through, initialises visual styles and
// shows FrmMain. True while a window is loaded, so the caller should run the message loop.
bool Main() noexcept;

} // namespace app
