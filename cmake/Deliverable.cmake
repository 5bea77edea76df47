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
# It publishes what its export macro marks; the list "exports.txt" beside
# the calling CMakeLists.txt names its interface (zv_export_interface).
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
# Publishes from a library what its export macro marks (the names its own
# objects define with default visibility) and hides everything else: the
# standard library's template instances and type information, and what its
# static libraries bring (a version script made before each link,
# scripts/version-script.sh). The list file names the library's interface,
# one name a line ('#' starts a comment; C++ names demangled; a name ending
# in '*' stands for every name it begins); it is kept for the export check.
function(zv_export_interface target list)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/version-script.sh ${script} "$<TARGET_OBJECTS:${target}>"
    COMMAND_EXPAND_LISTS VERBATIM)
  target_link_options(${target} PRIVATE -Wl,--version-script=${script} ${ZV_NO_UNDEFINED})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/version-script.sh)
  zv_keep_export_list(${target} ${list})
endfunction()

# zv_keep_export_list(<target> <list file>)
# Keeps the list of a library's interface in build*/exports/ under the
# library's file name, where the export check (scripts/check-exports.sh, a
# test) compares what every library of the program folder exports with it.
function(zv_keep_export_list target list)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/exports/$<TARGET_FILE_NAME:${target}>.txt INPUT ${list})
endfunction()
