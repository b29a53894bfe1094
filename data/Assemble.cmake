# cmake -DSRC=<data source> -DDST=<bin/Data> -P Assemble.cmake
# Copies every data file that changed; build scripts stay behind.
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
foreach(f IN LISTS files)
  if(f MATCHES "^(CMakeLists\\.txt|Assemble\\.cmake)$")
    continue()
  endif()
  configure_file(${SRC}/${f} ${DST}/${f} COPYONLY)
endforeach()
