# Runs the UUID probe twice (through the emulator, if any) and fails unless both print a valid,
# different version-4 UUID.
foreach(run a b)
  execute_process(COMMAND ${EMULATOR} "${PROBE}" OUTPUT_VARIABLE out_${run} RESULT_VARIABLE rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "probe failed: ${rc}")
  endif()
  if(NOT out_${run} MATCHES "^[0-9a-f]+-[0-9a-f]+-4[0-9a-f]+-[89ab][0-9a-f]+-[0-9a-f]+$")
    message(FATAL_ERROR "not a version-4 UUID: '${out_${run}}'")
  endif()
endforeach()
if(out_a STREQUAL out_b)
  message(FATAL_ERROR "two processes drew the same UUID: ${out_a}")
endif()
message(STATUS "${out_a} / ${out_b}")
