# Every deliverable is built the same way: hidden visibility (only its own
# export macro publishes symbols), its own private copy of the utility
# library, no SOVERSION (libx.so gives the ini name libx.ini), and a RUNPATH
# of $ORIGIN so its own dependencies come from its folder.

function(zv_deliverable_properties target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
endfunction()

# zv_add_library(<target> SHARED|MODULE <sources>...)
# A shared library of the program folder; OUTPUT_NAME defaults to the target.
# Its interface is the list "exports.txt" beside the calling CMakeLists.txt
# (zv_export_interface).
function(zv_add_library target kind)
  add_library(${target} ${kind} ${ARGN})
  zv_deliverable_properties(${target})
  target_link_libraries(${target} PRIVATE common)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/exports.txt)
    zv_export_interface(${target} ${CMAKE_CURRENT_SOURCE_DIR}/exports.txt)
  endif()
endfunction()

# zv_add_program(<target> <sources>...)
function(zv_add_program target)
  add_executable(${target} ${ARGN})
  zv_deliverable_properties(${target})
  target_link_libraries(${target} PRIVATE common)
endfunction()

# zv_add_subfolders([EXCEPT <names>...])
# Adds every folder beside the calling CMakeLists.txt that has a CMakeLists.txt
# of its own, in name order, so that a new part needs no edit here.
function(zv_add_subfolders)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  file(GLOB parts LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(part ${parts})
    get_filename_component(name ${part} NAME)
    if(IS_DIRECTORY ${part} AND EXISTS ${part}/CMakeLists.txt AND NOT name IN_LIST ARG_EXCEPT)
      add_subdirectory(${part})
    endif()
  endforeach()
endfunction()

# zv_export_interface(<target> <list file>)
# Publishes from a deliverable exactly the names of its interface, listed one
# a line in the list file ('#' starts a comment). A line names a C export
# ("AVPLAY_Play"), or, after "c++ ", a C++ one by its demangled name
# ("c++ vtable for CImgBase"); a name ending in '*' stands for every name it
# begins ("AVPLAY_*", "c++ CImgBase::*"; such a C++ line has no blanks or
# parentheses). The linker's version script is made from the list, so a name
# not listed stays hidden; the list is kept in build*/exports/ under the
# library's file name, where the export check (scripts/check-exports.sh)
# compares every library of the program folder with it.
function(zv_export_interface target list)
  file(STRINGS ${list} lines)
  set(c_names "")
  set(cxx_names "")
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^c\\+\\+ (.*)$")
      set(name "${CMAKE_MATCH_1}")
      if(name MATCHES "[ ()]")
        if(name MATCHES "\\*$")
          message(FATAL_ERROR "${list}: a C++ pattern cannot hold blanks or parentheses: ${name}")
        endif()
        string(APPEND cxx_names "      \"${name}\";\n")
      else()
        string(APPEND cxx_names "      ${name};\n")
      endif()
    else()
      string(APPEND c_names "    ${line};\n")
    endif()
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  set(text "{\n  global:\n${c_names}")
  if(NOT cxx_names STREQUAL "")
    string(APPEND text "    extern \"C++\" {\n${cxx_names}    };\n")
  endif()
  string(APPEND text "  local: *;\n};\n")
  file(WRITE ${script} "${text}")
  target_link_options(${target} PRIVATE -Wl,--version-script=${script} -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/exports/$<TARGET_FILE_NAME:${target}>.txt INPUT ${list})
endfunction()
