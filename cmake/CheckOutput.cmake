# cmake -DCOMMAND=<program> -DARGS=<arg,arg...> -DEXPECT=<regex> -P CheckOutput.cmake
# Passes when the program exits 0, writes nothing on stderr and its output
# matches EXPECT.
string(REPLACE "," ";" args "${ARGS}")
execute_process(COMMAND ${COMMAND} ${args} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}\n${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "wrote on stderr:\n${err}")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "output does not match ${EXPECT}:\n${out}")
endif()
