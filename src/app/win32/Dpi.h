// The windows are designed in pixels at 96 DPI. The program declares itself
// per-monitor DPI aware, so Windows does not stretch (and blur) its windows;
// each window scales its own design to the DPI of the monitor it is on.
#pragma once

#include <windows.h>

namespace pcat::win {

inline constexpr UINT kDesignDpi = 96;

// Pixels of the 96-DPI design at `dpi`, rounded to the nearest pixel.
int ScaledToDpi(int designPixels, UINT dpi);

// The DPI a window is shown at. Where Windows cannot tell per window (before
// Windows 10, version 1607) it is the system's DPI, which then holds for
// every window.
UINT DpiOfWindow(HWND window);

// The outer rectangle of a window whose client area is `rect`, with the
// frame, caption and menu bar as they are drawn at `dpi`.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, bool hasMenu, DWORD exStyle, UINT dpi);

}  // namespace pcat::win
