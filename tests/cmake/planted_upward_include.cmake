# The layer check refuses an upward include: a copy of the real tree where
# models/ (the bottom layer) includes app/ (near the top) must fail, naming
# the file and the offending include.
# Run as: cmake -DSOURCE_DIR=... -DTABLE=... -DWORK_DIR=... -P planted_upward_include.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/src DESTINATION ${WORK_DIR})
file(APPEND ${WORK_DIR}/src/models/json.h "#include \"app/dispatch.h\"\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -DTABLE=${TABLE} -P ${SOURCE_DIR}/cmake/check_layers.cmake
  RESULT_VARIABLE result ERROR_VARIABLE output)
file(REMOVE_RECURSE ${WORK_DIR})
if(result EQUAL 0)
  message(FATAL_ERROR "an include of app/ from models/ passed the layer check")
endif()
if(NOT output MATCHES "src/models/json.h: #include \"app/dispatch.h\": module models may include only models")
  message(FATAL_ERROR "the layer check failed without naming the planted include:\n${output}")
endif()
