# Windows build: the Win32 serial backend, the frontend and PCat.exe, plus the
# Windows test programs that the native test tiers run under Wine.
target_sources(pcat_core PRIVATE src/core/SharedFile_win.cpp src/core/ProgramFiles_win.cpp)
if(MINGW)
  # One exe with no DLL beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The same sources give the same bytes: no link time in the PE header (see also
  # CMakeLists.txt for the source paths).
  add_link_options(-Wl,--no-insert-timestamp)
  # Drops the data and import thunks nothing refers to (about 6 KB of PCat.exe). It
  # cannot drop an unused function: ld's script for PE keeps every .pdata and .xdata
  # section, and each function's unwind entry there refers to the function. Sections
  # per function (-ffunction-sections) only add padding for that reason.
  add_link_options(-Wl,--gc-sections)
endif()

# The Win32 sides of the two seams below the window: the serial backend and the port lister.
add_library(pcat_win32_link STATIC src/link/win32/Win32CommApi.cpp src/link/win32/DcbFlags.cpp)
target_link_libraries(pcat_win32_link PUBLIC pcat_link)
add_library(pcat_win32_search STATIC src/search/win32/Win32PortLister.cpp)
# The port list: the registry (advapi32) and the device set-up interface (setupapi), both system DLLs.
target_link_libraries(pcat_win32_search PUBLIC pcat_search setupapi advapi32)

add_subdirectory(src/app/win32)
add_subdirectory(tests/win32)
add_subdirectory(tests/e2e)

# The release zip (`make dist`): PCat.exe and the user's README.txt; made with every build of the
# program, so the native build's "dist" tests always find the zip of the exe beside it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(dist_readme ${PROJECT_SOURCE_DIR}/package/README.txt)
set(dist_script ${PROJECT_SOURCE_DIR}/scripts/make_dist.py)
add_custom_command(OUTPUT ${PCAT_DIST_ZIP}
  COMMAND ${Python3_EXECUTABLE} ${dist_script} --exe $<TARGET_FILE:PCat> --readme ${dist_readme}
          --version ${PROJECT_VERSION} --out ${PCAT_DIST_ZIP}
  DEPENDS PCat ${dist_readme} ${dist_script}
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${PCAT_DIST_ZIP})
