# Native (Linux) build: the core's POSIX file side, the radio model, civsim,
# the unit tests and the benchmarks, or (PCAT_FUZZ) the fuzz targets.
target_sources(pcat_core PRIVATE src/core/SharedFile_posix.cpp src/core/ProgramFiles_posix.cpp)

add_library(radio_model STATIC tools/civsim/RadioModel.cpp)
target_include_directories(radio_model PUBLIC tools/civsim)
target_link_libraries(radio_model PUBLIC pcat_core)

add_subdirectory(tools/civsim)
if(PCAT_FUZZ)
  # The fuzz targets need civsim's parsing library, not the program.
  set_target_properties(civsim PROPERTIES EXCLUDE_FROM_ALL ON)
endif()

enable_testing()
add_subdirectory(tests/support)
if(PCAT_FUZZ)
  add_subdirectory(tests/fuzz)
else()
  add_subdirectory(tests)
endif()
