// window_probe.dll: a WH_CALLWNDPROC hook that ui_driver sets on PCat.exe's
// thread. Loaded into PCat.exe by the hook, it reads, of the window a probe
// message is sent to, one "key=value" line per entry:
// - the live menu bar: "menu=Menu", then "item=Menu/Exit", "-" standing for
//   a separator;
// - the font: "face=MS Sans Serif" and "height=11", the character height in
//   pixels (the em, without internal leading), and "textwidth=154", the
//   pixels the window's text takes in it;
// - the layout of a top-level window: its client size, and a line for each
//   child control with what the control's font makes of its text;
// and, told to, hands a window a change of DPI (WM_DPICHANGED).
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "WinHandles.h"
#include "WindowProbe.h"
#include "WindowText.h"

namespace {

using pcat::e2e::ClassOf;
using pcat::e2e::IsComboBox;
using pcat::e2e::ItemsOf;
using pcat::e2e::TextOf;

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
  SIZE extent{};
  {
    const pcat::win::ScreenDc dc(window, font);
    const std::wstring text = TextOf(window);
    GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
  }
  return std::wstring(L"face=") + description.lfFaceName + L"\nheight=" + std::to_wstring(height) + L"\ntextwidth=" +
         std::to_wstring(extent.cx) + L"\n";
}

std::wstring Pair(LONG a, LONG b) { return std::to_wstring(a) + L"," + std::to_wstring(b); }

// The texts a control shows: its own, and the items of a list or selector.
std::vector<std::wstring> TextsShownBy(HWND control) {
  std::vector<std::wstring> texts{TextOf(control)};
  if (!IsComboBox(control) && _wcsicmp(ClassOf(control).c_str(), L"ListBox") != 0) return texts;
  for (std::wstring& item : ItemsOf(control)) texts.push_back(std::move(item));
  return texts;
}

// The room a control has for its text: a selector's edit field, else its client area.
SIZE RoomForText(HWND control) {
  RECT room{};
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof(parts);
  if (IsComboBox(control) && GetComboBoxInfo(control, &parts)) {
    room = parts.rcItem;
  } else {
    GetClientRect(control, &room);
  }
  return SIZE{room.right - room.left, room.bottom - room.top};
}

// control=ID|CLASS|VISIBLE|LEFT,TOP,WIDTH,HEIGHT|ROOM W,H|FACE|ASKED HEIGHT|EM|EXTENT CX,CY|TEXT
// The rectangle is in the parent's client area; ASKED HEIGHT is the font's
// character height as asked for, EM the one the font realised (cell height
// less internal leading); EXTENT is the widest of the control's texts
// (items included) in its font, and the height of a line.
std::wstring ControlLine(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW asked{};
  if (font) GetObjectW(font, sizeof(asked), &asked);
  TEXTMETRICW metrics{};
  SIZE widest{};
  {
    const pcat::win::ScreenDc dc(control, font);
    GetTextMetricsW(dc.get(), &metrics);
    widest.cy = metrics.tmHeight;
    for (const std::wstring& text : TextsShownBy(control)) {
      SIZE extent{};
      GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
      widest.cx = std::max(widest.cx, extent.cx);
    }
  }
  const SIZE room = RoomForText(control);
  return L"control=" + std::to_wstring(GetDlgCtrlID(control)) + L"|" + ClassOf(control) + L"|" +
         (IsWindowVisible(control) ? L"1" : L"0") + L"|" + Pair(rect.left, rect.top) + L"," +
         Pair(rect.right - rect.left, rect.bottom - rect.top) + L"|" + Pair(room.cx, room.cy) + L"|" +
         asked.lfFaceName + L"|" + std::to_wstring(asked.lfHeight < 0 ? -asked.lfHeight : asked.lfHeight) + L"|" +
         std::to_wstring(metrics.tmHeight - metrics.tmInternalLeading) + L"|" + Pair(widest.cx, widest.cy) + L"|" +
         TextOf(control) + L"\n";
}

std::wstring LayoutText(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  std::wstring lines = L"client=" + Pair(client.right, client.bottom) + L"\n";
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    lines += ControlLine(child);
  }
  return lines;
}

std::wstring ChangeDpi(HWND window, UINT newDpi, UINT oldDpi) {
  if (newDpi == 0 || oldDpi == 0) return L"error=no DPI\n";
  RECT suggested{};
  GetWindowRect(window, &suggested);
  const auto scaled = [&](LONG pixels) { return MulDiv(pixels, static_cast<int>(newDpi), static_cast<int>(oldDpi)); };
  suggested.right = suggested.left + scaled(suggested.right - suggested.left);
  suggested.bottom = suggested.top + scaled(suggested.bottom - suggested.top);
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi), reinterpret_cast<LPARAM>(&suggested));
  return L"changed=" + std::to_wstring(newDpi) + L"\n";
}

void WriteShared(const std::wstring& text) {
  const pcat::win::KernelHandle mapping(OpenFileMappingW(FILE_MAP_WRITE, FALSE, pcat::e2e::kProbeMapping));
  if (!mapping) return;
  if (const pcat::e2e::MappedView view{MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0)}) {
    wcsncpy(static_cast<wchar_t*>(view.get()), text.c_str(), pcat::e2e::kProbeChars - 1);
  }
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
    } else if (sent->message == RegisterWindowMessageW(pcat::e2e::kLayoutProbeMessage)) {
      WriteShared(LayoutText(sent->hwnd));
    } else if (sent->message == RegisterWindowMessageW(pcat::e2e::kDpiChangeProbeMessage)) {
      WriteShared(ChangeDpi(sent->hwnd, static_cast<UINT>(sent->wParam), static_cast<UINT>(sent->lParam)));
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
