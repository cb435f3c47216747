# Windows build: the Win32 serial backend, the frontend and PCat.exe, plus the
# Windows test programs that the native test tiers run under Wine.
target_sources(pcat_core PRIVATE src/core/SharedFile_win.cpp src/core/ProgramFiles_win.cpp)
if(MINGW)
  # One exe with no DLL beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

add_library(pcat_win32_link STATIC src/link/win32/Win32CommApi.cpp)
target_link_libraries(pcat_win32_link PUBLIC pcat_core)

add_subdirectory(src/app/win32)
add_subdirectory(tests/win32)
add_subdirectory(tests/e2e)
