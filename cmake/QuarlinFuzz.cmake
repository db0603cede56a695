# libFuzzer targets (clang, QUARLIN_FUZZ=ON).
#
# A fuzzer is guided only by the code that carries coverage instrumentation,
# so every library a target exercises is compiled a second time, as a static
# twin with -fsanitize=fuzzer-no-link:
#   quarlin_fuzz_host_api   the host stand-in
#   quarlin_fuzz_library    spline core, host layer, IK node and host-side layer
#   quarlin_fuzz_installer  the installer's modules
# A target links the twins instead of the plain libraries.
#
# quarlin_add_fuzz_target(<target> TEST <ctest name> SOURCES <files...>
#     LIBS <libs...> GROUP <library|installer> RUNS <n> COVERS <folders...>
#     [CORPUS <folder>] [MAX_LEN <bytes>] [TIMEOUT <s>] [MIN_COUNTERS <n>] [SERIAL])
# builds the target, gives it its seed corpus (default: corpus/<target without
# "fuzz_"> beside the calling CMakeLists.txt; crash inputs go there once fixed)
# and registers a deterministic CTest run: a fixed seed and RUNS executions
# over the seed corpus, in a fresh work folder under the build tree. The run
# also fails when the binary has fewer than MIN_COUNTERS (default 2000)
# coverage counters or when libFuzzer saw fewer than 20 covered edges in one
# of the COVERS source folders (such as spline_core): the sign that code the
# target exercises lost its instrumentation and the fuzzer went blind to it.
# Time-boxed random fuzzing is scripts/fuzz_library.sh (GROUP library) and
# scripts/fuzz_settings.sh (GROUP installer); they find the targets through
# the files written to <build>/fuzz-targets/.
include_guard(GLOBAL)

# Instrumented static copy of the given targets' sources, with their include
# folders and definitions. Their link libraries are linked as well, after the
# FIRST ones, with REPLACE old=new substitutions and without the DROP ones.
function(quarlin_fuzz_twin name)
  cmake_parse_arguments(ARG "" "" "FROM;REPLACE;DROP;FIRST" ${ARGN})
  set(sources "")
  set(includes "")
  set(definitions "")
  set(links "")
  foreach(from IN LISTS ARG_FROM)
    get_target_property(dir ${from} SOURCE_DIR)
    get_target_property(src ${from} SOURCES)
    foreach(s IN LISTS src)
      if(NOT IS_ABSOLUTE "${s}")
        set(s "${dir}/${s}")
      endif()
      list(APPEND sources "${s}")
    endforeach()
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS LINK_LIBRARIES)
      get_target_property(values ${from} ${property})
      if(values)
        if(property STREQUAL "INCLUDE_DIRECTORIES")
          list(APPEND includes ${values})
        elseif(property STREQUAL "COMPILE_DEFINITIONS")
          list(APPEND definitions ${values})
        else()
          list(APPEND links ${values})
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_ITEM links ${ARG_FROM} ${ARG_DROP})
  foreach(pair IN LISTS ARG_REPLACE)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 old)
    list(GET pair 1 new)
    list(TRANSFORM links REPLACE "^${old}$" "${new}")
  endforeach()
  list(PREPEND links ${ARG_FIRST})
  list(REMOVE_DUPLICATES links)
  add_library(${name} STATIC ${sources})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  target_include_directories(${name} PUBLIC ${includes})
  target_compile_definitions(${name} PUBLIC ${definitions})
  target_link_libraries(${name} PUBLIC ${links})
  quarlin_warnings(${name})
endfunction()

quarlin_fuzz_twin(quarlin_fuzz_host_api FROM host_api)
# As quarlin2019_static: Mesa's off-screen OpenGL before Qt, whose GUI library
# pulls in the system libGL.
quarlin_fuzz_twin(quarlin_fuzz_library FROM quarlin_core quarlin_objects quarlin_qt_objects quarlin_gl_objects
  host_side
  FIRST PkgConfig::OSMESA
  REPLACE quarlin_host=quarlin_fuzz_host_api host_api=quarlin_fuzz_host_api
  DROP quarlin2019_static OpenGL::GL)
quarlin_fuzz_twin(quarlin_fuzz_installer FROM installer_core)

function(quarlin_add_fuzz_target target)
  cmake_parse_arguments(ARG "SERIAL" "TEST;GROUP;RUNS;CORPUS;MAX_LEN;TIMEOUT;MIN_COUNTERS" "SOURCES;LIBS;COVERS"
                        ${ARGN})
  list(TRANSFORM ARG_COVERS PREPEND ${CMAKE_SOURCE_DIR}/)
  string(REPLACE ";" "|" covers "${ARG_COVERS}")
  if(NOT ARG_CORPUS)
    string(REGEX REPLACE "^fuzz_" "" short ${target})
    set(ARG_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${short})
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 10)
  endif()
  if(NOT ARG_MIN_COUNTERS)
    set(ARG_MIN_COUNTERS 2000)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  quarlin_warnings(${target})

  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${target}
    CONTENT "binary=$<TARGET_FILE:${target}>\nseeds=${ARG_CORPUS}\ngroup=${ARG_GROUP}\nmax_len=${ARG_MAX_LEN}\ntimeout=${ARG_TIMEOUT}\n")

  add_test(NAME ${ARG_TEST}
    COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${target}> -DSEEDS=${ARG_CORPUS}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${target}-run -DRUNS=${ARG_RUNS} -DMAX_LEN=${ARG_MAX_LEN}
            -DTIMEOUT=${ARG_TIMEOUT} -DMIN_COUNTERS=${ARG_MIN_COUNTERS} "-DCOVERS=${covers}"
            -P ${CMAKE_SOURCE_DIR}/cmake/QuarlinFuzzRun.cmake)
  set_tests_properties(${ARG_TEST} PROPERTIES LABELS fuzz TIMEOUT 300)
  if(ARG_SERIAL)
    # Alone: a busy machine starves the window tests that capture the screen.
    set_tests_properties(${ARG_TEST} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
