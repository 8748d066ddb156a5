# The page's copy of the command contract (ui/src/api/contract.json) is what
# the back end describes: `vennic-invoke --describe`, byte for byte. With
# -DWRITE=1 the copy is rewritten instead (the `contract` target).
#
#   cmake -DINVOKE=... -DCONTRACT=... -DWORK_DIR=... [-DWRITE=1] -P contract_fresh.cmake
execute_process(COMMAND ${INVOKE} --describe OUTPUT_VARIABLE described RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vennic-invoke --describe failed (${rc})")
endif()
if(WRITE)
  file(WRITE ${CONTRACT} "${described}")
  return()
endif()
file(READ ${CONTRACT} kept)
if(NOT described STREQUAL kept)
  file(MAKE_DIRECTORY ${WORK_DIR})
  file(WRITE ${WORK_DIR}/contract.json "${described}")
  # The difference goes to the test's output as diff writes it.
  execute_process(COMMAND diff -u ${CONTRACT} ${WORK_DIR}/contract.json)
  message(FATAL_ERROR "${CONTRACT} is stale: it is not what `vennic-invoke --describe` prints "
                      "(the difference is above). Regenerate it with `cmake --build build --target contract`.")
endif()
