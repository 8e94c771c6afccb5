# Cross-compiles the Windows program for 32-bit x86 and runs its tests under Wine.
set(_vlm_triple i686-w64-mingw32)
set(_vlm_processor i686)
set(_vlm_emulator wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
