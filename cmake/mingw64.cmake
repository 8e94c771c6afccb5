# The same Windows sources built for x86-64, so their tests run under 64-bit Wine on machines that
# cannot execute 32-bit x86 code. The product itself is the 32-bit build.
set(_vlm_triple x86_64-w64-mingw32)
set(_vlm_processor x86_64)
set(_vlm_emulator /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
