# tolvane_discover_suites(<exe> LABEL <label> [TIMEOUT <seconds>]): CTest runs
# each test suite of the GoogleTest binary <exe> as one process
# (`<exe> --gtest_filter=<Suite>.*`), named `<label>.<Suite>`, labelled
# <label>, in the Berlin time zone.
#
# Why suites and not cases: in the sanitizer build a test process takes about
# a third of a second to start (the loader relocating the instrumented shared
# libraries), which over some 3,400 cases was a quarter of the whole test
# run on two cores. The cases of one suite share a fixture and were written
# to run one after another in one process (as a developer runs a binary), so
# a suite is the unit that costs one start and still runs in parallel with
# the others. Run one case with the binary itself:
# `build/app/data/data_tests --gtest_filter='RemoteLoadTest.*Resume*'`.
#
# The suites are read from the binary when CTest runs (as
# gtest_discover_tests' PRE_TEST mode does), again whenever the binary is
# newer than the list. A suite whose cases all skip is reported as skipped
# (the test entry exits with 77 then, see cmake/testmain.cpp); one that skips
# only some cases passes and names them in its output.
set(TOLVANE_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TolvaneSuitesAdd.cmake)

function(tolvane_discover_suites exe)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 0)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(list_file "${dir}/${exe}_suites.cmake")
  set(include_file "${dir}/${exe}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS \"$<TARGET_FILE:${exe}>\")
  if(NOT EXISTS \"${list_file}\" OR \"$<TARGET_FILE:${exe}>\" IS_NEWER_THAN \"${list_file}\"
     OR \"${TOLVANE_SUITES_SCRIPT}\" IS_NEWER_THAN \"${list_file}\")
    set(TOLVANE_SUITES_EXE \"$<TARGET_FILE:${exe}>\")
    set(TOLVANE_SUITES_DIR \"${dir}\")
    set(TOLVANE_SUITES_LABEL \"${ARG_LABEL}\")
    set(TOLVANE_SUITES_TIMEOUT \"${ARG_TIMEOUT}\")
    set(TOLVANE_SUITES_OUT \"${list_file}\")
    include(\"${TOLVANE_SUITES_SCRIPT}\")
  endif()
  include(\"${list_file}\")
else()
  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
