# The sanitizers' run-time settings of the test runs. Every test entry gets
# them in its environment (ASAN_OPTIONS, put before what the entry or the
# caller's environment already sets there, so that both of those win), so
# that a plain `ctest` run, a test's own child processes (the application of
# the window tests, the devices of the crash tests, the backend program) and
# CI all run the same way. A binary's own `__asan_default_options` (leak
# detection, cmake/testmain.cpp) comes first of all and stays in force.
#
# What each setting costs in detection, and what it saves:
# - malloc_context_size=12 (default 30): the allocation and free stacks a
#   report prints are the innermost 12 frames instead of 30. Every fault is
#   still found and reported where it happens, with its own full stack; only
#   the history of the memory involved is shorter (12 frames still reach
#   from the allocation through the code that asked for it). Every malloc
#   and free records its stack (unwinding, hashing and storing it: about
#   6 % of the CPU of the suites that load rows).
# It leaves the bounds and use-after-free checks and UBSan as they are.
# The quarantine of freed memory stays at its default (256 MB): with a
# smaller one the two settings together saved only about 3 % of the CPU of
# three heavy suites, and a use after free that comes late could then read
# reused memory unnoticed.
set(TOLVANE_TEST_ASAN_OPTIONS "malloc_context_size=12"
    CACHE STRING "AddressSanitizer run-time options of every test entry (empty: the sanitizer's defaults)")

# The entries' property that puts the options in place: for the suites'
# generated entries (cmake/TolvaneSuitesAdd.cmake) and, through
# tolvane_test_sanitizer_options(), for the folders' own add_test() calls.
if(TOLVANE_SANITIZE AND TOLVANE_TEST_ASAN_OPTIONS)
  set(TOLVANE_TEST_ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=path_list_prepend:${TOLVANE_TEST_ASAN_OPTIONS}")
else()
  set(TOLVANE_TEST_ENVIRONMENT_MODIFICATION "")
endif()

# tolvane_test_sanitizer_options(): the settings on every test that
# add_test() made in the calling folder so far. Called at the end of each
# CMakeLists.txt that calls add_test() itself.
function(tolvane_test_sanitizer_options)
  if(NOT TOLVANE_TEST_ENVIRONMENT_MODIFICATION)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION "${TOLVANE_TEST_ENVIRONMENT_MODIFICATION}")
  endforeach()
endfunction()
