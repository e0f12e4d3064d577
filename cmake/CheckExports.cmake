# Checks the dynamic symbol table of a library against its headers:
#   cmake -DLIB=<lib.so> -DHEADERS=<dir> [-DMARK=GEOKERN_API] -P CheckExports.cmake
# Every name declared with the export mark must be defined, and no C library
# name may be exported (it would replace the C library's for the process).
if(NOT MARK)
  set(MARK GEOKERN_API)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/DefinedSymbols.cmake)
defined_symbols(${LIB} defined)
# A C++ function is found by its unqualified name; only C names count as
# replacing the C library's.
execute_process(COMMAND nm -D --defined-only -C ${LIB} OUTPUT_VARIABLE demangled)
# A function returning a string whose parameters hold none carries an ABI tag
# between its name and its parameters.
string(REPLACE "[abi:cxx11]" "" demangled "${demangled}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(" calls "${demangled}")
list(TRANSFORM calls REPLACE "\\($" "")
set(declared_names ${defined} ${calls})

file(GLOB headers ${HEADERS}/*.h)
list(FILTER headers EXCLUDE REGEX "/export\\.h$")
set(missing)
set(count 0)
foreach(h IN LISTS headers)
  file(READ ${h} text)
  # Join declarations split over lines, then take the name before "(", "[" or ";".
  # CMake lists split on ";": mark statement ends with "@" first.
  string(REPLACE ";" "@" text "${text}")
  # Unbalanced brackets would also group list items: arrays end names like calls.
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REGEX REPLACE "\n[ \t]+" " " text "${text}")
  string(REGEX MATCHALL "${MARK}[^@({]*[@(]" decls "${text}")
  foreach(d IN LISTS decls)
    if(d MATCHES "^${MARK}[ \t]+(class|struct)")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]*[@(]$" "" d "${d}")
    string(REGEX REPLACE "^.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)$" "\\1" name "${d}")
    math(EXPR count "${count} + 1")
    if(VERBOSE)
      message(STATUS "${name}")
    endif()
    list(FIND declared_names ${name} at)
    if(at EQUAL -1)
      list(APPEND missing "${name} (${h})")
    endif()
  endforeach()
endforeach()

set(libc_names opendir readdir closedir fork pipe getpid waitpid geteuid execvp malloc free calloc realloc
    open close read write stat fopen fclose strdup qsort)
set(leaked)
foreach(n IN LISTS libc_names)
  list(FIND defined ${n} at)
  if(NOT at EQUAL -1)
    list(APPEND leaked ${n})
  endif()
endforeach()

if(missing OR leaked)
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "declared but not exported:\n  ${missing}\nC library names exported: ${leaked}")
endif()
message(STATUS "${count} declared exports present, no C library names exported")
