# Links kez as one static executable: static-pie where the C library allows,
# else plain static. Included from the top CMakeLists.txt.

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
check_cxx_source_compiles("int main() { return 0; }" HAVE_STATIC_PIE)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT HAVE_STATIC_PIE)
  set_target_properties(kez PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_link_libraries(kez PRIVATE -static)
  return()
endif()
# As a link item it follows CMake's -pie, which it then overrides.
target_link_libraries(kez PRIVATE -static-pie)

# Packed relative relocations: a table of a few hundred bytes in place of
# 43 KiB for the start to read and apply. Only where the C library's static
# start unpacks them (glibc 2.36) and the linker really packed them: some
# linkers take the option and ignore it.
set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/packed_relocations)
file(WRITE ${probe_dir}/probe.cpp [[
#include <features.h>
#if !defined(__GLIBC__) || __GLIBC__ * 1000 + __GLIBC_MINOR__ < 2036
#error no packed relocations in the static start
#endif
int value;
int* pointer = &value;  // a relative relocation to pack
int main() { return *pointer; }
]])
try_compile(linked ${probe_dir}/build SOURCES ${probe_dir}/probe.cpp
            LINK_OPTIONS -static-pie LINKER:-z,pack-relative-relocs
            COPY_FILE ${probe_dir}/probe)
set(HAVE_PACKED_RELOCATIONS OFF)
if(linked AND CMAKE_READELF)
  execute_process(COMMAND ${CMAKE_READELF} -d ${probe_dir}/probe
                  OUTPUT_VARIABLE dynamic ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND dynamic MATCHES "\\(RELR\\)")
    set(HAVE_PACKED_RELOCATIONS ON)
  endif()
endif()
message(STATUS "Packed relative relocations in the static start: ${HAVE_PACKED_RELOCATIONS}")
if(HAVE_PACKED_RELOCATIONS)
  target_link_options(kez PRIVATE LINKER:-z,pack-relative-relocs)
endif()
