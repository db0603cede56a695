# Runs one benchmark program with a JSON report (cmake -P), as CTest calls it:
#   -DBENCH=<program> -DFILTER=<--benchmark_filter regex> -DRUNS=<runs it selects>
#   -DRATIO=<label of a ratio whose two runs it selects; no regex characters>
# Standard output must be one JSON document holding those runs, and the
# ratio's line, with a number, must still follow the run on standard error.
foreach(var BENCH FILTER RUNS RATIO)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "QuarlinBenchJson.cmake needs -D${var}=...")
  endif()
endforeach()
execute_process(
  COMMAND ${BENCH} --benchmark_format=json --benchmark_filter=${FILTER} --benchmark_min_time=0.001
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BENCH} exited with ${status}:\n${err}")
endif()
string(JSON count ERROR_VARIABLE json_error LENGTH "${out}" benchmarks)
if(json_error)
  message(FATAL_ERROR "standard output is not a JSON report (${json_error}):\n${out}")
endif()
if(NOT count EQUAL RUNS)
  message(FATAL_ERROR "the report holds ${count} runs, not ${RUNS}:\n${out}")
endif()
if(NOT err MATCHES "ratio ${RATIO}: [0-9]+\\.[0-9]+\n")
  message(FATAL_ERROR "no line \"ratio ${RATIO}: <x>\" after the run:\n${err}")
endif()
