# Script mode (cmake -P), run after a test program is linked: writes one
# add_test() per GoogleTest suite of PROGRAM into OUTPUT, or with EACH_TEST
# one per test (see SuiteTests.cmake).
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

set(out "")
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
  math(EXPR timeout "${TIMEOUT} * ${n}")
  set(name "${PREFIX}${suite}")
  string(APPEND out
    "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " TIMEOUT ${timeout} LABELS [==[${LABEL}]==])\n")
  # Suites named AddressReuse* show that a block freed and handed out again
  # is never taken for the object that was there: the address sanitizer's
  # quarantine, which keeps freed blocks from reuse, is off for them.
  if(suite MATCHES "^AddressReuse")
    string(APPEND out
      "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT_MODIFICATION"
      " [==[ASAN_OPTIONS=string_prepend:quarantine_size_mb=0:]==])\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${out}")
