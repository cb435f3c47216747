// The driver's side of window_probe.dll (see WindowProbe.h).
#pragma once

#include <windows.h>

#include <string>

namespace pcat::e2e {

// What window_probe.dll (beside this program) reads inside PCat.exe of the
// target window when sent the probe message: "key=value" lines, or "" when
// the probe could not run.
std::wstring ProbeInside(HWND target, const wchar_t* probeMessage, WPARAM wParam = 0, LPARAM lParam = 0);

}  // namespace pcat::e2e
