# Helpers shared by every area of the code base.

# One precompiled header for Qt and JSON, reused by every target.
add_library(tolvane_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(tolvane_pch PUBLIC Qt6::Core nlohmann_json::nlohmann_json)
target_precompile_headers(tolvane_pch PUBLIC ${PROJECT_SOURCE_DIR}/cmake/pch.h)

# Test main: a QCoreApplication (or QGuiApplication) around GoogleTest.
if(TOLVANE_BUILD_TESTS)
  add_library(tolvane_testmain STATIC ${PROJECT_SOURCE_DIR}/cmake/testmain.cpp)
  target_link_libraries(tolvane_testmain PUBLIC GTest::gtest GTest::gmock Qt6::Core)
  target_precompile_headers(tolvane_testmain REUSE_FROM tolvane_pch)
  # The same entry with a QApplication, for areas whose tests need widgets:
  # name it in the area's TEST_DEPS (it comes first, so its main is taken).
  add_library(tolvane_testmain_gui STATIC ${PROJECT_SOURCE_DIR}/cmake/testmain.cpp)
  target_link_libraries(tolvane_testmain_gui PUBLIC GTest::gtest GTest::gmock Qt6::Widgets)
  target_compile_definitions(tolvane_testmain_gui PRIVATE TOLVANE_TEST_GUI)
endif()

# tolvane_area(<name> [DEPS <targets>...] [SUBDIRS <folders>...] [TEST_DEPS <targets>...])
# Builds app/<name>/*.cpp (and the listed subfolders) into the library
# tolvane_<name> (shared in the test build, see TOLVANE_SHARED_LIBS), and its tests/*_test.cpp into the area's test binary
# (tolvane_tests below), labelled with the area, so `ctest -L <name>` runs one
# area.
function(tolvane_area name)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS;TEST_DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(target tolvane_${name})
  add_library(${target} ${TOLVANE_LIB_KIND} ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  target_precompile_headers(${target} REUSE_FROM tolvane_pch)
  if(TOLVANE_BUILD_TESTS)
    tolvane_tests(${name} ${CMAKE_CURRENT_SOURCE_DIR}/tests ${target} ${ARG_TEST_DEPS})
  endif()
endfunction()

# tolvane_tests(<label> <dir> <libs>...): every <dir>/*_test.cpp goes into one
# test binary, <label>_tests, linked against <libs>; <dir>/*_fixture.cpp (if
# any) are shared helpers in the library tolvane_<label>_testhelpers that the
# binary links. Linking the area libraries (with the sanitizers) then happens
# once per area instead of once per test file. CTest still runs every test
# case on its own, as its own process (gtest_discover_tests), in parallel and
# labelled <label>; fixture files live in <dir>/data (TOLVANE_TEST_DATA).
function(tolvane_tests label dir)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS ${dir}/*_fixture.cpp ${dir}/*_fixture.h)
  set(extra "")
  if(helpers)
    add_library(tolvane_${label}_testhelpers STATIC ${helpers})
    target_link_libraries(tolvane_${label}_testhelpers PUBLIC ${ARGN} tolvane_testmain)
    target_include_directories(tolvane_${label}_testhelpers PUBLIC ${dir})
    target_precompile_headers(tolvane_${label}_testhelpers REUSE_FROM tolvane_pch)
    set(extra tolvane_${label}_testhelpers)
  endif()
  set(exe ${label}_tests)
  add_executable(${exe} ${tests})
  target_link_libraries(${exe} PRIVATE ${ARGN} ${extra} tolvane_testmain)
  target_include_directories(${exe} PRIVATE ${dir})
  # The fixture folder's absolute path goes only to the files that read it:
  # on every file it would keep the compiler cache from sharing the area's
  # test objects between two checkouts. (A file that starts reading it needs
  # a new configure run.)
  foreach(src IN LISTS tests helpers)
    file(STRINGS ${src} reads_data REGEX "TOLVANE_TEST_DATA" LIMIT_COUNT 1)
    if(reads_data)
      set_source_files_properties(${src} PROPERTIES COMPILE_DEFINITIONS TOLVANE_TEST_DATA="${dir}/data")
    endif()
  endforeach()
  target_precompile_headers(${exe} REUSE_FROM tolvane_pch)
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${label}
      # One variable only: a list here would be split into separate
      # properties by the discovery. The test entry sets the rest itself.
      ENVIRONMENT "TZ=Europe/Berlin")
endfunction()
