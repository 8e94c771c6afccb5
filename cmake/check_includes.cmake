# Fails when a file of a layer names a header by a path that climbs out of its folder
# (#include "../x.h"): the compiler finds such a file beside the includer, around the layer's
# include root. Run with: cmake -DFOLDER=<layer folder> -DSTAMP=<file> -P check_includes.cmake
file(GLOB_RECURSE files ${FOLDER}/*.h ${FOLDER}/*.cpp ${FOLDER}/*.c ${FOLDER}/*.rc)
set(bad "")
foreach(f IN LISTS files)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][.][.]")
  foreach(line IN LISTS lines)
    string(APPEND bad "\n  ${f}: ${line}")
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "Headers must be named from their layer's folder (\"layer/file.h\"), not by climbing out of "
                      "the includer's folder:${bad}")
endif()
file(TOUCH ${STAMP})
