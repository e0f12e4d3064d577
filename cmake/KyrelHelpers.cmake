# Helpers shared by every part of the tree.

# kyrel_kernel_part(<name> SOURCES ...) : one OBJECT library per kernel folder,
# linked into the shared geokern.  Tests may link the objects to reach internals.
function(kyrel_kernel_part name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/kernel/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/kernel/internal)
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
  kyrel_discover_tests(${name} "${ARG_LABELS}")
endfunction()

# The test executables that run longest under the sanitizers, longest first.
set(KYREL_LONG_TESTS sgbridge_import_test render_scene_test kyrel_command_test ivx_test igesin_test
                     convert_road_test vrmlio_test convert_corpus_test polygon_test rdsx_test dxfio_test
                     kyrel_export_test print_test export_entry_test convert_facing_test topo_test povx_test)

# kyrel_discover_tests(<target> <labels>) : registers each GoogleTest case of
# the target with CTest, labelled (kernel when no label is given).  Under
# KYREL_TEST_PER_BINARY the target is one CTest test instead: its cases run in
# one process, which saves a sanitized start-up per case, and GoogleTest's
# output still names the case that failed.
function(kyrel_discover_tests name labels)
  if(NOT labels)
    set(labels kernel)
  endif()
  set_property(GLOBAL APPEND PROPERTY KYREL_TEST_TARGETS ${name})
  if(KYREL_TEST_CODE_PLAIN)
    # The sanitizers watch the code under test, which the libraries and test
    # kits bring in instrumented; the test bodies themselves compile in half
    # the time without them.  A source of the product compiled into a test
    # (one from outside the test folder) keeps them.
    kyrel_compile_unsanitized(${name})
    get_target_property(sources ${name} SOURCES)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\.\\./")
        set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS
                     -fsanitize=address,undefined -fno-sanitize-recover=undefined)
      endif()
    endforeach()
  endif()
  if(KYREL_TEST_PER_BINARY)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
    # A fresh build tree has no timings: the longest executables start first,
    # longest of all first, so that on two cores none is left running alone
    # at the end.
    list(FIND KYREL_LONG_TESTS ${name} rank)
    if(rank GREATER_EQUAL 0)
      list(LENGTH KYREL_LONG_TESTS count)
      math(EXPR cost "1000 * (${count} - ${rank})")
      set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
    return()
  endif()
  # Names without the parameter values, which hold raw bytes and pointers:
  # a test keeps its name from run to run.
  # The listing builds every parameter table, some of whole scene texts:
  # seconds on a busy machine, past the default 5 s.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                       DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${labels}"
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# kyrel_add_bench(<name> SOURCES ... [LIBS ...]) : a Google Benchmark executable.
function(kyrel_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
  if(KYREL_BENCH_PLAIN)
    # Built only to prove they still build: the benchmark's own code skips the
    # sanitizers and the debug information.
    kyrel_compile_unsanitized(${name})
    target_compile_options(${name} PRIVATE -g0)
  endif()
endfunction()

# kyrel_compile_unsanitized(<target>) : the target's own sources compile
# without the sanitizers, whose run-time still links for the instrumented
# code around them.  For code that is not under test, such as the outside
# references the tests compare with: CGAL's templates build three times
# faster uninstrumented.
function(kyrel_compile_unsanitized name)
  get_target_property(opts ${name} COMPILE_OPTIONS)
  if(opts)
    list(REMOVE_ITEM opts -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    set_target_properties(${name} PROPERTIES COMPILE_OPTIONS "${opts}")
  endif()
endfunction()

# kyrel_link_kernel_objects(<target> [EXCLUDE <part> ...]) : links the objects
# of the kernel's parts (and their libraries) straight into the target.
function(kyrel_link_kernel_objects name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  get_property(parts GLOBAL PROPERTY KYREL_KERNEL_PARTS)
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM parts ${ARG_EXCLUDE})
  endif()
  foreach(p IN LISTS parts)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${p}>)
    get_target_property(plibs ${p} LINK_LIBRARIES)
    if(plibs)
      target_link_libraries(${name} PRIVATE ${plibs})
    endif()
  endforeach()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/kernel/include ${PROJECT_SOURCE_DIR}/kernel/internal)
endfunction()

# kyrel_add_object_bench(<name> SOURCES ... [LIBS ...]) : a benchmark that
# links the kernel's parts directly instead of the shared geokern, so that it
# can time internal functions.
function(kyrel_add_object_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  kyrel_add_bench(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
  kyrel_link_kernel_objects(${name})
endfunction()

# kyrel_add_resources(<target> SYMBOL <name> [EXPORT] RESOURCES <type> <name> <file> ...) :
# embeds the files as the target's resource table (KYREL_RESOURCE records,
# kyrelplatform/resources.h) named SYMBOL; EXPORT makes the table visible to
# dlsym on the module's handle.
set(KYREL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResources.cmake)
function(kyrel_add_resources target)
  cmake_parse_arguments(ARG "EXPORT" "SYMBOL" "RESOURCES" ${ARGN})
  set(specs "")
  set(files "")
  while(ARG_RESOURCES)
    list(POP_FRONT ARG_RESOURCES type name file)
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND files "${file}")
    if(specs)
      string(APPEND specs "^")
    endif()
    string(APPEND specs "${type}|${name}|${file}")
  endwhile()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${ARG_SYMBOL}.cpp)
  if(ARG_EXPORT)
    set(export ON)
  else()
    set(export OFF)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${out} -DSYMBOL=${ARG_SYMBOL} -DEXPORT=${export}
            -DRESOURCES=${specs} -P ${KYREL_EMBED_SCRIPT}
    DEPENDS ${files} ${KYREL_EMBED_SCRIPT} VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE kyrel_platform_headers)
endfunction()

# kyrel_embed_messages(<target> <file>) : a plug-in's "MESSAGES" text as its
# "VOST" resource, in the table the kernel finds through dlsym.
function(kyrel_embed_messages target file)
  kyrel_add_resources(${target} SYMBOL kyrelResourceTable EXPORT RESOURCES VOST MESSAGES ${file})
endfunction()

# The build's plug-in directory, where kyrel looks for plug-ins by default.
set(KYREL_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)

# kyrel_add_plugin(<name> SOURCES ... MESSAGES <file> [LIBS ...] [OUTPUT_DIRECTORY <dir>]) :
# a plug-in module <name>.so in the plug-in directory (or dir), with the
# shared entry code, the "MESSAGES" declaration resource, and only toolSHL
# and the resource table exported (a CTest checks it with nm).
function(kyrel_add_plugin name)
  cmake_parse_arguments(ARG "" "MESSAGES;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  set(common ${PROJECT_SOURCE_DIR}/plugins/common/src)
  kyrel_plugin_module(${name} toolSHL ${common}/plugin.map "${ARG_OUTPUT_DIRECTORY}" ${ARG_MESSAGES}
                      SOURCES ${ARG_SOURCES} ${common}/toolshl.cpp LIBS ${ARG_LIBS})
endfunction()

# kyrel_add_grab_plugin(<name> SOURCES ... MESSAGES <file> [LIBS ...] [OUTPUT_DIRECTORY <dir>]) :
# the same for a grab tool (declared -grab), whose sources define its one
# entry toolGRAB(kind, second, arg); only toolGRAB and the resource table are
# exported.
function(kyrel_add_grab_plugin name)
  cmake_parse_arguments(ARG "" "MESSAGES;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  kyrel_plugin_module(${name} toolGRAB ${PROJECT_SOURCE_DIR}/plugins/common/src/grab.map "${ARG_OUTPUT_DIRECTORY}"
                      ${ARG_MESSAGES} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
endfunction()

# The module of a plug-in exporting entry and its resource table (the
# version script map), and the CTest that checks its exports.
function(kyrel_plugin_module name entry map outdir messages)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT outdir)
    set(outdir ${KYREL_PLUGIN_DIR})
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kyrel_plugin_common ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${outdir})
  target_link_options(${name} PRIVATE -Wl,--version-script=${map})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  kyrel_embed_messages(${name} ${messages})
  if(KYREL_BUILD_TESTS)
    add_test(NAME ${name}_exports
             COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${name}> -DENTRY=${entry}
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckPluginExports.cmake)
    set_tests_properties(${name}_exports PROPERTIES LABELS plugin)
  endif()
endfunction()

# kyrel_add_fuzz(<name> SOURCES ... [LIBS ...]) : a fuzz target (defining
# LLVMFuzzerTestOneInput) built with the replay main, or with libFuzzer under
# KYREL_FUZZ, and a CTest test that replays every file of fuzz/seeds/<name>/
# through it (libFuzzer runs each seed once with -runs=0).
function(kyrel_add_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(KYREL_FUZZ)
    add_executable(${name}_fuzz ${ARG_SOURCES})
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    set(replay -runs=0)
  else()
    add_executable(${name}_fuzz ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    set(replay "")
  endif()
  target_link_libraries(${name}_fuzz PRIVATE geokern ${ARG_LIBS})
  add_test(NAME fuzz_${name} COMMAND ${name}_fuzz ${replay} ${PROJECT_SOURCE_DIR}/fuzz/seeds/${name})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS kernel)
  if(KYREL_SANITIZE)
    # The outside libraries' own leaks are passed over as in the tests.
    set_tests_properties(fuzz_${name} PROPERTIES
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan-outside.supp")
  endif()
endfunction()
