# A sanitizer tree is built to run the tests, whose reports name each
# frame's file and line: line tables serve them. The full debug information
# (types, variables, scopes) costs about a quarter of each compile, and each
# test process that symbolizes a stack (a leak report, or only a suppressed
# leak) reads the debug information of every library it loaded. The last -g
# level given wins, so every compile of such a tree gets line tables only;
# ZV_FULL_DEBUG_INFO keeps the full information for a debugger.
option(ZV_FULL_DEBUG_INFO "Full debug information in the sanitizer trees" OFF)
if((ZV_SANITIZE OR ZV_TSAN) AND NOT ZV_FULL_DEBUG_INFO)
  add_compile_options(-g1)
endif()
