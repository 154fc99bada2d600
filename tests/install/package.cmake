# Builds the Debian package of the build tree BUILD into the empty folder OUT.
file(REMOVE_RECURSE ${OUT})
execute_process(
    COMMAND ${CPACK} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${OUT}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the package into ${OUT} failed: ${rc}")
endif()
