# Helpers shared by every area of the code base.

# Unity builds: every target (libraries, test binaries, tools) compiles its
# sources in batches, each batch one translation unit, so that the headers
# and the inline code and template instances they bring are compiled once
# per batch instead of once per file. One pass at the end of the configure
# run (tolvane_unity_all, deferred below) batches every target of the
# project, so a new area or tool gets it without a line of its own;
# tolvane_unity() sets a target's batch size and the files that must stay
# alone. A file stays alone by itself when it has compile settings of its
# own (COMPILE_DEFINITIONS, e.g. the test data folder, or COMPILE_OPTIONS)
# or includes its moc file.
#
# The batch files are our own, not CMake's UNITY_BUILD: they include their
# sources by a path relative to the batch file, so that the compiler cache
# hashes the same text in a clone in another folder (CMake's batch files
# name their sources by absolute path, which makes every batch miss there).
#
# Two files of one batch share one scope: names in anonymous namespaces,
# static functions, `using namespace` and macros of one file are seen by the
# next one. The batches are packed so that two files defining the same name
# in their first column (the house style's file-level helpers) never meet,
# and a file with a `using namespace` of its own comes last; a clash the
# packing misses is a compile error: rename the clash, or list the file as
# ALONE with the reason.
# On in every build: the clang ones (the sanitizer test build, the fuzz
# targets) and the GCC ones (the application of scripts/run, the
# benchmarks), so that the program a user runs is compiled from the same
# batches the tests were; -DTOLVANE_UNITY_BUILD=OFF compiles file by file.
option(TOLVANE_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
# Up to eight dozen files per batch of a library or tool: every batch
# compiles again the inline code and the template instances its files share
# (Qt's containers, std::function, shared pointers, the JSON value, the
# entities' copies and moves), about a third of the instrumented object
# code, so fewer and larger batches cost less compiler time in all (two
# batches of tolvane_billing, 61 s and 36 s of CPU in the sanitizer build,
# take 73 s as one). Most libraries are one batch at this size, the largest
# (patients, practice) about 3 GB in the sanitizer build, so two compiles at
# once (CI's two cores, with the tests beside them) stay well within a 24 GB
# machine. tolvane_data keeps 24 (app/data/CMakeLists.txt), as its table
# registrations alone take two minutes and 3.5 to 4.6 GB at 24.
set(TOLVANE_UNITY_BATCH 96 CACHE STRING "Default number of sources per unity batch")
# The test binaries compile in batches of up to 48, packed strictly
# (tolvane_unity() STRICT): test files carry many file-level helpers of
# common names (fixtures, small `at`/`row` readers, using-declarations),
# and a helper must never silently take another file's call; an area can
# set its own size (TEST_UNITY_BATCH, 1: file by file). Two batches of
# billing_tests, 40 s and 26 s of CPU in the sanitizer build, take 53 s as one.
set(TOLVANE_TESTS_UNITY_BATCH 48 CACHE STRING "Default number of sources per unity batch of a test binary")
if(TOLVANE_UNITY_BUILD)
  # GCC takes the sources of a batch for headers and warns about every type
  # of an anonymous namespace that a class of the file holds, which in a
  # source of its own is just right.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

# tolvane_unity(<target> [BATCH <n>] [STRICT] [ALONE <file> <reason> [<file> <reason>]...])
# The target's batch size (default TOLVANE_UNITY_BATCH; 0 or 1: no batches),
# and the files that cannot join a batch, each with the reason (relative to
# the calling folder). STRICT also keeps apart a file that defines a
# file-level name from every file that names it, and files that open
# different namespaces (`using namespace`): the packing of the test
# binaries, whose files are full of small helpers of common names.
function(tolvane_unity target)
  cmake_parse_arguments(ARG "STRICT" "BATCH" "ALONE" ${ARGN})
  if(NOT "${ARG_BATCH}" STREQUAL "")
    set_property(TARGET ${target} PROPERTY TOLVANE_UNITY_BATCH ${ARG_BATCH})
  endif()
  if(ARG_STRICT)
    set_property(TARGET ${target} PROPERTY TOLVANE_UNITY_STRICT ON)
  endif()
  list(LENGTH ARG_ALONE count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "tolvane_unity(${target}): ALONE takes pairs of a file and the reason it stays alone")
  endif()
  while(ARG_ALONE)
    list(POP_FRONT ARG_ALONE file reason)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "tolvane_unity(${target}): no file ${file}")
    endif()
    set_property(SOURCE ${file} TARGET_DIRECTORY ${target} PROPERTY TOLVANE_UNITY_ALONE "${reason}")
  endwhile()
endfunction()

# The names a file defines at its top level (lines that start in the first
# column: functions, constants, types, aliases, macros), where two files of
# one batch could clash. A guess from the text, on the safe side: a name it
# finds keeps two files apart, one it misses is a compile error to mend.
# Names taken by a using-declaration (`using a::b::name;`) go to the list
# <imports> as "name=a::b::name", aliases (`using name = type;`) also to
# <aliases> as "name=type".
function(tolvane_unity_names src out imports_out aliases_out)
  set(ident "[A-Za-z_][A-Za-z0-9_]*")
  set(imports "")
  set(aliases "")
  set(previous "")
  file(STRINGS ${src} lines REGEX "^((static|inline|constexpr|const|struct|class|enum|union|using|template|#define|\\[\\[[A-Za-z_:]+\\]\\]|[A-Za-z_][A-Za-z0-9_:<>,]*)[ *&])")
  set(names "")
  foreach(line IN LISTS lines)
    set(name "")
    if(line MATCHES "^#define (${ident})")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^using (${ident}) *=")
      set(name ${CMAKE_MATCH_1})
      # Not an alias template (its `template <...>` line comes before it):
      # one of those may not be declared twice.
      if(NOT previous MATCHES "^template" AND line MATCHES "^using ${ident} *= *([^;]*[^; ]) *;?$")
        list(APPEND aliases "${name}=${CMAKE_MATCH_1}")
      endif()
    elseif(line MATCHES "^using ((::)?(${ident}::)+(${ident})) *;")
      # A using-declaration brings one name into the file's scope: two files
      # that take the same name from the same place do not clash.
      list(APPEND imports "${CMAKE_MATCH_4}=${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(struct|class|enum class|enum|union) (${ident})[^;]*$")
      set(name ${CMAKE_MATCH_2})
    elseif(line MATCHES "^(static |inline )*(constexpr|const) [^=({;]* [*&]?(${ident})(\\[[^]]*\\])? *[=({]")
      set(name ${CMAKE_MATCH_3})
    elseif(line MATCHES "^(template *<[^>]*> *)?(static |inline |constexpr |\\[\\[[A-Za-z_:]+\\]\\] )*[A-Za-z_][A-Za-z0-9_:<>,*& ]* [*&]?(${ident}) *\\(")
      set(name ${CMAKE_MATCH_3})
    endif()
    if(name AND NOT name MATCHES "^(if|for|while|switch|return|namespace|operator|main|TEST|TEST_F|TEST_P|TYPED_TEST|Q_[A-Z_]+)$")
      list(APPEND names ${name})
    endif()
    set(previous "${line}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
  set(${imports_out} "${imports}" PARENT_SCOPE)
  set(${aliases_out} "${aliases}" PARENT_SCOPE)
endfunction()

# <text> without its comments and its string and character literals: a
# word there ("run", "done", a JSON key) names nothing a call could take,
# and would keep two files apart for nothing. Sets <out>.
function(tolvane_unity_code text out)
  # Lines that hold only a comment.
  string(REGEX REPLACE "(^|\n)[ \t]*//[^\n]*" "\\1" text "${text}")
  # Raw strings (R"x( ... )x", a JSON document in a test), found to their
  # end by their delimiter.
  set(kept "")
  while(text MATCHES "R\"([A-Za-z0-9_]*)\\(")
    set(open "R\"${CMAKE_MATCH_1}(")
    set(close ")${CMAKE_MATCH_1}\"")
    string(FIND "${text}" "${open}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(APPEND kept "${before} ")
    string(LENGTH "${open}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${text}" ${at} -1 text)
    string(FIND "${text}" "${close}" at)
    if(at EQUAL -1)
      set(text "")
      break()
    endif()
    string(LENGTH "${close}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${text}" ${at} -1 text)
  endwhile()
  string(APPEND kept "${text}")
  # Character literals, then strings (each on one line), then the comments
  # after code and the block comments.
  string(REGEX REPLACE "'(\\\\.|[^'\\\\\n])'" " " kept "${kept}")
  string(REGEX REPLACE "\"(\\\\.|[^\"\\\\\n])*\"" " " kept "${kept}")
  string(REGEX REPLACE "//[^\n]*" "" kept "${kept}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " kept "${kept}")
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# The identifiers a file's code names, as ";a;b;...;" (members after `.` or
# `->` left out: a file-level helper cannot capture them). With the names above
# they keep apart a file whose helper another file of the batch would call
# unqualified, expecting a function of its own headers or of a namespace it
# opens: in one translation unit the helper would silently win.
# <bare_out>: the same for the names the file also writes unqualified (not
# after `<name>::`), and <chains_out>: its qualified names as written
# (`testing::drainPostedEvents`), for the using-declarations below.
function(tolvane_unity_uses src out bare_out chains_out)
  file(READ ${src} text)
  tolvane_unity_code("${text}" text)
  string(REGEX REPLACE "(\\.|->)[ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*" "" text "${text}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" tokens "${text}")
  list(REMOVE_DUPLICATES tokens)
  set(${out} ";${tokens};" PARENT_SCOPE)
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*([ \t]*::[ \t]*[A-Za-z_][A-Za-z0-9_]*)+" chains "${text}")
  list(TRANSFORM chains REPLACE "[ \t]" "")
  list(REMOVE_DUPLICATES chains)
  set(${chains_out} "${chains}" PARENT_SCOPE)
  string(REGEX REPLACE "([A-Za-z0-9_>])([ \t]*::[ \t]*[A-Za-z_][A-Za-z0-9_]*)+" "\\1" text "${text}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" tokens "${text}")
  list(REMOVE_DUPLICATES tokens)
  set(${bare_out} ";${tokens};" PARENT_SCOPE)
endfunction()

# Whether two qualifiers as written name the same namespace: only when
# written the same (a leading `::` aside). `testing` and `tolvane::testing`
# may differ: inside an area's namespace with a `testing` of its own the
# first finds that one. Sets <out> to ON or OFF.
function(tolvane_unity_alike a b out)
  string(REGEX REPLACE "^::" "" a "${a}")
  string(REGEX REPLACE "^::" "" b "${b}")
  if(a STREQUAL b)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# Whether file <j> takes the name of the using-declaration <import>
# ("name=a::b::name") of another file from the same place, so that the two
# can share a batch: it declares the same name from the namespace written
# the same, opens that namespace (`using namespace`), or writes the name
# only qualified by it (`testrows::at` beside a file's `using testrows::at;`),
# which no using-declaration of another file can change. Sets <out> to ON or
# OFF.
function(tolvane_unity_same_source j import out)
  string(REGEX REPLACE "=.*" "" name "${import}")
  string(REGEX REPLACE "^[^=]*=" "" path "${import}")
  string(REGEX REPLACE "::${name}$" "" from "${path}")
  # The namespaces file <j> takes the name from: its own using-declarations
  # of the name and the namespaces it opens.
  set(sources "")
  foreach(other IN LISTS file_${j}_imports)
    string(REGEX REPLACE "=.*" "" other_name "${other}")
    if(other_name STREQUAL name)
      string(REGEX REPLACE "^[^=]*=" "" other_path "${other}")
      string(REGEX REPLACE "::${name}$" "" other_from "${other_path}")
      list(APPEND sources "${other_from}")
    endif()
  endforeach()
  foreach(open IN LISTS file_${j}_opens)
    if(open MATCHES "^using namespace ([A-Za-z0-9_:]+)")
      list(APPEND sources "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  foreach(source IN LISTS sources)
    tolvane_unity_alike("${from}" "${source}" alike)
    if(alike)
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
  endforeach()
  string(FIND "${file_${j}_bare}" ";${name};" bare)
  if(NOT bare EQUAL -1)
    set(${out} OFF PARENT_SCOPE)
    return()
  endif()
  foreach(chain IN LISTS file_${j}_chains)
    if(chain MATCHES "^(.*)::${name}$")
      tolvane_unity_alike("${from}" "${CMAKE_MATCH_1}" alike)
      if(NOT alike)
        set(${out} OFF PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} ON PARENT_SCOPE)
endfunction()

# First-fit packing of the files in <order> (indices whose clashes the
# caller holds in clash_<i>) into batches of at most <batch>: sets
# <prefix>_count and <prefix>_<k>, the members of batch k in index order.
function(tolvane_unity_pack prefix order batch)
  set(batches 0)
  foreach(i IN LISTS order)
    set(placed -1)
    set(k 0)
    while(k LESS batches)
      list(LENGTH pack_${k} size)
      if(size LESS batch)
        set(free ON)
        foreach(other IN LISTS pack_${k})
          list(FIND clash_${i} ${other} found)
          if(NOT found EQUAL -1)
            set(free OFF)
            break()
          endif()
        endforeach()
        if(free)
          set(placed ${k})
          break()
        endif()
      endif()
      math(EXPR k "${k} + 1")
    endwhile()
    if(placed EQUAL -1)
      set(placed ${batches})
      set(pack_${placed} "")
      math(EXPR batches "${batches} + 1")
    endif()
    list(APPEND pack_${placed} ${i})
  endforeach()
  set(${prefix}_count ${batches} PARENT_SCOPE)
  set(k 0)
  while(k LESS batches)
    list(SORT pack_${k} COMPARE NATURAL)
    set(${prefix}_${k} "${pack_${k}}" PARENT_SCOPE)
    math(EXPR k "${k} + 1")
  endwhile()
endfunction()

# Names the renaming below leaves alone: functions that a library finds by
# the type of their arguments (Qt's hash, the JSON library's conversions,
# GoogleTest's printer, the standard library's customisation points, the
# state records' text form, model/TextForm.h).
set(TOLVANE_UNITY_KEEP_NAMES qHash swap begin end cbegin cend size data get to_json from_json PrintTo
    AbslStringify AbslHashValue recordText)

# Two files of a target that define the same file-level name (the house
# style's small helpers: `textOf`, `kInk`, a file's own `Row`), or, packed
# strictly, one that defines it and one that names it, would have to go into
# different batches. Instead the name is renamed inside the file that
# defines it, by a macro around the file's #include in the batch
# (`#define flagOf flagOf_MailDelivery` ... `#undef flagOf`), so that each
# file keeps its own and neither sees the other's. Only a name that no
# header of the tree names (a header first read inside the file would be
# renamed with it; a function of a header could be an overload the file
# also calls), that the file does not write after `.`, `->` or `::`, on a
# preprocessor line or inside a Qt or GoogleTest declaration macro (the
# name of a fixture is the name of its tests), and that is not in
# TOLVANE_UNITY_KEEP_NAMES. A file that fails these keeps its name, and the
# clash keeps the two files apart as before.
# A macro of tolvane_unity_target: reads and changes its variables (members,
# defined, defined_by_<name>, file_<i>_uses; sets renames_<i> and
# file_<i>_stem).
macro(tolvane_unity_renames)
  set(_candidates "")
  foreach(_name IN LISTS defined)
    if(_name IN_LIST TOLVANE_UNITY_KEEP_NAMES)
      continue()
    endif()
    list(LENGTH defined_by_${_name} _definers)
    if(_definers GREATER 1)
      list(APPEND _candidates ${_name})
    elseif(strict AND _definers EQUAL 1)
      foreach(_j RANGE ${last})
        string(FIND "${file_${_j}_uses}" ";${_name};" _found)
        if(NOT _found EQUAL -1 AND NOT _j IN_LIST defined_by_${_name})
          list(APPEND _candidates ${_name})
          break()
        endif()
      endforeach()
    endif()
  endforeach()
  # The candidates a header names, in groups (a regular expression has a
  # size limit).
  set(_header_named "")
  set(_rest ${_candidates})
  while(_rest)
    list(LENGTH _rest _count)
    if(_count GREATER 40)
      list(SUBLIST _rest 0 40 _group)
      list(SUBLIST _rest 40 -1 _rest)
    else()
      set(_group ${_rest})
      set(_rest "")
    endif()
    string(JOIN "|" _alternation ${_group})
    string(REGEX MATCHALL "[^A-Za-z0-9_](${_alternation})[^A-Za-z0-9_]" _hits "${tolvane_unity_headers}")
    list(TRANSFORM _hits REPLACE "^.(.*).$" "\\1")
    list(APPEND _header_named ${_hits})
  endwhile()
  list(REMOVE_DUPLICATES _header_named)
  foreach(_name IN LISTS _candidates)
    if(_name IN_LIST _header_named)
      continue()
    endif()
    set(_kept "")
    foreach(_i IN LISTS defined_by_${_name})
      if(NOT DEFINED file_${_i}_code)
        list(GET members ${_i} _src)
        file(READ ${_src} _text)
        tolvane_unity_code("${_text}" _text)
        set(file_${_i}_code "\n${_text}\n")
        get_filename_component(_stem ${_src} NAME_WE)
        string(MAKE_C_IDENTIFIER "${_stem}" file_${_i}_stem)
      endif()
      set(_w "[^A-Za-z0-9_]")
      if(file_${_i}_code MATCHES "(\\.|->|::)[ \t\r\n]*${_name}${_w}"
         OR file_${_i}_code MATCHES "\n[ \t]*#[^\n]*${_w}${_name}${_w}"
         OR file_${_i}_code MATCHES "(Q_[A-Z_]+|TEST_F|TEST_P|TYPED_TEST[A-Z_]*|INSTANTIATE_[A-Z_]*|REGISTER_[A-Z_]*|FRIEND_TEST)[ \t]*\\(([^)]*${_w})?${_name}${_w}")
        list(APPEND _kept ${_i})
      else()
        list(APPEND renames_${_i} ${_name})
      endif()
    endforeach()
    # A renamed file keeps apart from nobody by the name.
    set(defined_by_${_name} ${_kept})
  endforeach()
endmacro()

# The batches of one target.
function(tolvane_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    return()
  endif()
  get_target_property(batch ${target} TOLVANE_UNITY_BATCH)
  if(NOT batch)
    set(batch ${TOLVANE_UNITY_BATCH})
  endif()
  if(batch LESS 2)
    return()
  endif()
  get_target_property(strict ${target} TOLVANE_UNITY_STRICT)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(members "")
  foreach(src IN LISTS sources)
    if(src MATCHES "\\$<" OR NOT src MATCHES "\\.(cpp|cxx|cc)$")
      continue()
    endif()
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${source_dir})
    get_source_file_property(done ${src} TARGET_DIRECTORY ${target} TOLVANE_UNITY_BATCHED)
    if(NOT done)
      get_source_file_property(header_only ${src} TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
      get_source_file_property(alone ${src} TARGET_DIRECTORY ${target} TOLVANE_UNITY_ALONE)
      get_source_file_property(skip ${src} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(defs ${src} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      get_source_file_property(opts ${src} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(flags ${src} TARGET_DIRECTORY ${target} COMPILE_FLAGS)
      get_source_file_property(incs ${src} TARGET_DIRECTORY ${target} INCLUDE_DIRECTORIES)
      if(header_only OR alone OR skip OR defs OR opts OR flags OR incs OR NOT EXISTS ${src})
        continue()
      endif()
      file(STRINGS ${src} includes_moc REGEX "#include[ \t]+[\"<][^\">]*\\.moc[\">]" LIMIT_COUNT 1)
      if(includes_moc)
        continue()
      endif()
    endif()
    list(APPEND members ${src})
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()
  # Which files must not share a batch, as clash_<i> (indices into members):
  # two files that define the same file-level name, so that the usual
  # clashes (two files' helpers of one name in anonymous namespaces) never
  # meet in a batch. STRICT also: a file that defines a name and one that
  # names it, so that one file's helper never meets another file's
  # unqualified calls either; two files with a `using namespace` of their
  # own unless one opens every namespace the other opens; and a file that
  # takes a name by a using-declaration and one that names it without
  # taking it from the same place (tolvane_unity_same_source). Two files
  # that declare the same alias of the same type do not clash by it.
  set(dir ${binary_dir}/${target}_unity)
  math(EXPR last "${count} - 1")
  set(defined "")
  foreach(i RANGE ${last})
    list(GET members ${i} src)
    tolvane_unity_names(${src} names imports aliases)
    set(file_${i}_imports "${imports}")
    foreach(alias IN LISTS aliases)
      string(REGEX REPLACE "=.*" "" name "${alias}")
      string(REGEX REPLACE "^[^=]*=" "" type "${alias}")
      set(alias_${i}_${name} "${type}")
    endforeach()
    set(file_${i}_uses "")
    set(file_${i}_opens "")
    set(clash_${i} "")
    if(strict)
      tolvane_unity_uses(${src} uses bare chains)
      set(file_${i}_uses "${uses}")
      set(file_${i}_bare "${bare}")
      set(file_${i}_chains "${chains}")
      file(STRINGS ${src} opens REGEX "^[ \t]*using namespace ")
      list(TRANSFORM opens STRIP)
      list(REMOVE_DUPLICATES opens)
      set(file_${i}_opens "${opens}")
    endif()
    foreach(name IN LISTS names)
      list(APPEND defined_by_${name} ${i})
    endforeach()
    list(APPEND defined ${names})
  endforeach()
  list(REMOVE_DUPLICATES defined)
  tolvane_unity_renames()
  foreach(name IN LISTS defined)
    # A library's files may each define qHash, swap, to_json ... for types of
    # their own: those are found by the argument's type and stand side by
    # side in a batch (two files' own types of one name already clash by
    # that name). The strict packing keeps its rule for them.
    if(NOT strict AND name IN_LIST TOLVANE_UNITY_KEEP_NAMES)
      unset(defined_by_${name})
      continue()
    endif()
    set(meeting ${defined_by_${name}})
    if(strict)
      foreach(j RANGE ${last})
        string(FIND "${file_${j}_uses}" ";${name};" found)
        if(NOT found EQUAL -1)
          list(APPEND meeting ${j})
        endif()
      endforeach()
    endif()
    foreach(i IN LISTS defined_by_${name})
      foreach(j IN LISTS meeting)
        if(i EQUAL j)
          continue()
        endif()
        # The same alias of the same type in both (`using S = OnboardingStep;`)
        # declares one name twice alike, which C++ allows.
        if(DEFINED alias_${i}_${name} AND DEFINED alias_${j}_${name})
          if(alias_${i}_${name} STREQUAL alias_${j}_${name})
            continue()
          endif()
        endif()
        list(APPEND clash_${i} ${j})
        list(APPEND clash_${j} ${i})
      endforeach()
    endforeach()
    unset(defined_by_${name})
  endforeach()
  if(strict)
    foreach(i RANGE ${last})
      if(NOT file_${i}_opens AND NOT file_${i}_imports)
        continue()
      endif()
      foreach(j RANGE ${last})
        if(i EQUAL j)
          continue()
        endif()
        set(clash OFF)
        if(file_${i}_opens AND file_${j}_opens)
          set(a "${file_${i}_opens}")
          set(b "${file_${j}_opens}")
          list(REMOVE_ITEM a ${b})
          list(REMOVE_ITEM b ${file_${i}_opens})
          if(a AND b)
            set(clash ON)
          endif()
        endif()
        foreach(import IN LISTS file_${i}_imports)
          string(REGEX REPLACE "=.*" "" name "${import}")
          string(FIND "${file_${j}_uses}" ";${name};" found)
          list(FIND file_${j}_imports "${import}" same)
          if(NOT found EQUAL -1 AND same EQUAL -1)
            tolvane_unity_same_source(${j} "${import}" same_source)
            if(NOT same_source)
              set(clash ON)
            endif()
          endif()
        endforeach()
        if(clash)
          list(APPEND clash_${i} ${j})
          list(APPEND clash_${j} ${i})
        endif()
      endforeach()
    endforeach()
  endif()
  # First fit: each file goes into the first batch with room and no file it
  # clashes with; once in the files' order and once with the files that
  # clash with the most others first, which often leaves fewer batches of a
  # lone file or two behind. The packing with fewer batches is kept (the
  # files' order when even, so that a target whose packing does not gain
  # keeps its batches and their cached objects).
  set(plain "")
  set(keyed "")
  foreach(i RANGE ${last})
    list(REMOVE_DUPLICATES clash_${i})
    list(LENGTH clash_${i} degree)
    math(EXPR key "1000000 - ${degree}")
    list(APPEND plain ${i})
    list(APPEND keyed "${key}:${i}")
  endforeach()
  list(SORT keyed COMPARE NATURAL)
  list(TRANSFORM keyed REPLACE "^[0-9]+:" "")
  tolvane_unity_pack(plain "${plain}" ${batch})
  tolvane_unity_pack(keyed "${keyed}" ${batch})
  set(packing plain)
  if(keyed_count LESS plain_count)
    set(packing keyed)
  endif()
  set(batches ${${packing}_count})
  set(index 0)
  while(index LESS batches)
    set(batch_${index}_members "${${packing}_${index}}")
    set(batch_${index}_files "")
    foreach(member IN LISTS batch_${index}_members)
      list(GET members ${member} src)
      list(APPEND batch_${index}_files ${src})
    endforeach()
    math(EXPR index "${index} + 1")
  endwhile()
  # The target's moc output (AUTOMOC's mocs_compilation.cpp, which includes
  # every moc file of the target's headers) joins the batch that holds the
  # most of the sources of those headers, so that their headers and the Qt
  # code the meta-object code uses are compiled once there instead of once
  # more in a translation unit of its own (measured on the batches of ui,
  # shell, calendar and practice with their moc output: 329 s of compiler
  # CPU apart, 304 s together).
  set(moc_batch -1)
  set(mocs "")
  get_target_property(automoc ${target} AUTOMOC)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(automoc AND NOT multi_config)
    get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
    if(NOT autogen_dir)
      set(autogen_dir ${binary_dir}/${target}_autogen)
    endif()
    set(mocs ${autogen_dir}/mocs_compilation.cpp)
    set(moc_stems "")
    foreach(src IN LISTS sources)
      if(src MATCHES "\\$<" OR NOT src MATCHES "\\.(h|hpp)$")
        continue()
      endif()
      get_filename_component(src ${src} ABSOLUTE BASE_DIR ${source_dir})
      if(EXISTS ${src})
        file(STRINGS ${src} meta REGEX "(Q_OBJECT|Q_GADGET|Q_NAMESPACE)" LIMIT_COUNT 1)
        if(meta)
          get_filename_component(stem ${src} NAME_WE)
          list(APPEND moc_stems ${stem})
        endif()
      endif()
    endforeach()
    set(moc_batch 0)
    set(most 0)
    set(index 0)
    while(index LESS batches)
      set(found 0)
      foreach(src IN LISTS batch_${index}_files)
        get_filename_component(stem ${src} NAME_WE)
        if(stem IN_LIST moc_stems)
          math(EXPR found "${found} + 1")
        endif()
      endforeach()
      if(found GREATER most)
        set(most ${found})
        set(moc_batch ${index})
      endif()
      math(EXPR index "${index} + 1")
    endwhile()
  endif()
  set(batch_files "")
  set(index 0)
  while(index LESS batches)
    set(text "// Generated by cmake/Tolvane.cmake: one unity batch of ${target}.\n")
    if(index EQUAL moc_batch)
      # First, so that no file's `using namespace` or macro reaches into it.
      file(RELATIVE_PATH rel ${dir} ${mocs})
      string(APPEND text "#include \"${rel}\"\n")
    endif()
    # A file with a `using namespace` of its own comes after the others: it
    # would reach into every file after it.
    set(first "")
    set(last "")
    if(strict)
      # Those that open the fewest namespaces first (see above); a
      # `using namespace` inside a namespace block of the file counts too.
      set(most 0)
      foreach(member IN LISTS batch_${index}_members)
        list(GET members ${member} src)
        list(LENGTH file_${member}_opens count)
        list(APPEND opening_${count} ${src})
        if(count GREATER most)
          set(most ${count})
        endif()
      endforeach()
      set(first ${opening_0})
      foreach(count RANGE 0 ${most})
        if(count GREATER 0)
          list(APPEND last ${opening_${count}})
        endif()
        set(opening_${count} "")
      endforeach()
    else()
      foreach(src IN LISTS batch_${index}_files)
        file(STRINGS ${src} using REGEX "^using namespace " LIMIT_COUNT 1)
        if(using)
          list(APPEND last ${src})
        else()
          list(APPEND first ${src})
        endif()
      endforeach()
    endif()
    foreach(src IN LISTS first last)
      file(RELATIVE_PATH rel ${dir} ${src})
      list(FIND members ${src} member)
      foreach(name IN LISTS renames_${member})
        string(APPEND text "#define ${name} ${name}_${file_${member}_stem}\n")
      endforeach()
      string(APPEND text "#include \"${rel}\"\n")
      foreach(name IN LISTS renames_${member})
        string(APPEND text "#undef ${name}\n")
      endforeach()
      set_property(SOURCE ${src} TARGET_DIRECTORY ${target} PROPERTY HEADER_FILE_ONLY ON)
      set_property(SOURCE ${src} TARGET_DIRECTORY ${target} PROPERTY TOLVANE_UNITY_BATCHED ON)
    endforeach()
    set(out ${dir}/batch_${index}.cpp)
    file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
    list(APPEND batch_files ${out})
    math(EXPR index "${index} + 1")
  endwhile()
  # Files left from an earlier configure run with more batches go.
  file(GLOB stale ${dir}/batch_*.cpp)
  list(REMOVE_ITEM stale ${batch_files})
  if(stale)
    file(REMOVE ${stale})
  endif()
  target_sources(${target} PRIVATE ${batch_files})
  set_source_files_properties(${batch_files} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
  if(mocs)
    # AUTOMOC still writes the file and adds it to the target, but does not
    # compile it by itself.
    set_source_files_properties(${mocs} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
  endif()
endfunction()

# Every target of the project, at the end of the configure run.
function(tolvane_unity_all)
  if(NOT TOLVANE_UNITY_BUILD)
    return()
  endif()
  # The text of every header of the tree, for tolvane_unity_target's check
  # that a name it renames inside one file of a batch is named by no header.
  file(GLOB_RECURSE headers ${PROJECT_SOURCE_DIR}/app/*.h ${PROJECT_SOURCE_DIR}/backend/*.h
       ${PROJECT_SOURCE_DIR}/host/*.h ${PROJECT_SOURCE_DIR}/crash/*.h ${PROJECT_SOURCE_DIR}/fuzz/*.h
       ${PROJECT_SOURCE_DIR}/bench/*.h ${PROJECT_SOURCE_DIR}/cmake/*.h)
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${headers} OUTPUT_VARIABLE tolvane_unity_headers
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "tolvane_unity_all: could not read the headers")
  endif()
  # Their code only: a word of a comment or a text ("trimmed and folded")
  # declares nothing a file's call could find.
  tolvane_unity_code("${tolvane_unity_headers}" tolvane_unity_headers)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      tolvane_unity_target(${target})
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tolvane_unity_all)

# The precompiled headers, each built once and reused by its targets
# (tolvane_use_pch(), which tolvane_area() and tolvane_tests() call): tolvane_pch for
# the libraries and tools (cmake/pch.h: Qt's strings and lists and JSON, and
# the standard library, Qt Core and Widgets and QCoro headers most files
# include: cmake/pch_clang.h for clang, cmake/pch_gcc.h for GCC), and
# tolvane_pch_tests for the test binaries and their helpers (the same and
# GoogleTest, cmake/pch_tests.h); TOLVANE_TEST_PCH names the one the tests
# reuse. clang instantiates the templates the headers use once in the
# header (-fpch-instantiate-templates, which CMake passes to it).
# tolvane_precompiled(<target> [KIND STATIC|SHARED] HEADERS <header>... LIBS <libs>... [INCLUDES_OF <libs>...])
# KIND: the kind of library of the header's code (TOLVANE_PCH_CODE).
# INCLUDES_OF: libraries whose include folders the header is compiled with,
# but not their compile definitions (GCC refuses a precompiled header in a
# file that lacks a macro the header was compiled with, such as Qt's
# QT_WIDGETS_LIB in the libraries below the widgets).
function(tolvane_precompiled target)
  cmake_parse_arguments(ARG "" "KIND" "HEADERS;LIBS;INCLUDES_OF" ${ARGN})
  add_library(${target} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  foreach(lib IN LISTS ARG_INCLUDES_OF)
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  # Named by the include path, not by its absolute path, so that the header
  # CMake generates around it reads the same in every clone.
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/cmake)
  set(headers "")
  foreach(header IN LISTS ARG_HEADERS)
    list(APPEND headers "\"${header}\"")
  endforeach()
  target_precompile_headers(${target} PUBLIC ${headers})
  if(TOLVANE_PCH_CODE)
    # The header's own object code: clang builds the header with
    # -fmodules-codegen, so the inline functions and the template instances
    # in it are compiled once, from the precompiled header itself, into
    # ${target}_code, and the files that use the header refer to them
    # instead of compiling their own copies (tolvane_use_pch() links it).
    set(pch_file ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/cmake_pch.hxx.pch)
    set(code_obj ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_code.dir/cmake_pch.o)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
    add_custom_command(OUTPUT ${code_obj}
      COMMAND ${TOLVANE_COMPILE_ENV} ${CMAKE_CXX_COMPILER} ${flags}
        "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>" -fPIC -c ${pch_file} -o ${code_obj}
      COMMAND ${CMAKE_OBJCOPY} ${TOLVANE_PCH_CODE_WEAK} ${code_obj}
      DEPENDS ${pch_file}
      COMMENT "Compiling the code of the precompiled header ${target}"
      COMMAND_EXPAND_LISTS VERBATIM)
    set_source_files_properties(${code_obj} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    # The libraries' header code is shared like the libraries (one copy in
    # the test build); the test binaries' is static, as GoogleTest is: a
    # shared copy would hold a second GoogleTest whose test registry and
    # failures the binary never sees.
    add_library(${target}_code ${ARG_KIND} ${code_obj})
    set_target_properties(${target}_code PROPERTIES LINKER_LANGUAGE CXX AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${target}_code PRIVATE ${ARG_LIBS})
    add_dependencies(${target}_code ${target})
  endif()
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    # The header's checksum for the compiler cache (cmake/pch-sum).
    set_target_properties(${target} PROPERTIES
      CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/pch-sum;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()
# clang: the header's code compiled once (TOLVANE_PCH_CODE, above), and with
# it the instances of the JSON value, Qt's string lists and the like that
# nearly every file uses (cmake/pch_instances.h). Without the header's own
# code those instances would be compiled into every file, so they come only
# with it. On by default in the Debug build (the sanitizer build and its
# tests), where it takes about a fifteenth off the build's CPU time; the
# optimising builds gain nothing from it (the optimiser still reads every
# inline body it may inline, and the header's code is one more serial step),
# so the program users run is built as before.
set(_pch_code_default OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(_pch_code_default ON)
endif()
option(TOLVANE_PCH_CODE "Compile the precompiled headers' inline code once (clang)" ${_pch_code_default})
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TOLVANE_PCH_CODE OFF)
endif()
set(_pch_instances "")
if(TOLVANE_PCH_CODE)
  set(_pch_instances pch_instances.h)
  list(APPEND CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -fmodules-codegen)
  # The header's code holds every inline function of the headers in it,
  # also those nobody calls, and a few of those call what the libraries
  # behind them do not export (GoogleTest's char8_t printers, a private
  # constructor of std::filesystem::path): a program's link keeps only the
  # sections it reaches, so those never come in.
  add_link_options(-Wl,--gc-sections)
  # A shared library (the test build) keeps every function it exports, and
  # such a call then names a symbol no library defines: the linker refuses a
  # program that links it (--no-allow-shlib-undefined). Those calls are made
  # weak; nothing runs them. A new one shows as that link error, naming it.
  set(TOLVANE_PCH_CODE_WEAK "")
  foreach(symbol
      # std::filesystem::path::_List::type(_Type), inside libstdc++ only
      _ZNSt10filesystem7__cxx114path5_List4typeENS1_5_TypeE
      # GoogleTest's printers of char8_t text, not in Debian's library
      _ZN7testing8internal7PrintToEPKDuPSo
      _ZN7testing8internal15PrintU8StringToERKNSt7__cxx1112basic_stringIDuSt11char_traitsIDuESaIDuEEEPSo)
    list(APPEND TOLVANE_PCH_CODE_WEAK --weaken-symbol=${symbol})
  endforeach()
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_pch_compiler pch_clang.h)
  set(_pch_libs Qt6::Core Qt6::Widgets QCoro6::Core nlohmann_json::nlohmann_json)
  set(_pch_includes "")
else()
  # Only the definitions every target has (Qt Core's); the widgets' headers
  # by their folders alone (INCLUDES_OF above).
  set(_pch_compiler pch_gcc.h)
  set(_pch_libs Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
  set(_pch_includes Qt6::Widgets Qt6::Gui)
endif()
tolvane_precompiled(tolvane_pch KIND ${TOLVANE_LIB_KIND}
  HEADERS pch.h ${_pch_compiler} ${_pch_instances} LIBS ${_pch_libs} INCLUDES_OF ${_pch_includes})
if(TOLVANE_BUILD_TESTS)
  tolvane_precompiled(tolvane_pch_tests KIND STATIC
    HEADERS pch.h ${_pch_compiler} pch_tests.h ${_pch_instances}
    LIBS ${_pch_libs} GTest::gtest INCLUDES_OF ${_pch_includes})
endif()
set(TOLVANE_TEST_PCH tolvane_pch_tests)

# tolvane_use_pch(<target> <pch>): <target> compiles with the precompiled
# header <pch> (tolvane_pch or TOLVANE_TEST_PCH) and links its code.
function(tolvane_use_pch target pch)
  target_precompile_headers(${target} REUSE_FROM ${pch})
  if(TARGET ${pch}_code)
    target_link_libraries(${target} PRIVATE ${pch}_code)
  endif()
endfunction()

# Test main: a QCoreApplication (or QGuiApplication) around GoogleTest.
if(TOLVANE_BUILD_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/TolvaneSuites.cmake)
  add_library(tolvane_testmain STATIC ${PROJECT_SOURCE_DIR}/cmake/testmain.cpp)
  target_link_libraries(tolvane_testmain PUBLIC GTest::gtest GTest::gmock Qt6::Core)
  target_include_directories(tolvane_testmain PRIVATE ${PROJECT_SOURCE_DIR}/app)
  tolvane_use_pch(tolvane_testmain ${TOLVANE_TEST_PCH})
  # The same entry with a QApplication, for areas whose tests need widgets:
  # name it in the area's TEST_DEPS (it comes first, so its main is taken).
  add_library(tolvane_testmain_gui STATIC ${PROJECT_SOURCE_DIR}/cmake/testmain.cpp)
  target_link_libraries(tolvane_testmain_gui PUBLIC GTest::gtest GTest::gmock Qt6::Widgets)
  target_include_directories(tolvane_testmain_gui PRIVATE ${PROJECT_SOURCE_DIR}/app)
  target_compile_definitions(tolvane_testmain_gui PRIVATE TOLVANE_TEST_GUI)
  # With the header like its sister: a test binary may name both (the first
  # one's main is taken), and the second's object must then define nothing
  # the first one's leaves to the header's code, or the linker takes it in.
  tolvane_use_pch(tolvane_testmain_gui ${TOLVANE_TEST_PCH})
endif()

# The areas an area stands on, as app/AreaArrows.txt lists them (one
# "<area> -> <area>" a line; the include check reads the same table): their
# libraries, tolvane_<area>, into <out>. Each area links only the areas right
# below it; the rest come with them (PUBLIC).
set(TOLVANE_AREA_ARROWS ${PROJECT_SOURCE_DIR}/app/AreaArrows.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TOLVANE_AREA_ARROWS})
function(tolvane_area_arrows name out)
  file(STRINGS ${TOLVANE_AREA_ARROWS} lines REGEX "^[ \t]*${name}[ \t]+->[ \t]+[a-z_]+")
  set(libs "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*${name}[ \t]+->[ \t]+([a-z_]+).*$" "\\1" to "${line}")
    list(APPEND libs tolvane_${to})
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# tolvane_area(<name> [DEPS <targets>...] [SUBDIRS <folders>...] [TEST_DEPS <targets>...]
#              [UNITY_BATCH <n>] [UNITY_ALONE <file> <reason>...]
#              [TEST_UNITY_BATCH <n>] [TEST_UNITY_ALONE <file> <reason>...])
# Builds app/<name>/*.cpp (and the listed subfolders) into the library
# tolvane_<name> (shared in the test build, see TOLVANE_SHARED_LIBS), and its tests/*_test.cpp into the area's test binary
# (tolvane_tests below), labelled with the area, so `ctest -L <name>` runs one
# area. The UNITY_ arguments go to tolvane_unity() for the library, the
# TEST_UNITY_ ones for the test binary (files relative to the area's folder).
# The soname of the shared library file `library` (a symbolic link is
# followed; of a list, its first file: a package's own library) into `out`:
# the name a library opened at its first use is opened by
# (app/core/LibraryOnDemand.h), the one the dynamic loader would have
# recorded had the program linked it.
function(tolvane_soname out library)
  list(GET library 0 first)
  get_filename_component(real "${first}" REALPATH)
  set(objdump "${CMAKE_OBJDUMP}")
  if(NOT objdump)
    find_program(TOLVANE_OBJDUMP NAMES llvm-objdump objdump REQUIRED)
    set(objdump "${TOLVANE_OBJDUMP}")
  endif()
  execute_process(COMMAND ${objdump} -p "${real}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_QUIET)
  string(REGEX MATCH "SONAME[ \t]+([^ \t\r\n]+)" found "${dump}")
  if(NOT rc EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "the soname of ${library} is unknown")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

function(tolvane_area name)
  cmake_parse_arguments(ARG "" "UNITY_BATCH;TEST_UNITY_BATCH" "DEPS;SUBDIRS;TEST_DEPS;UNITY_ALONE;TEST_UNITY_ALONE" ${ARGN})
  tolvane_area_arrows(${name} arrows)
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(target tolvane_${name})
  add_library(${target} ${TOLVANE_LIB_KIND} ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(${target} PUBLIC ${arrows} ${ARG_DEPS})
  tolvane_use_pch(${target} tolvane_pch)
  tolvane_unity(${target} BATCH "${ARG_UNITY_BATCH}" ALONE ${ARG_UNITY_ALONE})
  if(TOLVANE_BUILD_TESTS)
    set(TOLVANE_TEST_UNITY_BATCH "${ARG_TEST_UNITY_BATCH}")
    set(TOLVANE_TEST_UNITY_ALONE "${ARG_TEST_UNITY_ALONE}")
    # Arrows of the area's tests alone ("<area>/tests -> <area>").
    tolvane_area_arrows(${name}/tests test_arrows)
    tolvane_tests(${name} ${CMAKE_CURRENT_SOURCE_DIR}/tests ${target} ${test_arrows} ${ARG_TEST_DEPS})
  endif()
endfunction()

# The test binaries' own code (the test files, not their fixtures or the
# libraries they test) is compiled without debug information in the
# sanitizer build: its line tables took about a ninth of those compiles'
# time (a batch of data_tests 53.7 s at -g1, 47.7 s at -g0), the test
# objects are near half of that build, and what the lines would add is
# small: a failed assertion names its own file and line, a sanitizer report
# names the test's function in its frame and keeps the lines of every
# library and fixture frame. -DTOLVANE_TESTS_LINE_TABLES=ON keeps them (for
# stepping through a test in gdb).
option(TOLVANE_TESTS_LINE_TABLES "Line tables in the test binaries' own code in the sanitizer build" OFF)
function(tolvane_test_debug_info target)
  if(TOLVANE_SANITIZE AND NOT TOLVANE_TESTS_LINE_TABLES)
    target_compile_options(${target} PRIVATE -g0)
  endif()
endfunction()

# The same code also leaves out two of UBSan's checks, those on pointers
# (null: a member access or reference through a null pointer; alignment: a
# misaligned one). At -O0 they guard every member access through `this`
# and every reference, the test files' largest instrumentation: a batch of
# billing_tests 46.8 s with them, 37.9 s without, data_tests 50.5 s and
# 40.8 s, the objects a third smaller. What they would find in a test's own
# code AddressSanitizer still reports there: a null pointer that is used
# is a fault on the zero page, with its stack. The libraries, the fixtures
# and the precompiled header's code keep every check (a library binds its
# own calls, -Bsymbolic-functions, so its code runs its own checked copies
# of inline functions); the integer, bounds, enum and type (vptr) checks
# stay on in the test files too. -DTOLVANE_TESTS_POINTER_CHECKS=ON keeps
# them there.
option(TOLVANE_TESTS_POINTER_CHECKS "UBSan's null and alignment checks in the test binaries' own code" OFF)
function(tolvane_test_sanitizer_checks target)
  if(TOLVANE_SANITIZE AND NOT TOLVANE_TESTS_POINTER_CHECKS)
    target_compile_options(${target} PRIVATE -fno-sanitize=null,alignment)
  endif()
endfunction()

# tolvane_tests(<label> <dir> <libs>...): every <dir>/*_test.cpp goes into one
# test binary, <label>_tests, linked against <libs>; <dir>/*_fixture.cpp (if
# any) are shared helpers in the library tolvane_<label>_testhelpers that the
# binary links. Linking the area libraries (with the sanitizers) then happens
# once per area instead of once per test file. CTest runs every test suite
# as its own process (tolvane_discover_suites, cmake/TolvaneSuites.cmake), in
# parallel and labelled <label>; fixture files live in <dir>/data
# (TOLVANE_TEST_DATA).
# The binary is a unity build with the batch size and lone files of the
# caller's TOLVANE_TEST_UNITY_BATCH and TOLVANE_TEST_UNITY_ALONE (tolvane_area()
# sets them from its TEST_UNITY_ arguments).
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
    tolvane_use_pch(tolvane_${label}_testhelpers ${TOLVANE_TEST_PCH})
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
  tolvane_use_pch(${exe} ${TOLVANE_TEST_PCH})
  tolvane_test_debug_info(${exe})
  tolvane_test_sanitizer_checks(${exe})
  set(test_batch "${TOLVANE_TEST_UNITY_BATCH}")
  if("${test_batch}" STREQUAL "")
    set(test_batch ${TOLVANE_TESTS_UNITY_BATCH})
  endif()
  tolvane_unity(${exe} BATCH "${test_batch}" STRICT ALONE ${TOLVANE_TEST_UNITY_ALONE})
  tolvane_discover_suites(${exe} LABEL ${label})
endfunction()

# A module of the program's own (core/ProgramModule.h): code that needs a
# library no first screen uses, built as a library loaded at its first use
# instead of linked, so that the program's start does not load that library
# and everything it needs. Built beside the program (the host's folder) by
# whatever links AREA; the header HEADER (in the area's generated folder)
# names it for the loader: MACROS_FILE its file's name, MACROS_BUILD_PATH
# its place in the build, where tests and benchmarks in other folders find
# it. It uses only its libraries' symbols and its own: the program exports
# none.
function(tolvane_program_module target)
  cmake_parse_arguments(PARSE_ARGV 1 M "" "AREA;OUTPUT;HEADER;MACROS" "SOURCES;LIBRARIES")
  add_library(${target} MODULE ${M_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(${target} PRIVATE ${M_LIBRARIES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${M_OUTPUT}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/host CXX_VISIBILITY_PRESET hidden)
  add_dependencies(${M_AREA} ${target})
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/${M_HEADER}
    CONTENT "#pragma once\n#define ${M_MACROS}_FILE \"$<TARGET_FILE_NAME:${target}>\"\n#define ${M_MACROS}_BUILD_PATH \"$<TARGET_FILE:${target}>\"\n")
endfunction()
