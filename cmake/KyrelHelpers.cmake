# Helpers shared by every part of the tree.

# kyrel_kernel_part(<name> SOURCES ...) : one OBJECT library per kernel folder,
# linked into the shared geokern.  Tests may link the objects to reach internals.
function(kyrel_kernel_part name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/kernel/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE GEOKERN_BUILDING=1)
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KYREL_KERNEL_PARTS ${name})
endfunction()

# kyrel_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...]) : a GoogleTest binary
# that runs with the test kit's main (stand-in host bound, leak guard available).
function(kyrel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kyrel_testkit ${ARG_LIBS})
  if(NOT ARG_LABELS)
    set(ARG_LABELS kernel)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES LABELS "${ARG_LABELS}"
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# kyrel_add_bench(<name> SOURCES ... [LIBS ...]) : a Google Benchmark executable.
function(kyrel_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
endfunction()
