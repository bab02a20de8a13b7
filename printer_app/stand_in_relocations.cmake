# Whether a shared library reaches functions through the dynamic linker: a
# GLOB_DAT (the function's address taken) or JUMP_SLOT (a call through the
# PLT) relocation that names it. Only then is the library's use bound to a
# definition of the program's own, which is how pelcor-printer-app stands in
# for functions inside PAPPL, libcups and avahi; a library that calls its
# own copy directly would leave the stand-in unused, unseen.
#
# Included by printer_app/CMakeLists.txt, and run as a script by the tests:
#   cmake -DLIBRARY=<library> -DFUNCTIONS=<a,b> -P stand_in_relocations.cmake
# which fails, naming them, when a function has no such relocation.

# Sets out_var to the functions of `functions` that `library` (symbolic
# links resolved) reaches without the dynamic linker.
function(pelcor_functions_bound_directly library functions out_var)
  if(NOT READELF_PROGRAM)
    find_program(READELF_PROGRAM readelf REQUIRED)
  endif()
  file(REAL_PATH "${library}" real)
  execute_process(COMMAND ${READELF_PROGRAM} --relocs --wide ${real} OUTPUT_VARIABLE relocations
    ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf could not read the relocations of ${real}: ${errors}")
  endif()
  set(direct)
  foreach(function IN LISTS functions)
    if(NOT relocations MATCHES "(GLOB_DAT|JUMP_SLOT)[ \t]+[0-9a-f]+ ${function}[ @]")
      list(APPEND direct ${function})
    endif()
  endforeach()
  set(${out_var} "${direct}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.20)
  string(REPLACE "," ";" FUNCTIONS "${FUNCTIONS}")
  pelcor_functions_bound_directly("${LIBRARY}" "${FUNCTIONS}" direct)
  if(direct)
    message(FATAL_ERROR "${LIBRARY} does not reach ${direct} through the dynamic linker")
  endif()
  message(STATUS "${LIBRARY} reaches ${FUNCTIONS} through the dynamic linker")
endif()
