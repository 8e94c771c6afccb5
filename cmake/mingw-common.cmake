# What the two MinGW-w64 toolchain files share; each sets _vlm_triple, _vlm_processor and
# _vlm_emulator before it includes this file. The -posix compilers give std::thread and friends.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${_vlm_processor})
set(CMAKE_C_COMPILER ${_vlm_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vlm_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_vlm_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_vlm_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_vlm_emulator})
