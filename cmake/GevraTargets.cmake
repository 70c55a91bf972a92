# Targets gather the sources of their folders, so a new unit needs no edit
# here: add kernel/foo.h and kernel/foo.cpp and reconfigure.
# clang reads a precompiled Qt in a fraction of the time it takes to parse
# the headers, which are most of a unit's front end; g++ loads its larger
# precompiled headers about as slowly as it parses them, so it goes without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(GEVRA_QT_PCH <QtCore> <QtGui> <QtWidgets>)
endif()

# Precompiles HEADERS for the C++ units of a target (a C unit never sees them).
function(gevra_precompile name)
  set(headers)
  foreach(header IN LISTS ARGN)
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  if(headers)
    target_precompile_headers(${name} PRIVATE ${headers})
  endif()
endfunction()

function(gevra_library name type)
  cmake_parse_arguments(ARG "QT_PCH" "" "DIRS;LINK" ${ARGN})
  set(sources)
  set(extras)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${dir_sources})
    # Headers are listed too, so that AUTOMOC finds the Q_OBJECT classes
    # they declare; resource files hold pictures that the code loads.
    file(GLOB dir_extras CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.h ${PROJECT_SOURCE_DIR}/${dir}/*.qrc)
    list(APPEND extras ${dir_extras})
  endforeach()
  if(sources)
    add_library(${name} ${type} ${sources} ${extras})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    if(ARG_QT_PCH)
      gevra_precompile(${name} ${GEVRA_QT_PCH})
    endif()
  else()
    # A folder whose first unit has not been written yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# One test binary per library, from the test folders that mirror its code,
# run by ctest as SHARDS whole processes (<name>.shard_<i>_of_<n>). Each
# process runs its share of the tests (GoogleTest's sharding) in an order
# shuffled with the fixed seed GEVRA_TEST_SEED, so that a test leaning on what
# another left behind shows, and shows again on the next run. The count is
# the binary's own, chosen by its running time and never by the machine, so a
# shard and its seed name the same tests in the same order everywhere. COST
# (seconds a shard runs, roughly) starts the longest shards first on a clean
# build folder, which has no timings of an earlier run: one started last
# would run on alone after every other test has ended.
function(gevra_test_binary name)
  cmake_parse_arguments(ARG "QT_PCH" "SHARDS;COST" "DIRS;LINK" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE gevra_testsupport ${ARG_LINK} GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  # The tests' own code, still under both sanitizers, builds unoptimised:
  # optimising it took over a third of a test unit's compile time and gains
  # nothing, as the code under test keeps its optimisation. Every unit parses
  # GoogleTest, so it is precompiled; a larger header set (Qt, more of the
  # standard library) cost more to load than it saved.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  # Optimised, g++ 12 follows the tests' many strings built from pieces
  # into its own std::string copies and reports bounds no object can have
  # (past the largest size there is); g++ 13 no longer does. The code under
  # test builds without these warnings and keeps them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
  set(pch <gtest/gtest.h> <string> <vector> <cmath> <algorithm> <functional> <memory> <sstream> <filesystem>)
  if(ARG_QT_PCH)
    list(APPEND pch ${GEVRA_QT_PCH})
  endif()
  gevra_precompile(${name} ${pch})
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    # Named from 1, as GoogleTest counts them in its output.
    math(EXPR number "${index} + 1")
    set(shard ${name}.shard_${number}_of_${ARG_SHARDS})
    add_test(NAME ${shard}
      COMMAND /usr/bin/env ${GEVRA_TEST_ENV} bash ${PROJECT_SOURCE_DIR}/tests/run_shard.sh
              ${shard} $<TARGET_FILE:${name}> ${ARG_SHARDS} ${index} ${GEVRA_TEST_SEED})
    set_tests_properties(${shard} PROPERTIES TIMEOUT 1800)
    if(ARG_COST)
      set_tests_properties(${shard} PROPERTIES COST ${ARG_COST})
    endif()
  endforeach()
endfunction()
