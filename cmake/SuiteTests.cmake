# One ctest test per GoogleTest suite, or per bundle of short suites: each
# runs in a process of its own, its tests one after another in it. A test
# process of the sanitizer tree costs about a second before its first test
# (mapping and relocating a 100 MB program, the sanitizers' start-up and leak
# check), which one process per test paid some 1,600 times, one per suite
# some 400 times; with the short suites bundled it is paid about a hundred
# times. The tests of a process share a fixture's set-up and the process's
# state, so a test that leaves state behind fails its neighbours, as it would
# in a whole program run.
#
# qv_suite_tests(<target> TIMEOUT <seconds per test> [PREFIX <name prefix>]
#                [EACH_TEST])
# The list is taken from the built program after each link (POST_BUILD), as
# gtest_discover_tests does; ctest reads it through an include file. A
# suite's time-out is the per-test time-out times its number of tests. Tests
# named DISABLED_ are left out (a test that starts its own copies of the
# program runs them). Each suite's label is its program's name (ctest -L
# qv_e2e_tests runs one program's suites). A program not built yet stands as
# one failing test, labelled as its suites would be.
#
# Suites that took only a few seconds on the record (tests/SuiteCosts.txt,
# below) share a process: they are packed, in the listing's order, into
# bundles of about QV_SUITE_BUNDLE_SECONDS of the record's time, each one
# ctest test named after its first and last suite ("First..Last"). The
# bundled suites are listed in <target>_bundled.txt beside the list, so that
# `make suite-costs` keeps their own costs. A suite the record does not know
# runs alone, as do the AddressReuse suites (their own sanitizer options) and
# the suites of the sources that open windows: such a process ends without
# the leak check at exit (tests/support/OwnDisplay.cpp), which the other
# suites of its bundle would lose. The listing reads the sources (from
# <target>_sources.txt) for that after each link.
#
# EACH_TEST gives every test a ctest test of its own instead (named
# Suite.Test), so that ctest -j runs the tests of one suite side by side: for
# programs whose tests each start their own processes and spend most of their
# time waiting on them (the end-to-end tests), where a process per test costs
# nothing next to the test.
#
# ctest starts the suites that took longest on its last run first (its record,
# Testing/Temporary/CTestCostData.txt), so a long suite does not end a
# parallel run alone. A fresh tree starts from tests/SuiteCosts.txt, a copy of
# that record; refresh it with `make suite-costs` after suites were added or
# grew much longer.
set(QV_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListSuites.cmake)
set(QV_SUITE_COSTS ${CMAKE_SOURCE_DIR}/tests/SuiteCosts.txt)
set(QV_SUITE_BUNDLE_SECONDS 40 CACHE STRING
  "Seconds of the recorded cost a bundle of short suites sharing a process may add up to (0: none)")

function(qv_suite_tests target)
  cmake_parse_arguments(S "EACH_TEST" "TIMEOUT;PREFIX;WORKING_DIRECTORY" "" ${ARGN})
  if(NOT S_WORKING_DIRECTORY)
    set(S_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  set(sources_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  get_target_property(sources ${target} SOURCES)
  set(paths)
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path MATCHES "\\.cpp$")
      list(APPEND paths "${path}")
    endif()
  endforeach()
  list(JOIN paths "\n" paths)
  file(WRITE ${sources_file} "${paths}\n")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D "PROGRAM=$<TARGET_FILE:${target}>"
      -D "OUTPUT=${list_file}"
      -D "TIMEOUT=${S_TIMEOUT}"
      -D "PREFIX=${S_PREFIX}"
      -D "LABEL=${target}"
      -D "EACH_TEST=${S_EACH_TEST}"
      -D "WORKING_DIRECTORY=${S_WORKING_DIRECTORY}"
      -D "COSTS=${QV_SUITE_COSTS}"
      -D "BUNDLE_SECONDS=${QV_SUITE_BUNDLE_SECONDS}"
      -D "BUNDLED=${CMAKE_CURRENT_BINARY_DIR}/${target}_bundled.txt"
      -D "SOURCES=${sources_file}"
      -P ${QV_LIST_SUITES_SCRIPT}
    BYPRODUCTS ${list_file}
    VERBATIM)
  # A changed listing script or record lists again (it runs only after a
  # link).
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QV_LIST_SUITES_SCRIPT} ${QV_SUITE_COSTS})
  file(WRITE ${include_file}
    "if(EXISTS [==[${list_file}]==])\n"
    "  include([==[${list_file}]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "  set_tests_properties(${target}_NOT_BUILT PROPERTIES LABELS ${target})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
