# SPDX-License-Identifier: Apache-2.0
# Runs TOOL with ARGS (a ;-list) and checks its exit status EXIT, that its
# output matches PATTERN and PATTERN2 (regular expressions), does not
# contain ABSENT, is at most MAX_BYTES long, or equals the file SAME_AS (the
# library's report lines left out); run
# in CWD when given (relative file names print the same on every machine).
if(NOT DEFINED CWD)
  set(CWD .)
endif()
execute_process(COMMAND ${TOOL} ${ARGS} WORKING_DIRECTORY ${CWD} RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(NOT rc EQUAL EXIT)
  message(FATAL_ERROR "exit status ${rc}, wanted ${EXIT}:\n${all}")
endif()
foreach(p PATTERN PATTERN2)
  if(DEFINED ${p} AND NOT all MATCHES "${${p}}")
    message(FATAL_ERROR "output does not match \"${${p}}\":\n${all}")
  endif()
endforeach()
if(DEFINED ABSENT AND all MATCHES "${ABSENT}")
  message(FATAL_ERROR "output contains \"${ABSENT}\":\n${all}")
endif()
if(DEFINED MAX_BYTES)
  string(LENGTH "${all}" length)
  if(length GREATER MAX_BYTES)
    message(FATAL_ERROR "output of ${length} bytes, at most ${MAX_BYTES} wanted")
  endif()
endif()
if(DEFINED SAME_AS)
  # The library's reports name its source lines: they are left out of a
  # pinned output, which is about what the tool says.
  string(REGEX REPLACE "    report \\[[^\n]*\n" "" out "${out}")
  file(READ ${SAME_AS} want)
  if(NOT out STREQUAL want)
    message(FATAL_ERROR "output differs from ${SAME_AS}")
  endif()
endif()
