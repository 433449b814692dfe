# Run by CTest (see TolvaneSuites.cmake): lists the suites of
# TOLVANE_SUITES_EXE and writes one add_test per suite to TOLVANE_SUITES_OUT.
execute_process(
  COMMAND "${TOLVANE_SUITES_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${TOLVANE_SUITES_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  # A binary that cannot list its tests is one failing entry that prints the
  # reason (the echo succeeds, and WILL_FAIL reports that as the failure).
  file(WRITE "${TOLVANE_SUITES_OUT}"
    "add_test([==[${TOLVANE_SUITES_LABEL}.LIST_FAILED]==] \"${CMAKE_COMMAND}\" -E echo [==[${TOLVANE_SUITES_EXE} --gtest_list_tests failed (${result}): ${errors}]==])\n"
    "set_tests_properties([==[${TOLVANE_SUITES_LABEL}.LIST_FAILED]==] PROPERTIES WILL_FAIL TRUE LABELS ${TOLVANE_SUITES_LABEL})\n")
  return()
endif()

# Suite lines start in the first column and end with a dot, typed suites
# with a comment after it ("Typed/0.  # TypeParam = int"); case lines are
# indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
# Each suite's cost is its number of cases: CTest starts the costliest
# first while it has no times of its own yet (a fresh build folder), so that
# a long suite does not end the run alone on one core. TOLVANE_SUITES_COST,
# when set, is the least cost of each suite (suites of few but long cases).
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND suites)
    math(EXPR cases_${suite} "${cases_${suite}} + 1")
  endif()
endforeach()
# Suites of few cases share a process: in the sanitizer build a process
# start costs about a quarter of a second of CPU (the loader, the sanitizer's
# set-up, the page faults of the instrumented libraries), more than most
# small suites take to run; run one by one, the starts were about a fifth of
# the test run's CPU. Consecutive suites (in the binary's order) of fewer
# than TOLVANE_SUITES_PACK_CASES cases join one entry until it holds that
# many cases, TOLVANE_SUITES_PACK_SUITES suites or a name of
# TOLVANE_SUITES_PACK_NAME characters; it is named by all of its suites
# joined with "+" (`ctest -R <Suite>` still finds it) and runs them with one
# filter. Larger suites, and the suites of a binary that gives a
# COST (long ones), keep an entry of their own. With 20 cases, 8 suites and
# 100 characters the suite had 471 entries, and their starts took about a
# tenth of its CPU (ui_tests: 21.7 s of CPU entry by entry, 11.3 s as one
# process); with these about half as many.
set(TOLVANE_SUITES_PACK_CASES 40)
set(TOLVANE_SUITES_PACK_SUITES 12)
set(TOLVANE_SUITES_PACK_NAME 200)
set(content "")
set(pack "")
set(pack_cases 0)
# tolvane_suites_entry(<suites> <cost> [<shard index> <shards>])
function(tolvane_suites_entry entry_suites cost)
  set(environment "TZ=Europe/Berlin;TOLVANE_TEST_SKIP_CODE=77")
  list(JOIN entry_suites "+" joined)
  set(name "${TOLVANE_SUITES_LABEL}.${joined}")
  if(ARGC GREATER 2)
    math(EXPR shard_number "${ARGV2} + 1")
    string(APPEND name ".shard${shard_number}of${ARGV3}")
    string(APPEND environment ";GTEST_TOTAL_SHARDS=${ARGV3};GTEST_SHARD_INDEX=${ARGV2}")
  endif()
  # The test binary's watchdog (app/core/tests/TestWatchdog.h) prints the
  # case that started last and its threads' stacks half a minute before the
  # entry's time limit: its own, or the 300 s scripts/test gives CTest for
  # the others. The entries a folder adds itself (the backend's whole suite
  # on PostgreSQL, with a limit of 20 minutes) have none.
  set(limit ${TOLVANE_SUITES_TIMEOUT})
  if(limit EQUAL 0)
    set(limit 300)
  endif()
  math(EXPR watchdog "${limit} - 30")
  string(APPEND environment ";TOLVANE_TEST_WATCHDOG_SECONDS=${watchdog}")
  list(TRANSFORM entry_suites APPEND ".*")
  list(JOIN entry_suites ":" filter)
  string(APPEND content
    "add_test([==[${name}]==] \"${TOLVANE_SUITES_EXE}\" [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY \"${TOLVANE_SUITES_DIR}\""
    " LABELS ${TOLVANE_SUITES_LABEL} SKIP_RETURN_CODE 77 COST ${cost}"
    " ENVIRONMENT [==[${environment}]==]")
  if(TOLVANE_SUITES_ENVIRONMENT_MODIFICATION)
    string(APPEND content " ENVIRONMENT_MODIFICATION [==[${TOLVANE_SUITES_ENVIRONMENT_MODIFICATION}]==]")
  endif()
  if(NOT TOLVANE_SUITES_TIMEOUT EQUAL 0)
    string(APPEND content " TIMEOUT ${TOLVANE_SUITES_TIMEOUT}")
  endif()
  string(APPEND content ")\n")
  set(content "${content}" PARENT_SCOPE)
endfunction()
foreach(suite IN LISTS suites)
  set(cases ${cases_${suite}})
  set(shard_count 0)
  foreach(entry IN LISTS TOLVANE_SUITES_SHARDS)
    if(entry MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
      set(shard_count ${CMAKE_MATCH_2})
    endif()
  endforeach()
  if(shard_count GREATER 1)
    math(EXPR last_shard "${shard_count} - 1")
    foreach(index RANGE ${last_shard})
      tolvane_suites_entry("${suite}" 60 ${index} ${shard_count})
    endforeach()
    continue()
  endif()
  if(TOLVANE_SUITES_COST)
    if(cases LESS TOLVANE_SUITES_COST)
      set(cases ${TOLVANE_SUITES_COST})
    endif()
    tolvane_suites_entry("${suite}" ${cases})
    continue()
  endif()
  if(cases GREATER_EQUAL TOLVANE_SUITES_PACK_CASES)
    tolvane_suites_entry("${suite}" ${cases})
    continue()
  endif()
  list(LENGTH pack pack_suites)
  math(EXPR after "${pack_cases} + ${cases}")
  list(JOIN pack "+" joined)
  string(LENGTH "${joined}+${suite}" name_length)
  if(pack_suites GREATER 0 AND (after GREATER TOLVANE_SUITES_PACK_CASES OR pack_suites GREATER_EQUAL
                                TOLVANE_SUITES_PACK_SUITES OR name_length GREATER TOLVANE_SUITES_PACK_NAME))
    tolvane_suites_entry("${pack}" ${pack_cases})
    set(pack "")
    set(pack_cases 0)
  endif()
  list(APPEND pack "${suite}")
  math(EXPR pack_cases "${pack_cases} + ${cases}")
endforeach()
if(pack)
  tolvane_suites_entry("${pack}" ${pack_cases})
endif()
file(WRITE "${TOLVANE_SUITES_OUT}" "${content}")
