# One helper per kind of target. Source paths are relative to the .cmake file that names them.
#
#   korvid_library(name SOURCES a.cpp ... [DEPS public libs] [PRIVATE_DEPS libs])
#   korvid_executable(name SOURCES ... [DEPS ...])
#   korvid_test(name SOURCES ... [DEPS ...])      GoogleTest, registered with ctest
#   korvid_bench(name SOURCES ... [DEPS ...])     Google Benchmark, built into build/bench by `benchmarks`
#   korvid_fuzz(name SOURCES ... [DEPS ...])      libFuzzer, built only with KORVID_FUZZ

add_library(korvid_options INTERFACE)
# Each function in a section of its own, so that the programs (linked with --gc-sections) hold only
# what they reach: tools/unreached.py reads them to list the routines nothing runs.
target_compile_options(korvid_options INTERFACE -Wall -Wextra -ffunction-sections)
if(KORVID_WERROR)
  target_compile_options(korvid_options INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # gcc 12 reports false positives in Asio and absl headers at -O2.
  target_compile_options(korvid_options INTERFACE -Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow)
endif()
if(KORVID_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang 14 cannot emit coroutines with both the function check and coverage counters.
    add_compile_options(-fno-sanitize=function)
  endif()
endif()
if(KORVID_TSAN)
  if(KORVID_SANITIZE)
    message(FATAL_ERROR "KORVID_TSAN and KORVID_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(KORVID_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVID_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The libraries carry line tables only unless asked: backtraces and sanitizer reports still name
# file and line, and full debug information was about a fifth of their compile time.
if(NOT KORVID_FULL_DEBUG AND NOT KORVID_SANITIZE AND NOT KORVID_TSAN
   AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  target_compile_options(korvid_options INTERFACE -g1)
endif()

# Test and benchmark objects carry no debug information unless asked: it was a large share of
# their compile and link time, and the libraries they test keep theirs.
add_library(korvid_test_options INTERFACE)
if(NOT KORVID_TEST_DEBUG)
  target_compile_options(korvid_test_options INTERFACE -g0)
  # Nor their programs: each would copy the libraries' debug information (several hundred MB
  # a program, most of the link's writing and of the build's disk). The sanitizer builds keep
  # it, so a report there names file and line.
  if(NOT KORVID_SANITIZE AND NOT KORVID_TSAN)
    target_link_options(korvid_test_options INTERFACE -Wl,--strip-debug)
  endif()
endif()

# Test objects (not benchmarks, whose own loops and inlined headers are measured) are optimised
# at -O1: about a seventh less compile time, and the libraries they test keep -O2. The
# sanitizer builds and KORVID_TEST_DEBUG keep the build type's level.
add_library(korvid_test_codegen INTERFACE)
if(NOT KORVID_TEST_DEBUG AND NOT KORVID_SANITIZE AND NOT KORVID_TSAN)
  # gcc 12 at -O1 takes Asio's coroutine frames' sized delete for a mismatched one.
  target_compile_options(korvid_test_codegen INTERFACE -O1 -Wno-mismatched-new-delete)
endif()

# ccache caches objects built with a precompiled header only when told that the header's macros
# and time stamps may be ignored (they are part of the header's own hash).
function(_korvid_pch_launcher target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
  endif()
endfunction()

# The headers both precompiled headers hold: the standard ones most objects include, the absl
# containers (the market state's: about 2.3 s of parsing for each object that sees them, some
# 150 libraries' objects and 100 tests') and fmt with the declaration that keeps its formatting
# engine out of each object (util/fmt_extern.h). Loading such a header costs an object about
# 0.5 s; spdlog and GoogleMock, seen by few objects, stay out. An object whose flags do not fit
# gets a warning and compiles without it: slower, not broken.
set(KORVID_PCH_COMMON
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <deque> <functional> <map> <memory>
  <mutex> <optional> <set> <shared_mutex> <string> <string_view> <thread> <unordered_map>
  <utility> <variant> <vector>
  <absl/container/btree_map.h> <absl/container/flat_hash_map.h> <absl/container/flat_hash_set.h>
  <absl/container/node_hash_map.h> <absl/container/inlined_vector.h>
  <fmt/format.h> ${PROJECT_SOURCE_DIR}/src/korvid/util/fmt_extern.h)

# A target that only builds a precompiled header, for others to reuse (REUSE_FROM).
#   _korvid_pch_target(name LIBS options and libraries HEADERS extra headers)
function(_korvid_pch_target name)
  cmake_parse_arguments(A "" "" "LIBS;HEADERS" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_stub.cpp)
  _korvid_pch_launcher(${name})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Without it clang refuses a header that ccache restored with a new time stamp.
    target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} fmt::fmt absl::btree absl::flat_hash_map
    absl::flat_hash_set absl::node_hash_map absl::inlined_vector)
  target_precompile_headers(${name} PRIVATE ${A_HEADERS} ${KORVID_PCH_COMMON})
endfunction()

if(KORVID_PCH)
  target_compile_options(korvid_options INTERFACE -Wno-error=invalid-pch)
  # Every library's (korvid_library), and every test program's with GoogleTest in front.
  _korvid_pch_target(korvid_src_pch LIBS korvid_options)
  if(KORVID_TESTS)
    _korvid_pch_target(korvid_test_pch LIBS korvid_options korvid_test_options korvid_test_codegen GTest::gtest
      HEADERS <gtest/gtest.h>)
  endif()
endif()

# mold (or lld) links the test programs several times faster than ld.bfd; the first the compiler
# can use is taken, for every link in the build.
if(KORVID_FAST_LINKER)
  include(CheckLinkerFlag)
  foreach(ld mold lld)
    check_linker_flag(CXX "-fuse-ld=${ld}" KORVID_HAS_LD_${ld})
    if(KORVID_HAS_LD_${ld})
      add_link_options(-fuse-ld=${ld})
      message(STATUS "Linking with ${ld}")
      break()
    endif()
  endforeach()
endif()

# Test programs compile several of their files to an object (a unity build): each test file
# otherwise instantiates GoogleTest's, absl's and the tested headers' templates again. Measured on
# a quiet core, six core tests: 31.7 s apart, 21.5 s two to an object, 18.5 s three or six. Three,
# then, so an edit recompiles two neighbours only. The programs that test the App take two (each
# of their files alone takes about 20 s). The libraries compile eight files to an object
# (KORVID_LIBRARY_BATCH, korvid_library): all of src/ cold on two cores took 518 s so, against
# 688 s apart; an object of two files cost a quarter less than its files alone, of three to
# seven 34-47%, of eight 45%. Eight, then: past three the gain is flat, and fewer remainders.
#   korvid_unity(target [BATCH n])
function(korvid_unity target)
  cmake_parse_arguments(A "" "BATCH" "" ${ARGN})
  if(NOT A_BATCH)
    set(A_BATCH 3)
  endif()
  if(KORVID_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${A_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A file's own types in an anonymous namespace look shared to gcc once the file is included
      # by another: a coroutine frame holding one is then reported.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# Test files that define a helper of the same name as a neighbour's (each file's own, in an
# anonymous namespace) compile alone: korvid_unity_apart(a_test.cpp ...), paths relative to the
# .cmake file that names them.
function(korvid_unity_apart)
  _korvid_sources(files ${ARGN})
  set_source_files_properties(${files} DIRECTORY ${PROJECT_SOURCE_DIR}/tests PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Library files whose own helpers collide with a neighbour's (same-named functions or types in
# an anonymous namespace, a `using namespace`, a macro) compile alone:
# korvid_library_apart(a.cpp ...), paths relative to the .cmake file that names them.
function(korvid_library_apart)
  _korvid_sources(files ${ARGN})
  set_source_files_properties(${files} DIRECTORY ${PROJECT_SOURCE_DIR}/src PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

function(_korvid_sources out)
  set(result)
  foreach(s IN LISTS ARGN)
    if(IS_ABSOLUTE "${s}")
      list(APPEND result "${s}")
    else()
      list(APPEND result "${CMAKE_CURRENT_LIST_DIR}/${s}")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Test support sources that several programs list are compiled once, into an object library
# each program links, instead of once per program. korvid_shared_source(name path DEPS ...)
# with `path` relative to the project root; a program naming that file gets the library.
function(korvid_shared_source name path)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/${path})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE korvid_options korvid_test_options korvid_test_codegen PUBLIC ${A_DEPS})
  set_property(GLOBAL PROPERTY "KORVID_SHARED_SOURCE:${PROJECT_SOURCE_DIR}/${path}" ${name})
endfunction()

korvid_shared_source(korvid_support_fake_binance tests/support/fake_binance.cpp DEPS OpenSSL::SSL OpenSSL::Crypto)
korvid_shared_source(korvid_support_fake_binance_ws tests/support/fake_binance_ws.cpp DEPS korvid_net)
korvid_shared_source(korvid_support_fake_archive tests/support/fake_archive.cpp
  DEPS fmt::fmt OpenSSL::Crypto PkgConfig::LIBZIP)
korvid_shared_source(korvid_support_sdl_events tests/support/sdl_events.cpp DEPS SDL2::SDL2)
korvid_shared_source(korvid_support_lsan tests/ui/render/lsan_suppressions.cpp)
# The App fixture: the App tests and the benchmarks that drive an App.
korvid_shared_source(korvid_support_app_fixture tests/ui/app/fixture.cpp DEPS korvid_ui_app)
# Every test program's main: GoogleTest's, with a deadline on each test.
if(KORVID_TESTS)
  korvid_shared_source(korvid_support_test_main tests/support/test_main.cpp DEPS GTest::gtest)
endif()

# A program's sources: `srcs` to compile in it, `shared` the object libraries of the shared ones.
function(_korvid_program_sources srcs shared)
  _korvid_sources(all ${ARGN})
  set(own)
  set(libs)
  foreach(s IN LISTS all)
    cmake_path(NORMAL_PATH s)
    get_property(lib GLOBAL PROPERTY "KORVID_SHARED_SOURCE:${s}")
    if(lib)
      list(APPEND libs ${lib})
    else()
      list(APPEND own "${s}")
    endif()
  endforeach()
  set(${srcs} ${own} PARENT_SCOPE)
  set(${shared} ${libs} PARENT_SCOPE)
endfunction()

# PCH: headers of the library's own that most of its objects include, precompiled for this
# library alone (with the shared ones) instead of reusing the libraries' common header.
function(korvid_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS;PCH" ${ARGN})
  _korvid_sources(srcs ${A_SOURCES})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE korvid_options ${A_PRIVATE_DEPS})
  if(TARGET korvid_src_pch)
    if(A_PCH)
      _korvid_sources(own_headers ${A_PCH})
      target_precompile_headers(${name} PRIVATE ${KORVID_PCH_COMMON} ${own_headers})
    else()
      target_precompile_headers(${name} REUSE_FROM korvid_src_pch)
    endif()
    _korvid_pch_launcher(${name})
  endif()
  korvid_unity(${name} BATCH ${KORVID_LIBRARY_BATCH})
  if(CMAKE_CURRENT_LIST_DIR MATCHES "/src/korvid/ui/(panels|dialogs)(/|$)")
    set_property(GLOBAL APPEND PROPERTY KORVID_ROOM_LIBRARIES ${name})
  endif()
endfunction()

# Links every library of the rooms' folders into `target`; called through
# `cmake_language(DEFER CALL ...)` so that every fragment has declared its own first.
function(korvid_link_rooms target)
  get_property(rooms GLOBAL PROPERTY KORVID_ROOM_LIBRARIES)
  target_link_libraries(${target} PUBLIC ${rooms})
endfunction()

function(korvid_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _korvid_program_sources(srcs shared ${A_SOURCES})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE korvid_options ${shared} ${A_DEPS})
  target_link_options(${name} PRIVATE -Wl,--gc-sections)
endfunction()

# The App tests' precompiled header: GoogleTest, the App's header and the App fixture's, which
# each object of the programs that drive an App parses (8-10 s an object). Made once the App's
# library exists (tests/CMakeLists.txt).
function(korvid_app_test_pch_target)
  if(KORVID_PCH)
    _korvid_pch_target(korvid_app_test_pch
      LIBS korvid_options korvid_test_options korvid_test_codegen GTest::gtest korvid_ui_app SDL2::SDL2
      HEADERS <gtest/gtest.h> ${PROJECT_SOURCE_DIR}/src/korvid/ui/app/app.h
              ${PROJECT_SOURCE_DIR}/tests/ui/app/fixture.h)
    target_include_directories(korvid_app_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  endif()
endfunction()

# A program or object library that drives an App without GoogleTest (the scenes, the App
# fixture): compiled as the test programs are (-O1, no debug information) and with GoogleTest's
# flags (its static library adds nothing they do not call), so the App tests' precompiled
# header fits.
function(korvid_app_objects target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE korvid_test_options korvid_test_codegen)
  if(TARGET korvid_app_test_pch)
    target_link_libraries(${target} PRIVATE GTest::gtest)
    target_precompile_headers(${target} REUSE_FROM korvid_app_test_pch)
    _korvid_pch_launcher(${target})
  endif()
endfunction()

# ENVIRONMENT: one NAME=value setting for every test of the program (the discovery script
# would split a list into separate property arguments).
# APP: the program drives an App; its objects reuse the App tests' precompiled header.
function(korvid_test name)
  cmake_parse_arguments(A "APP" "ENVIRONMENT" "SOURCES;DEPS" ${ARGN})
  _korvid_program_sources(srcs shared ${A_SOURCES})
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE korvid_options korvid_test_options korvid_test_codegen ${shared} ${A_DEPS}
    GTest::gtest GTest::gmock korvid_support_test_main)
  if(A_APP AND TARGET korvid_app_test_pch)
    target_precompile_headers(${name} REUSE_FROM korvid_app_test_pch)
    _korvid_pch_launcher(${name})
  elseif(TARGET korvid_test_pch)
    target_precompile_headers(${name} REUSE_FROM korvid_test_pch)
    _korvid_pch_launcher(${name})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  korvid_unity(${name})
  set(props TIMEOUT 120)
  if(A_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${A_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/tests
    PROPERTIES ${props})
endfunction()

function(korvid_bench name)
  if(NOT KORVID_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _korvid_program_sources(srcs shared ${A_SOURCES})
  # Not part of `all`: `make test` runs none of them; `make bench` (target `benchmarks`) builds them.
  add_executable(${name} EXCLUDE_FROM_ALL ${srcs})
  add_dependencies(benchmarks ${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE korvid_options korvid_test_options ${shared} ${A_DEPS} korvid_bench_main benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

function(korvid_fuzz name)
  if(NOT KORVID_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _korvid_program_sources(srcs shared ${A_SOURCES})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE korvid_options ${shared} ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY KORVID_FUZZ_TARGETS ${name})
endfunction()

# Each directory lists its targets in *.cmake files beside its sources; this picks them all up,
# so adding a subsystem never edits a shared list.
function(korvid_include_fragments dir)
  file(GLOB_RECURSE fragments CONFIGURE_DEPENDS "${dir}/*.cmake")
  list(SORT fragments)
  foreach(f IN LISTS fragments)
    include("${f}")
  endforeach()
endfunction()
