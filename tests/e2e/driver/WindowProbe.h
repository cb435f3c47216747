// What ui_driver and window_probe.dll agree on. Under Wine one process
// cannot read another one's menus or fonts, so the driver has the probe read
// them from inside PCat.exe, through a message hook.
#pragma once

#include <windows.h>

#include <memory>

namespace pcat::e2e {

// Sent to the window to read; the hook answers by writing "key=value" lines.
// The menu probe reads the window's menu bar, the font probe its font.
inline constexpr wchar_t kMenuProbeMessage[] = L"PCatE2EMenuProbe";
inline constexpr wchar_t kFontProbeMessage[] = L"PCatE2EFontProbe";
// The layout probe reads every child of a top-level window: one "control="
// line each (see LayoutText in WindowProbe.cpp).
inline constexpr wchar_t kLayoutProbeMessage[] = L"PCatE2ELayoutProbe";
// The DPI change probe hands the window WM_DPICHANGED, as Windows does when
// the window moves to a monitor of another DPI: wParam is the new DPI,
// lParam the one the window has now; the suggested rectangle keeps the top
// left corner and scales the size. Wine, with one DPI for every monitor,
// never sends it.
inline constexpr wchar_t kDpiChangeProbeMessage[] = L"PCatE2EDpiChangeProbe";
// Shared memory the lines are written to, as UTF-16 with a terminating zero.
inline constexpr wchar_t kProbeMapping[] = L"PCatE2EProbeText";
inline constexpr unsigned kProbeChars = 4096;
inline constexpr char kProbeHookName[] = "WindowProbeHook";

struct ViewDeleter {
  void operator()(void* view) const { UnmapViewOfFile(view); }
};
// A view of the shared memory, unmapped on every way out.
using MappedView = std::unique_ptr<void, ViewDeleter>;

}  // namespace pcat::e2e
