# Checks that a plug-in exports its entry and its resource table, nothing else:
#   cmake -DLIB=<plugin.so> -P CheckPluginExports.cmake
set(expected kyrelResourceTable toolSHL)
include(${CMAKE_CURRENT_LIST_DIR}/DefinedSymbols.cmake)
defined_symbols(${LIB} defined)
list(SORT defined)
if(NOT defined STREQUAL expected)
  string(REPLACE ";" " " defined "${defined}")
  message(FATAL_ERROR "${LIB} exports: ${defined}\nexpected exactly: toolSHL kyrelResourceTable")
endif()
message(STATUS "${LIB} exports toolSHL and kyrelResourceTable only")
