# The library and the host-side layer compiled once more with coverage
# instrumentation, so libFuzzer is guided by what the library's code does and
# not only by the harness. The fuzz targets link this instead of
# quarlin2019_static and host_side.
if(NOT TARGET quarlin_fuzz_library)
  file(GLOB fuzz_host_side_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host_side/*.cpp)
  add_library(quarlin_fuzz_library STATIC ${QUARLIN_SOURCES} ${fuzz_host_side_sources})
  target_compile_options(quarlin_fuzz_library PRIVATE -fsanitize=fuzzer-no-link)
  target_include_directories(quarlin_fuzz_library PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(quarlin_fuzz_library PUBLIC host_api PkgConfig::OSMESA Qt5::Widgets ${LAPACK_LIBRARIES} Threads::Threads)
  quarlin_warnings(quarlin_fuzz_library)
endif()
