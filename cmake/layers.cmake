# Each folder of the product is a layer and a library, velmora_<folder>. A layer's include root
# holds its own folder and nothing else, so "<folder>/file.h" finds a header only in the layers a
# library links; libraries link only the layers below them. A file therefore sees its own layer and
# the layers beneath it, and an include of a higher layer's header does not compile
# (docs/architecture.md has the picture).

# The include root of `folder` for `target`: a directory of the build that holds one link, named
# like the folder, to the folder itself.
function(velmora_layer_include target scope folder)
  set(root ${CMAKE_BINARY_DIR}/layers/${folder})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
  # Every file of the folder is checked again whenever one changes.
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  set(stamp ${CMAKE_BINARY_DIR}/layers/${folder}.includes-checked)
  if(NOT TARGET velmora_${folder}_includes)
    add_custom_command(OUTPUT ${stamp}
                       COMMAND ${CMAKE_COMMAND} -DFOLDER=${CMAKE_SOURCE_DIR}/${folder} -DSTAMP=${stamp}
                               -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
                       DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
                       COMMENT "Checking the includes of ${folder}/")
    add_custom_target(velmora_${folder}_includes DEPENDS ${stamp})
  endif()
  add_dependencies(${target} velmora_${folder}_includes)
endfunction()

# velmora_layer(folder SOURCES a.cpp ... LINKS lower layers and system libraries)
function(velmora_layer folder)
  cmake_parse_arguments(L "" "" "SOURCES;LINKS" ${ARGN})
  add_library(velmora_${folder} STATIC ${L_SOURCES})
  velmora_layer_include(velmora_${folder} PUBLIC ${folder})
  target_link_libraries(velmora_${folder} PUBLIC ${L_LINKS})
  velmora_options(velmora_${folder})
endfunction()
