if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
endif()
if(NOT GTest_FOUND)
  # Debian ships the GoogleTest sources; build them with the project when no package is installed
  # or when the installed one is for another system.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)  # GoogleTest 1.12 and later name their own aliases
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
endif()
include(GoogleTest)

# One line per GoogleTest executable: morcelo_gtest(name source... LIBS lib... [SERIAL])
# SERIAL: its tests time the engine to the tens of milliseconds, and run alone, not beside tests
# that take every processor.
function(morcelo_gtest name)
  cmake_parse_arguments(ARG "SERIAL" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  morcelo_warnings(${name})
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 RUN_SERIAL ${serial})
endfunction()
