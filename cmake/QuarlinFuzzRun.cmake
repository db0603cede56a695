# Deterministic run of one fuzz target (cmake -P), as CTest calls it:
#   -DFUZZER=<binary> -DSEEDS=<seed corpus> -DWORK=<fresh work folder>
#   -DRUNS=<executions> -DMAX_LEN=<bytes> -DTIMEOUT=<s> -DMIN_COUNTERS=<n>
#   -DCOVERS=<source folder>|<source folder>...
# The same seed, run count and seed corpus give the same inputs on every run;
# new inputs and crash files go to WORK only, which starts empty each time.
foreach(var FUZZER SEEDS WORK RUNS MAX_LEN TIMEOUT MIN_COUNTERS COVERS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "QuarlinFuzzRun.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT IS_DIRECTORY ${SEEDS})
  message(FATAL_ERROR "The seed corpus ${SEEDS} is missing: give the target a folder of a few inputs.")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
# Repeatable on any machine: no mutations from compared values (among them
# addresses, which move with the environment), the address layout fixed
# where setarch can (code that orders by address), and one thread per target.
set(prefix "")
find_program(SETARCH setarch)
if(SETARCH)
  execute_process(COMMAND ${SETARCH} -R true RESULT_VARIABLE fixed OUTPUT_QUIET ERROR_QUIET)
  if(fixed EQUAL 0)
    set(prefix ${SETARCH} -R)
  endif()
endif()
set(options -use_cmp=0)
set(ENV{QUARLIN_FUZZ_ONE_THREAD} 1)
execute_process(
  COMMAND ${prefix} ${FUZZER} ${options} -seed=1 -runs=${RUNS} -reload=0 -timeout=${TIMEOUT} -rss_limit_mb=2048
          -max_len=${MAX_LEN} -print_final_stats=1 -print_coverage=1 -artifact_prefix=${WORK}/
          ${WORK}/corpus ${SEEDS}
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE log
  ERROR_VARIABLE log)
file(WRITE ${WORK}/fuzz.log "${log}")

string(REGEX MATCHALL "\\(([0-9]+) inline 8-bit counters\\)" modules "${log}")
set(counters 0)
foreach(m IN LISTS modules)
  string(REGEX REPLACE "^\\(([0-9]+) .*" "\\1" n "${m}")
  math(EXPR counters "${counters} + ${n}")
endforeach()
string(REGEX MATCH "#[0-9]+[ \t]+INITED[^\n]*" inited "${log}")
string(REGEX MATCH "#[0-9]+[ \t]+DONE[^\n]*" done "${log}")
message("${FUZZER}: ${counters} coverage counters\n  ${inited}\n  ${done}\n  log: ${WORK}/fuzz.log")

if(NOT result EQUAL 0)
  string(LENGTH "${log}" length)
  if(length GREATER 6000)
    math(EXPR from "${length} - 6000")
    string(SUBSTRING "${log}" ${from} -1 log)
  endif()
  message(FATAL_ERROR "${log}\nThe fuzz target failed (exit ${result}); the input is in ${WORK}/. "
                      "Once fixed, add it to ${SEEDS} as a regression input.")
endif()
# Covered edges per source folder, from the coverage report at the end.
string(REPLACE "|" ";" covers "${COVERS}")
string(REGEX MATCHALL "COVERED_FUNC: hits: [0-9]+ edges: [0-9]+/[0-9]+ [^\n]*" functions "${log}")
foreach(folder IN LISTS covers)
  set(edges 0)
  foreach(f IN LISTS functions)
    string(FIND "${f}" " ${folder}/" at)
    if(at GREATER -1)
      string(REGEX REPLACE "^COVERED_FUNC: hits: [0-9]+ edges: ([0-9]+)/.*" "\\1" n "${f}")
      math(EXPR edges "${edges} + ${n}")
    endif()
  endforeach()
  message("  ${edges} edges covered in ${folder}")
  # A few come from inline functions of the folder's headers compiled into
  # the harness itself.
  if(edges LESS 20)
    message(FATAL_ERROR "Only ${edges} covered edges in ${folder}: its code is not built with fuzzer "
                        "instrumentation, and the fuzzer is blind to it.")
  endif()
endforeach()
if(counters LESS MIN_COUNTERS)
  message(FATAL_ERROR "Only ${counters} coverage counters (at least ${MIN_COUNTERS} expected): "
                      "the code this target exercises is not built with fuzzer instrumentation.")
endif()
