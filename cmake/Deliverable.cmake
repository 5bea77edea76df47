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
function(zv_add_library target kind)
  add_library(${target} ${kind} ${ARGN})
  zv_deliverable_properties(${target})
  target_link_libraries(${target} PRIVATE common)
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
