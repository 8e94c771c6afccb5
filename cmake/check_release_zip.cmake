# Makes the release zip from an already built tree with cpack and checks what it holds: exactly the
# expected files at its top, and a zlib1.dll built for the same machine as the programs beside it.
# Run with: cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DWORK=... -DZIP=name.zip
#                 -DEXPECTED=a,b,c -P check_release_zip.cmake
foreach(v CPACK CONFIG WORK ZIP EXPECTED)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} not given")
  endif()
endforeach()

string(REPLACE "," ";" EXPECTED "${EXPECTED}")

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/${ZIP})
  message(FATAL_ERROR "cpack did not make ${ZIP} (${rc}):\n${out}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${WORK}/${ZIP} RESULT_VARIABLE rc OUTPUT_VARIABLE listing)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list ${ZIP}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
list(SORT listing)
list(SORT EXPECTED)
if(NOT listing STREQUAL EXPECTED)
  message(FATAL_ERROR "${ZIP} holds:\n  ${listing}\nexpected:\n  ${EXPECTED}")
endif()

# The PE machine field: 0x14c for 32-bit x86, 0x8664 for x86-64.
function(pe_machine file out)
  file(READ ${file} lfanew OFFSET 60 LIMIT 4 HEX)
  string(SUBSTRING ${lfanew} 0 2 b0)
  string(SUBSTRING ${lfanew} 2 2 b1)
  math(EXPR offset "0x${b1}${b0} + 4")
  file(READ ${file} machine OFFSET ${offset} LIMIT 2 HEX)
  set(${out} ${machine} PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK}/${ZIP} WORKING_DIRECTORY ${WORK}/unpacked)
pe_machine(${WORK}/unpacked/Velmora.exe program)
pe_machine(${WORK}/unpacked/zlib1.dll zlib)
if(NOT program STREQUAL zlib)
  message(FATAL_ERROR "zlib1.dll is built for machine ${zlib}, Velmora.exe for ${program}")
endif()
message(STATUS "${ZIP}: ${listing}")
