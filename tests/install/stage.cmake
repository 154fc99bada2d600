# Installs the build tree BUILD with the prefix /usr into the empty folder
# STAGE, as a package build or `make install DESTDIR=...` would.
file(REMOVE_RECURSE ${STAGE})
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installing into ${STAGE} failed: ${rc}")
endif()
