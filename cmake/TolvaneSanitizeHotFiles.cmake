# Files whose code the tests spend a large share of their CPU in, compiled
# at -O1 in the sanitizer build (the rest is -O0). -O1 keeps every check of
# AddressSanitizer and UBSan (it is the level the sanitizers' own
# documentation suggests); it only makes the code between the checks
# cheaper. Included by the top-level CMakeLists.txt once every folder is
# added.
#
# - app/core/Json.cpp: every JSON text the client and the local backend read
#   (pages of rows, stored rows, realtime messages) is parsed there; at -O0
#   the parser was about a tenth of the CPU of the suites that load rows.
#   -fvisibility-inlines-hidden keeps the parser's template code that the
#   file instantiates inside libtolvane_core: without it the dynamic linker
#   binds the library's calls to the test executable's own -O0 copies of
#   the same functions, and the file's -O1 code would never run.
#
# Such a file compiles alone (a unity batch or the precompiled header would
# give it the -O0 flags of the others; clang refuses a precompiled header
# built without __OPTIMIZE__ in an -O1 compile), which costs its compile
# about ten seconds of CPU more than in its batch, once per cold build.
if(TOLVANE_SANITIZE)
  set(_tolvane_o1_files app/core/Json.cpp)
  foreach(file IN LISTS _tolvane_o1_files)
    get_filename_component(dir ${PROJECT_SOURCE_DIR}/${file} DIRECTORY)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${file} DIRECTORY ${dir}
      PROPERTIES COMPILE_OPTIONS "-O1;-fvisibility-inlines-hidden"
                 SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endif()
