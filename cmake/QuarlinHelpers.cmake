# Project-wide helpers: warning flags and one test executable per folder.

function(quarlin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# quarlin_add_test_dir(<name> LIBS <libs...> [LABELS <labels...>] [ENV <k=v...>])
# Builds every *.cpp in the calling folder into test_<name> and registers its
# GoogleTest cases with CTest.
function(quarlin_add_test_dir name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  quarlin_warnings(test_${name})
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
