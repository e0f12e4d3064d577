# Checks that a plug-in exports its entry and its resource table, nothing else:
#   cmake -DLIB=<plugin.so> [-DENTRY=toolGRAB] -P CheckPluginExports.cmake
# (the entry is toolSHL unless given).
if(NOT ENTRY)
  set(ENTRY toolSHL)
endif()
set(expected kyrelResourceTable ${ENTRY})
list(SORT expected)
include(${CMAKE_CURRENT_LIST_DIR}/DefinedSymbols.cmake)
defined_symbols(${LIB} defined)
list(SORT defined)
if(NOT defined STREQUAL expected)
  string(REPLACE ";" " " defined "${defined}")
  message(FATAL_ERROR "${LIB} exports: ${defined}\nexpected exactly: ${ENTRY} kyrelResourceTable")
endif()
message(STATUS "${LIB} exports ${ENTRY} and kyrelResourceTable only")
