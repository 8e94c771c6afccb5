# The release zip of the Windows build: Velmora-<version>-win32.zip with the program, the designer,
# velmora-img, the cdecl zlib1.dll that MinGW's zlib package provides, and a short readme.
# `cmake --build <dir> --target package` makes it in the build directory.
if(NOT WIN32)
  return()
endif()

install(TARGETS Velmora velmora-img RUNTIME DESTINATION . COMPONENT runtime)
if(TARGET VelmoraDesigner)
  install(TARGETS VelmoraDesigner RUNTIME DESTINATION . COMPONENT runtime)
endif()

# The program looks for zlib1.dll at run time and uses it when it is caller-cleans; the toolchain's
# own copy matches the build's architecture.
find_file(VELMORA_ZLIB_DLL zlib1.dll PATHS ${CMAKE_FIND_ROOT_PATH} PATH_SUFFIXES lib bin NO_DEFAULT_PATH)
if(VELMORA_ZLIB_DLL)
  install(FILES ${VELMORA_ZLIB_DLL} DESTINATION . COMPONENT runtime)
else()
  message(WARNING "zlib1.dll not found under ${CMAKE_FIND_ROOT_PATH}: the release zip will lack it")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/docs/release-readme.txt DESTINATION . RENAME README.txt COMPONENT runtime)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_velmora_arch win32)
else()
  set(_velmora_arch win64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Velmora)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(_velmora_zip_name Velmora-${PROJECT_VERSION}-${_velmora_arch})
set(CPACK_PACKAGE_FILE_NAME ${_velmora_zip_name})
# Files at the top of the zip, not inside a folder named after it.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The zip's contents, checked from the finished build (cpack installs what is built; it builds nothing).
set(_velmora_zip_files README.txt Velmora.exe velmora-img.exe zlib1.dll)
if(TARGET VelmoraDesigner)
  list(APPEND _velmora_zip_files VelmoraDesigner.exe)
endif()
string(REPLACE ";" "," _velmora_zip_files "${_velmora_zip_files}") # one argument through any command line
set(_velmora_zip_check
    ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
    -DWORK=${CMAKE_BINARY_DIR}/release-zip-check -DZIP=${_velmora_zip_name}.zip -DEXPECTED=${_velmora_zip_files}
    -P ${CMAKE_SOURCE_DIR}/cmake/check_release_zip.cmake)
add_test(NAME release_zip COMMAND ${_velmora_zip_check})
# The end-to-end test of the zip's programs starts from the zip this test leaves behind.
set_tests_properties(release_zip PROPERTIES FIXTURES_SETUP velmora_release_zip)
# The same check as a target, for builds whose tests cannot run here (ctest would start their test
# programs to list them).
add_custom_target(check_release_zip COMMAND ${_velmora_zip_check} VERBATIM)
