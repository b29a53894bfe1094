# QV_WERROR turns every warning into an error: the shipped tree of `make test`
# (make build-ship) fails on a compiler warning of the shipped build.
option(QV_WERROR "Compiler warnings fail the build" OFF)

function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
    -Wno-missing-field-initializers
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    $<$<CXX_COMPILER_ID:Clang>:-Wshadow>
    $<$<BOOL:${QV_WERROR}>:-Werror>)
  # GCC 12's optimiser reports a string literal joined to a temporary
  # std::string ("w" + std::to_string(n)) as an overlapping memcpy inside
  # the standard library; the report is false, and later releases drop it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
