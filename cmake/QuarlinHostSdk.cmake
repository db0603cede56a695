# Building against the host's devkit: QUARLIN_HOST_SDK=<devkit folder>.
#
# Defines quarlin_host, the target the library links for the host's API:
# <devkit>/include for <maya/M*.h> and the host's own libraries from
# <devkit>/lib: OpenMaya and Foundation, OpenMayaAnim (lattice function sets),
# and OpenMayaUI and OpenMayaRender where the devkit has them (drawing). Qt
# is looked for in the devkit first, so a devkit that ships Qt provides it.
#
# The stand-in host (host_api/) is neither built nor linked; host_side/, the
# tests, the benchmarks and the examples run on the stand-in and are left out.

set(sdk "${QUARLIN_HOST_SDK}")
get_filename_component(sdk "${sdk}" ABSOLUTE)
if(NOT EXISTS "${sdk}/include/maya/MTypes.h")
  message(FATAL_ERROR "QUARLIN_HOST_SDK=${QUARLIN_HOST_SDK}: no include/maya/MTypes.h there; "
                      "give the devkit folder that holds include/ and lib/")
endif()

add_library(quarlin_host INTERFACE)
target_include_directories(quarlin_host SYSTEM INTERFACE "${sdk}/include")
# What the host's headers expect of every plug-in source.
target_compile_definitions(quarlin_host INTERFACE _BOOL REQUIRE_IOSTREAM)
if(APPLE)
  target_compile_definitions(quarlin_host INTERFACE OSMac_ MAC_PLUGIN)
elseif(UNIX)
  target_compile_definitions(quarlin_host INTERFACE LINUX LINUX_64)
endif()

set(linked "")
foreach(name OpenMaya Foundation OpenMayaAnim OpenMayaUI OpenMayaRender)
  find_library(QUARLIN_HOST_LIB_${name} NAMES ${name} PATHS "${sdk}/lib" NO_DEFAULT_PATH NO_CACHE)
  if(QUARLIN_HOST_LIB_${name})
    target_link_libraries(quarlin_host INTERFACE "${QUARLIN_HOST_LIB_${name}}")
    list(APPEND linked ${name})
  elseif(name MATCHES "^(OpenMaya|Foundation|OpenMayaAnim)$")
    message(FATAL_ERROR "QUARLIN_HOST_SDK=${sdk}: lib/ has no ${name} library")
  endif()
endforeach()
target_link_libraries(quarlin_host INTERFACE Threads::Threads)

# Qt: the devkit's own when it has one.
list(PREPEND CMAKE_PREFIX_PATH "${sdk}" "${sdk}/lib/cmake" "${sdk}/cmake")

# Only the deliverables: everything else needs the stand-in host.
set(QUARLIN_TESTS OFF)
set(QUARLIN_BENCH OFF)
set(QUARLIN_FUZZ OFF)
string(REPLACE ";" ", " linked_text "${linked}")
message(STATUS "quarlin: building quarlin2019 against the devkit ${sdk} (links ${linked_text}); "
               "host_side, tests, benchmarks and examples need the stand-in host and are left out")
