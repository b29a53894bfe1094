# Script mode (cmake -P), run after a test program is linked: writes one
# add_test() per GoogleTest suite of PROGRAM into OUTPUT (short suites of the
# record COSTS bundled, their names into BUNDLED), or with EACH_TEST one per
# test (see SuiteTests.cmake).
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIRECTORY}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${errors}")
endif()

# The listing: a suite's name at the start of a line, ending with a dot
# (typed and parameterised suites add "  # ..."), then its tests indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(count_${suite} 0)
    set(tests_${suite})
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    set(test ${CMAKE_MATCH_1})
    # Disabled tests run only when a test starts them itself.
    if(NOT test MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      math(EXPR count_${suite} "${count_${suite}} + 1")
      list(APPEND tests_${suite} ${test})
    endif()
  endif()
endforeach()

# The record's whole seconds per suite (ctest's lines "<name> <runs> <cost>").
if(COSTS AND EXISTS "${COSTS}" AND NOT EACH_TEST AND BUNDLE_SECONDS GREATER 0)
  file(STRINGS "${COSTS}" records)
  foreach(record IN LISTS records)
    if(record MATCHES "^([^ ]+) [0-9]+ ([0-9]+)")
      set(cost_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()
endif()

# The suites of the sources that open windows (they call displayForTest or
# ownDisplay, tests/support/OwnDisplay.h) run alone.
set(alone)
if(SOURCES AND EXISTS "${SOURCES}")
  file(STRINGS "${SOURCES}" paths)
  foreach(path IN LISTS paths)
    if(EXISTS "${path}")
      file(READ "${path}" text)
      if(text MATCHES "(displayForTest|ownDisplay)\\(")
        string(REGEX MATCHALL "TEST(_F|_P)?\\([A-Za-z0-9_]+" found "${text}")
        foreach(test IN LISTS found)
          string(REGEX REPLACE "^TEST(_F|_P)?\\(" "" test "${test}")
          list(APPEND alone "${test}")
        endforeach()
      endif()
    endif()
  endforeach()
endif()

set(out "")
set(bundled "")
# add_test() for one process running _suites (their test count _n).
macro(qv_add_process name n filter)
  math(EXPR timeout "${TIMEOUT} * ${n}")
  string(APPEND out
    "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " TIMEOUT ${timeout} LABELS [==[${LABEL}]==])\n")
endmacro()
# The bundle being filled: its suites, their tests and recorded seconds.
set(bundle)
set(bundle_tests 0)
set(bundle_cost 0)
macro(qv_close_bundle)
  list(LENGTH bundle size)
  if(size EQUAL 1)
    qv_add_process("${PREFIX}${bundle}" ${bundle_tests} "${bundle}.*")
  elseif(size GREATER 1)
    list(GET bundle 0 first)
    list(GET bundle -1 last)
    list(JOIN bundle ".*:" filter)
    qv_add_process("${PREFIX}${first}..${last}" ${bundle_tests} "${filter}.*")
    foreach(member IN LISTS bundle)
      string(APPEND bundled "${PREFIX}${member}\n")
    endforeach()
  endif()
  set(bundle)
  set(bundle_tests 0)
  set(bundle_cost 0)
endmacro()
math(EXPR small "${BUNDLE_SECONDS} / 2")

foreach(suite IN LISTS suites)
  set(n ${count_${suite}})
  if(n EQUAL 0)
    continue()
  endif()
  if(EACH_TEST)
    foreach(test IN LISTS tests_${suite})
      set(name "${PREFIX}${suite}.${test}")
      string(APPEND out
        "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.${test}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
        " TIMEOUT ${TIMEOUT} LABELS [==[${LABEL}]==])\n")
    endforeach()
    continue()
  endif()
  # Suites named AddressReuse* show that a block freed and handed out again
  # is never taken for the object that was there: the address sanitizer's
  # quarantine, which keeps freed blocks from reuse, is off for them.
  if(suite MATCHES "^AddressReuse")
    qv_add_process("${PREFIX}${suite}" ${n} "${suite}.*")
    string(APPEND out
      "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES ENVIRONMENT_MODIFICATION"
      " [==[ASAN_OPTIONS=string_prepend:quarantine_size_mb=0:]==])\n")
    continue()
  endif()
  set(recorded "${PREFIX}${suite}")
  # A parameterised suite is listed as <prefix>/<suite>.
  string(REGEX REPLACE "^.*/" "" base "${suite}")
  list(FIND alone "${base}" opens_windows)
  if(NOT DEFINED cost_${recorded} OR cost_${recorded} GREATER_EQUAL small OR opens_windows GREATER -1)
    qv_add_process("${PREFIX}${suite}" ${n} "${suite}.*")
    continue()
  endif()
  math(EXPR after "${bundle_cost} + ${cost_${recorded}} + 1")
  if(after GREATER BUNDLE_SECONDS)
    qv_close_bundle()
    math(EXPR after "${cost_${recorded}} + 1")
  endif()
  list(APPEND bundle ${suite})
  math(EXPR bundle_tests "${bundle_tests} + ${n}")
  set(bundle_cost ${after})
endforeach()
qv_close_bundle()
file(WRITE ${OUTPUT} "${out}")
if(BUNDLED)
  file(WRITE ${BUNDLED} "${bundled}")
endif()
