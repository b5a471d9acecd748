# Runs the text generator on a broken source and checks that it refuses with the expected message.
execute_process(COMMAND ${GENERATOR} --check ${INPUT} RESULT_VARIABLE result ERROR_VARIABLE errors
                OUTPUT_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the generator accepted ${INPUT}")
endif()
string(FIND "${errors}" "${EXPECTED}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "the generator refused ${INPUT} without saying \"${EXPECTED}\":\n${errors}")
endif()
