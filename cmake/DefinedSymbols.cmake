# defined_symbols(<lib> <out-var>): the names of the dynamic symbols a shared
# library defines, as `nm -D --defined-only` lists them (versioned names
# keep their "@" suffix).
function(defined_symbols lib out)
  execute_process(COMMAND nm -D --defined-only ${lib} OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${lib}")
  endif()
  string(REGEX MATCHALL "[ \t][A-Za-z][ \t]+[A-Za-z_][A-Za-z0-9_@.]*" lines "${nm_out}")
  set(names)
  foreach(l IN LISTS lines)
    string(REGEX REPLACE "^.*[ \t]([A-Za-z_][A-Za-z0-9_@.]*)$" "\\1" name "${l}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
