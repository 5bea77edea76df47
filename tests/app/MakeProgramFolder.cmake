# Makes a program folder for the tests that play through the real core:
# the libraries of bin/ linked in, libtalvore.so copied (the core finds its
# plug-ins beside its own file), every plug-in folder of bin/ with its
# plug-ins copied, and the test plug-in's folder.
#   cmake -DBIN=<bin> -DFAKE=<folder of the test plug-in> -DOUT=<folder> -P MakeProgramFolder.cmake
file(MAKE_DIRECTORY ${OUT})
file(GLOB libraries ${BIN}/*.so)
foreach(library ${libraries})
  get_filename_component(name ${library} NAME)
  if(name STREQUAL "libtalvore.so")
    file(COPY_FILE ${library} ${OUT}/${name} ONLY_IF_DIFFERENT)
  else()
    file(CREATE_LINK ${library} ${OUT}/${name} SYMBOLIC)
  endif()
endforeach()
file(GLOB folders LIST_DIRECTORIES true ${BIN}/plugin/avfile_* ${FAKE})
foreach(folder ${folders})
  get_filename_component(name ${folder} NAME)
  file(MAKE_DIRECTORY ${OUT}/plugin/${name})
  file(GLOB files ${folder}/*)
  foreach(file ${files})
    get_filename_component(fileName ${file} NAME)
    file(COPY_FILE ${file} ${OUT}/plugin/${name}/${fileName} ONLY_IF_DIFFERENT)
  endforeach()
endforeach()
