// Texts between the core (Windows-1251 bytes) and the screen (UTF-16), so
// Russian texts read right whatever the system's code page is.
#pragma once

#include <windows.h>

#include <string>

#include "text/TextHelpers.h"

namespace pcat::win {

std::wstring WideFromCp1251(const Text& text);
// What the user typed, for the core; a character that Windows-1251 lacks becomes '?'.
Text Cp1251FromWide(const std::wstring& wide);

// The text of a window or control.
std::wstring WindowTextOf(HWND window);

}  // namespace pcat::win
