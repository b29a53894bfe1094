# What keeps a build short without changing what it builds: a compiler cache
# and a fast linker when the machine has them (scripts/install-deps.sh
# installs both), precompiled headers in the clang trees, and unity batches
# where QV_UNITY and QV_TEST_UNITY ask for them.

# ccache keeps its cache outside the tree (~/.cache/ccache), so a fresh clone
# in another folder finds what an earlier one compiled: the Makefile exports
# CCACHE_BASEDIR and CCACHE_NOHASHDIR for that. An empty cache costs nothing.
find_program(QV_CCACHE ccache)
if(QV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE})
endif()

# mold links the large test programs several times faster than ld.bfd.
find_program(QV_MOLD mold)
if(QV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Unity batches: a target's sources compiled a few files at a time, each
# batch as one file. Most of a file's compile time goes to the headers it
# parses and the templates it instantiates, once per batch instead. The
# batches are made at configure time (scripts/source_batches.py) so that no
# file of a batch spells a name another one defines at file level: the batch
# means what its files mean alone. The Makefile configures before every
# build, which makes them again (by hand: a redefinition between two files of
# a batch goes with `cmake <tree>`).
# - QV_TEST_UNITY: the test programs' own sources (the sanitizer, thread and
#   shipped trees of `make test`);
# - QV_UNITY: the libraries of the game too (every tree of `make test`, and
#   `make run`, whose configuration the shipped tree is). gcc spends most of
#   a file's -O2 compile on the headers it parses, so the game players run
#   builds in about half the time.
# A source that leans on an include of a file before it in its batch would
# compile there and nowhere else. gcc's trees include a batch's files in the
# reverse order of clang's, so every file of a batch comes after the others
# in one of the two: such a source fails in one of them unless files on both
# sides of it include what it lacks. The clang trees precompile the standard
# headers, so a missing standard include shows in the gcc trees only.
# (`make bench` still compiles every file alone.)
option(QV_TEST_UNITY "Compile the test programs' own sources in unity batches" OFF)
option(QV_UNITY "Compile the game's libraries in unity batches" OFF)
set(QV_UNITY_SIZE 12 CACHE STRING "Files per unity batch at most")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# qv_unity_batches(<target> <source>...)
function(qv_unity_batches target)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/source_batches.py
      --size ${QV_UNITY_SIZE} ${ARGN}
    OUTPUT_VARIABLE batches RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/source_batches.py failed for ${target}")
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A batch includes its files in the order of the target's sources.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    get_target_property(sources ${target} SOURCES)
    list(REVERSE sources)
    set_target_properties(${target} PROPERTIES SOURCES "${sources}")
  endif()
  # gcc takes the files a batch includes for headers, and a test of a fixture
  # in an unnamed namespace for a type a header would give two meanings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${batches}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^([0-9]+):.*" "\\1" number "${line}")
    string(REGEX REPLACE "^[0-9]+:" "" path "${line}")
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${number}")
  endforeach()
endfunction()

# Precompiled headers (clang: the sanitizer, thread and fuzz trees): the
# standard headers most files include are parsed once per library or test
# program instead of once per file. Each target makes its own (their flags
# differ). A file that forgets an include of its own still fails where none
# is precompiled: the shipped build (gcc) and clang-tidy (scripts/tidy-tree.py
# drops them from the commands it reuses). ccache keeps a compile that uses
# one only with its pch sloppiness (the Makefile sets it) and a header made
# without a timestamp.
option(QV_PCH "Precompile the common headers of each library and test program (clang)" ON)
# CMake marks the generated header a system header, which would silence the
# warnings of the checkout's headers a target adds to it.
set(CMAKE_PCH_PROLOGUE "")
set(QV_PCH_HEADERS <algorithm> <atomic> <cmath> <cstdint> <cstdlib> <cstring> <functional> <map> <memory> <mutex>
  <set> <string> <string_view> <unordered_map> <vector>)
# gcc precompiles them only for the tests' own code (TEST_CODE) and only where
# QV_PCH_GCC asks: in the shipped tree of `make test` (make build-ship), where
# the tests are built beside the game with the game's compiler. The game's own
# code is compiled there exactly as `make run` compiles it.
option(QV_PCH_GCC "Precompile the common headers of the test programs with gcc too" OFF)
# qv_precompile(<target> [TEST_CODE] [<header>...])
function(qv_precompile target)
  cmake_parse_arguments(P "TEST_CODE" "" "" ${ARGN})
  if(QV_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE ${QV_PCH_HEADERS} ${P_UNPARSED_ARGUMENTS})
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  elseif(QV_PCH AND QV_PCH_GCC AND P_TEST_CODE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${target} PRIVATE ${QV_PCH_HEADERS} ${P_UNPARSED_ARGUMENTS})
  endif()
endfunction()

# qv_precompile_from(<target> <donor>): the target compiles with the headers
# the donor precompiled (when it did): for programs of a file or two each,
# with the donor's flags (defines may be added), which would spend as long on
# a header of their own as they save with it.
function(qv_precompile_from target donor)
  get_target_property(headers ${donor} PRECOMPILE_HEADERS)
  if(headers)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()
