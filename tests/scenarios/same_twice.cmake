# SPDX-License-Identifier: Apache-2.0
# Runs TOOL with ARGS (a ;-list) twice and checks that both runs print the
# same bytes: no heap address, time or order of a hash table in the output.
foreach(run 1 2)
  execute_process(COMMAND ${TOOL} ${ARGS} RESULT_VARIABLE rc${run} OUTPUT_VARIABLE out${run}
                  ERROR_VARIABLE err${run})
endforeach()
if(NOT rc1 EQUAL rc2 OR NOT out1 STREQUAL out2 OR NOT err1 STREQUAL err2)
  file(WRITE ${OUT}/first.txt "${out1}${err1}")
  file(WRITE ${OUT}/second.txt "${out2}${err2}")
  message(FATAL_ERROR "two runs differ (exit ${rc1} and ${rc2}): see ${OUT}/first.txt and second.txt")
endif()
string(LENGTH "${out1}" length)
if(length LESS 1000)
  message(FATAL_ERROR "suspiciously short output (${length} bytes):\n${out1}${err1}")
endif()
