# tolvane_discover_suites(<exe> LABEL <label> [TIMEOUT <seconds>] [COST <n>]):
# CTest runs the test suites of the GoogleTest binary <exe> as processes of
# their own (`<exe> --gtest_filter=<Suite>.*`), named `<label>.<Suite>`,
# labelled <label>, in the Berlin time zone; a few consecutive small suites
# share one process (`<label>.<SuiteA>+<SuiteB>+…`, see TolvaneSuitesAdd.cmake)
# and a long suite listed in TOLVANE_SUITE_SHARDS below is split into shards.
# COST is the least cost of each suite: a binary whose suites take a minute
# or more each gives it, so that a fresh build folder starts them early
# instead of ending the run with them.
#
# Why suites and not cases: in the sanitizer build a test process takes about
# a quarter of a second of CPU to start (the loader, the sanitizer's set-up
# and the page faults of the instrumented shared libraries), which over some
# 3,400 cases was a quarter of the whole test run on two cores, and one
# process per suite still spent about a fifth of it starting. The cases of
# one suite share a fixture and were written to run one after another in one
# process (as a developer runs a binary, all suites at once), so a suite, or
# a few small ones, is the unit that costs one start and still runs in
# parallel with the others. Run one case with the binary itself:
# `build/app/data/data_tests --gtest_filter='RemoteLoadTest.*Resume*'`.
#
# The suites are read from the binary when CTest runs (as
# gtest_discover_tests' PRE_TEST mode does), again whenever the binary, the
# script or this binary's settings are newer than the list. An entry whose
# cases all skip is reported as skipped (the process exits with 77 then, see
# app/core/tests/TestExit.h); one that skips only some cases passes and
# names them in its output.
set(TOLVANE_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TolvaneSuitesAdd.cmake)
# The sanitizers' run-time settings of every entry.
include(${CMAKE_CURRENT_LIST_DIR}/TolvaneTestSanitizers.cmake)

# Suites that take a minute or more alone, split into this many processes
# (GoogleTest's sharding: GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX, the cases
# dealt out in turn), named `<label>.<Suite>.shard<i>of<n>`, each started
# early (COST 60). Alone they take 70–160 s, and on a machine loaded by
# other builds RemoteLoadTest ran past the five minutes after which a test
# counts as hung. Each shard repeats the suite's own set-up (a few seconds
# of CPU, up to ten seconds), so only the suites that need it are split. Run one shard by
# hand with the same two variables, e.g. `GTEST_TOTAL_SHARDS=3
# GTEST_SHARD_INDEX=0 build/app/data/data_tests --gtest_filter='RemoteLoadTest.*'`.
set(TOLVANE_SUITE_SHARDS
  data.RemoteLoadTest=3
  data.InitialLoadTest=2
  host.first_day/FirstDay=2)

function(tolvane_discover_suites exe)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;COST" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 0)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(shards "")
  foreach(entry IN LISTS TOLVANE_SUITE_SHARDS)
    if(entry MATCHES "^${ARG_LABEL}\\.(.+)=([0-9]+)$")
      list(APPEND shards "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(list_file "${dir}/${exe}_suites.cmake")
  set(include_file "${dir}/${exe}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS \"$<TARGET_FILE:${exe}>\")
  if(NOT EXISTS \"${list_file}\" OR \"$<TARGET_FILE:${exe}>\" IS_NEWER_THAN \"${list_file}\"
     OR \"${TOLVANE_SUITES_SCRIPT}\" IS_NEWER_THAN \"${list_file}\"
     OR \"${include_file}\" IS_NEWER_THAN \"${list_file}\")
    set(TOLVANE_SUITES_EXE \"$<TARGET_FILE:${exe}>\")
    set(TOLVANE_SUITES_DIR \"${dir}\")
    set(TOLVANE_SUITES_LABEL \"${ARG_LABEL}\")
    set(TOLVANE_SUITES_TIMEOUT \"${ARG_TIMEOUT}\")
    set(TOLVANE_SUITES_COST \"${ARG_COST}\")
    set(TOLVANE_SUITES_SHARDS \"${shards}\")
    set(TOLVANE_SUITES_ENVIRONMENT_MODIFICATION [==[${TOLVANE_TEST_ENVIRONMENT_MODIFICATION}]==])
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
