// What a window shows, read the same way by ui_driver from outside PCat.exe
// and by window_probe.dll from inside it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace pcat::e2e {

std::wstring ClassOf(HWND window);
// A window's text, as the user sees it (see WindowText.cpp for the classes
// whose window procedure is asked).
std::wstring TextOf(HWND window);
bool IsComboBox(HWND window);
// The item texts of a combo box or list box, in order.
std::vector<std::wstring> ItemsOf(HWND control);

}  // namespace pcat::e2e
