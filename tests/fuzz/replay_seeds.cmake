# Makes the seed corpus into OUT and replays the seeds of TARGET through the
# replay driver REPLAY: random catalogues, name lists and templates on every
# test run, where the fuzzer is not built.
execute_process(COMMAND ${CMAKE_COMMAND} -E rm -rf ${OUT})
execute_process(COMMAND ${MKSEEDS} ${OUT} RESULT_VARIABLE made)
if(NOT made EQUAL 0)
    message(FATAL_ERROR "making the seeds failed: ${made}")
endif()
execute_process(COMMAND ${REPLAY} ${OUT}/${TARGET} RESULT_VARIABLE replayed)
if(NOT replayed EQUAL 0)
    message(FATAL_ERROR "replaying the ${TARGET} seeds failed: ${replayed}")
endif()
