# Writes a C++ source holding a module's resource table:
#   cmake -DOUTPUT=<file.cpp> -DSYMBOL=<name> -DEXPORT=<ON|OFF>
#         -DRESOURCES=<type|name|file^type|name|file...> -P EmbedResources.cmake
# The table is a null-terminated array of KYREL_RESOURCE named SYMBOL,
# exported from the module when EXPORT is set.
string(REPLACE "^" ";" resources "${RESOURCES}")
set(body "")
set(rows "")
set(index 0)
foreach(spec IN LISTS resources)
  string(REPLACE "|" ";" parts "${spec}")
  list(GET parts 0 type)
  list(GET parts 1 name)
  list(GET parts 2 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  if(size EQUAL 0)
    string(APPEND rows "    {\"${type}\", \"${name}\", 0, nullptr, 0},\n")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "const unsigned char kBytes${index}[] = {${bytes}};\n")
    string(APPEND rows "    {\"${type}\", \"${name}\", 0, kBytes${index}, sizeof kBytes${index}},\n")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
if(EXPORT)
  set(visibility "KYREL_PLATFORM_API ")
else()
  set(visibility "")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from the module's resource files; do not edit.\n"
  "#include \"kyrelplatform/resources.h\"\n\n"
  "namespace {\n${body}}  // namespace\n\n"
  "extern \"C\" ${visibility}const KYREL_RESOURCE ${SYMBOL}[] = {\n${rows}"
  "    {nullptr, nullptr, 0, nullptr, 0},\n};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
