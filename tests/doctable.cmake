# The tone table of docs/build-the-device.md is the core's, as
# tunvale-tonetable --markdown prints it.
# cmake -DGENERATOR=... -DDOC=... -P doctable.cmake
execute_process(COMMAND ${GENERATOR} --markdown OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} --markdown failed: ${status}")
endif()
file(READ ${DOC} doc)
string(FIND "${doc}" "${table}" at)
if(at LESS 0)
    message(FATAL_ERROR "${DOC} does not hold the core's tone table; paste in the output of tunvale-tonetable --markdown")
endif()
message(STATUS "the tone table of ${DOC} is the core's")
