# Native (Linux) build: the core's POSIX file side, the radio model, civsim,
# the unit tests and the benchmarks.
target_sources(pcat_core PRIVATE src/core/SharedFile_posix.cpp src/core/ProgramFiles_posix.cpp)

add_library(radio_model STATIC tools/civsim/RadioModel.cpp)
target_include_directories(radio_model PUBLIC tools/civsim src)

add_subdirectory(tools/civsim)

enable_testing()
add_subdirectory(tests)
