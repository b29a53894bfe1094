# cmake -DSRC=<data source> -DDST=<bin/Data> [-DGENERATED=<generator state>] -P Assemble.cmake
# Copies every data file that changed; build scripts stay behind. Then
# removes every file of DST that neither the source folder nor the asset
# generator (its state file: "<hash> <path>" per line) declares, so no stale
# file can stand in for a missing one.
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
foreach(f IN LISTS files)
  if(f MATCHES "^(CMakeLists\\.txt|Assemble\\.cmake)$")
    continue()
  endif()
  configure_file(${SRC}/${f} ${DST}/${f} COPYONLY)
  set("keep:${f}" 1)
endforeach()
if(GENERATED AND EXISTS ${GENERATED})
  file(STRINGS ${GENERATED} generated)
  foreach(line IN LISTS generated)
    if(line MATCHES "^[0-9a-f]+ (.+)$")
      set("keep:${CMAKE_MATCH_1}" 1)
    endif()
  endforeach()
endif()
if(NOT GENERATED OR NOT EXISTS ${GENERATED})
  return()  # the generator has not said what it made: remove nothing
endif()
file(GLOB_RECURSE present RELATIVE ${DST} ${DST}/*)
foreach(f IN LISTS present)
  if(NOT DEFINED "keep:${f}")
    message(STATUS "Removing ${f}: no source declares it")
    file(REMOVE ${DST}/${f})
  endif()
endforeach()
