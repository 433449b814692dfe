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
# a long suite does not end the run alone on one core.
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
set(content "")
foreach(suite IN LISTS suites)
  set(name "${TOLVANE_SUITES_LABEL}.${suite}")
  string(APPEND content
    "add_test([==[${name}]==] \"${TOLVANE_SUITES_EXE}\" [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY \"${TOLVANE_SUITES_DIR}\""
    " LABELS ${TOLVANE_SUITES_LABEL} SKIP_RETURN_CODE 77 COST ${cases_${suite}}"
    " ENVIRONMENT [==[TZ=Europe/Berlin;TOLVANE_TEST_SKIP_CODE=77]==]")
  if(NOT TOLVANE_SUITES_TIMEOUT EQUAL 0)
    string(APPEND content " TIMEOUT ${TOLVANE_SUITES_TIMEOUT}")
  endif()
  string(APPEND content ")\n")
endforeach()
file(WRITE "${TOLVANE_SUITES_OUT}" "${content}")
