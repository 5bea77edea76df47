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
