# Every header compiles on its own: a header that leans on an include its
# includer happens to make builds in one tree and breaks in the next (the
# default configuration compiles each file alone; the trees of `make test`
# batch them and precompile the standard headers, which hides it).
#
# QV_HEADER_CHECK builds the object library qv_headers_alone: one generated
# source per header of the checkout, which includes it twice (the second time
# shows a header without `#pragma once`) and nothing else, compiled with the
# tree's flags but never in a unity batch nor with a precompiled header. A
# header that does not compile alone fails the build, and with it
# `make test` (the sanitizer tree turns it on). The sources are compiled at
# -O0 without debug information: a header alone makes almost no code, and the
# parse is the whole cost. A new header is picked up at the next configure
# (the Makefile configures before every build).
option(QV_HEADER_CHECK "Compile every header of the checkout on its own (needs QV_TESTS)" OFF)

function(qv_header_check)
  set(folders platform engine network Common Game MainMenu progression shell tests tools bench fuzz)
  set(globs)
  foreach(folder IN LISTS folders)
    list(APPEND globs ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  endforeach()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${globs})
  set(out ${CMAKE_BINARY_DIR}/headers-alone)
  set(srcs)
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${header})
    set(src ${out}/${rel}.cpp)
    # Written only when its text changes, so a configure recompiles nothing.
    file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${rel}\"\n#include \"${rel}\"\n" @ONLY)
    list(APPEND srcs ${src})
  endforeach()
  # A header's generated source that outlived its header would still be
  # listed nowhere; clear those so the folder mirrors the checkout.
  file(GLOB_RECURSE generated ${out}/*.cpp)
  foreach(src IN LISTS generated)
    if(NOT src IN_LIST srcs)
      file(REMOVE ${src})
    endif()
  endforeach()

  # The precompiled bases (scripts/header_bases.py): a header starts from the
  # base that spares it the most of those it includes itself (several
  # headers joined by "|" make one base), which spares parsing them again and
  # hides nothing. A base that no header or folder holds any more fails the
  # configure. Chosen for speed alone: the headers most others include, and
  # the standard headers the lowest layers include most.
  set(bases "Ui/Control.h" "system/String.h" "Ui/View.h" "tools/assetlib/Bytes.h" "Ui/PyroEffect.h"
    "system/Resource.h" "platform/memory/LargeBlocks.h" "system/XML.h" "platform/particles/Particles.h"
    "Sound/SoundManager.h" "Game/animals/Cat.h" "<gtest/gtest.h>"
    "<cstdint>" "<cstdint>|<string>" "<cstdint>|<vector>" "<cstdint>|<memory>" "<cstdint>|<string>|<vector>"
    "<cstdint>|<string>|<vector>|<memory>")
  set(folders ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/bench/common ${CMAKE_SOURCE_DIR}
    ${CMAKE_SOURCE_DIR}/engine/src ${CMAKE_SOURCE_DIR}/tools)
  set(args --root ${CMAKE_SOURCE_DIR})
  foreach(folder IN LISTS folders)
    list(APPEND args --include ${folder})
  endforeach()
  foreach(base IN LISTS bases)
    list(APPEND args --base ${base})
  endforeach()
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/header_bases.py ${args} ${headers}
    OUTPUT_VARIABLE chosen RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/header_bases.py failed")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${chosen}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^([0-9]+):.*" "\\1" number "${line}")
    string(REGEX REPLACE "^[0-9]+:" "" header "${line}")
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${header})
    list(APPEND srcs_${number} ${out}/${rel}.cpp)
  endforeach()

  find_package(GTest REQUIRED)
  pkg_check_modules(QVHEADERDEP REQUIRED IMPORTED_TARGET x11 xtst vorbisenc vorbis ogg)
  find_package(benchmark REQUIRED)
  list(LENGTH bases count)
  foreach(number RANGE ${count})
    if(NOT srcs_${number})
      continue()
    endif()
    set(target qv_headers_alone_${number})
    add_library(${target} OBJECT ${srcs_${number}})
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    # What the headers of every folder may include: the game and its
    # libraries, the external libraries of the platform layer and the
    # engine's readers, the test framework, the tests' root and the libraries
    # of their fixtures and of the end-to-end tests' input, the asset
    # generators' libraries, the benchmarks' helpers.
    target_link_libraries(${target} PRIVATE qv_game qv::external PkgConfig::QVXMLPACK
      GTest::gtest GTest::gmock PkgConfig::QVHEADERDEP)
    target_include_directories(${target} PRIVATE ${folders})
    if(TARGET qv_assetlib)
      target_link_libraries(${target} PRIVATE qv_assetlib)
    endif()
    target_link_libraries(${target} PRIVATE benchmark::benchmark)
    qv_warnings(${target})
    target_compile_options(${target} PRIVATE -O0 -g0)
    if(number GREATER 0)
      math(EXPR index "${number} - 1")
      list(GET bases ${index} base)
      string(REPLACE "|" ";" parts "${base}")
      set(spelled)
      foreach(part IN LISTS parts)
        if(NOT part MATCHES "^<")
          set(part "\"${part}\"")
        endif()
        list(APPEND spelled ${part})
      endforeach()
      target_precompile_headers(${target} PRIVATE ${spelled})
      if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
      endif()
    endif()
    list(APPEND targets ${target})
  endforeach()
  add_custom_target(qv_headers_alone DEPENDS ${targets})
endfunction()

if(QV_HEADER_CHECK)
  if(NOT QV_TESTS)
    message(FATAL_ERROR "QV_HEADER_CHECK needs QV_TESTS (the tests' headers use the test framework)")
  endif()
  qv_header_check()
endif()
