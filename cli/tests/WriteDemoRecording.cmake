# The setup test of the demo fixture: writes FOLDER/demo.adv with the tool
# once per ctest run, and the tool's standard output (its JSON report) to
# FOLDER/demo.json for the tests that check what it reported.
#   cmake -DTOOL=path/to/tavrin -DFOLDER=folder -P WriteDemoRecording.cmake
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(COMMAND "${TOOL}" demo "${FOLDER}/demo.adv"
                OUTPUT_FILE "${FOLDER}/demo.json"
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  # No half-written recording is left for a later run with -FS to pick up.
  file(REMOVE_RECURSE "${FOLDER}")
  message(FATAL_ERROR "tavrin demo failed (${status}): ${errors}")
endif()
