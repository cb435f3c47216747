// window_probe.dll: a WH_CALLWNDPROC hook that ui_driver sets on PCat.exe's
// thread. Loaded into PCat.exe by the hook, it reads, of the window a probe
// message is sent to, one "key=value" line per entry:
// - the live menu bar: "menu=Menu", then "item=Menu/Exit", "-" standing for
//   a separator;
// - the font: "face=MS Sans Serif" and "height=11", the character height in
//   pixels (the em, without internal leading).
#include <windows.h>

#include <cwchar>
#include <string>

#include "WindowProbe.h"

namespace {

std::wstring ItemText(HMENU menu, int position) {
  wchar_t text[256] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
  return text;
}

std::wstring MenuBarText(HMENU bar) {
  std::wstring lines;
  for (int top = 0; top < GetMenuItemCount(bar); ++top) {
    const std::wstring title = ItemText(bar, top);
    lines += L"menu=" + title + L"\n";
    const HMENU popup = GetSubMenu(bar, top);
    for (int item = 0; popup && item < GetMenuItemCount(popup); ++item) {
      const bool separator = (GetMenuState(popup, static_cast<UINT>(item), MF_BYPOSITION) & MF_SEPARATOR) != 0;
      lines += L"item=" + title + L"/" + (separator ? std::wstring(L"-") : ItemText(popup, item)) + L"\n";
    }
  }
  return lines;
}

std::wstring FontText(HWND window) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  LOGFONTW description{};
  if (!font || !GetObjectW(font, sizeof(description), &description)) return L"nofont=\n";
  // The program asks for fonts by character height: a negative height.
  const LONG height = description.lfHeight < 0 ? -description.lfHeight : description.lfHeight;
  return std::wstring(L"face=") + description.lfFaceName + L"\nheight=" + std::to_wstring(height) + L"\n";
}

void WriteShared(const std::wstring& text) {
  const HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, pcat::e2e::kProbeMapping);
  if (!mapping) return;
  if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) {
    wcsncpy(static_cast<wchar_t*>(view), text.c_str(), pcat::e2e::kProbeChars - 1);
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK WindowProbeHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (sent->message == RegisterWindowMessageW(pcat::e2e::kMenuProbeMessage)) {
      const HMENU bar = GetMenu(sent->hwnd);
      WriteShared(bar ? MenuBarText(bar) : L"nomenu=\n");
    } else if (sent->message == RegisterWindowMessageW(pcat::e2e::kFontProbeMessage)) {
      WriteShared(FontText(sent->hwnd));
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
