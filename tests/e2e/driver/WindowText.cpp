#include "WindowText.h"

#include <cwchar>

namespace pcat::e2e {

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// For a window of another process GetWindowText gives the stored caption
// without waiting for the program, so captions, labels and buttons read at
// once, also while a poll cycle keeps the program busy. An editable combo
// box, an edit field and a tool tip keep their text elsewhere: their window
// procedure is asked, which waits until the program takes messages again.
std::wstring TextOf(HWND window) {
  const std::wstring windowClass = ClassOf(window);
  bool keepsCaption = true;
  for (const wchar_t* elsewhere : {L"ComboBox", L"Edit", L"tooltips_class32"}) {
    if (_wcsicmp(windowClass.c_str(), elsewhere) == 0) keepsCaption = false;
  }
  if (keepsCaption) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
  }
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"<no answer>";
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &copied);
  text.resize(wcslen(text.c_str()));
  return text;
}

bool IsComboBox(HWND window) { return _wcsicmp(ClassOf(window).c_str(), L"ComboBox") == 0; }

std::vector<std::wstring> ItemsOf(HWND control) {
  const bool combo = IsComboBox(control);
  const LRESULT count = SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  std::vector<std::wstring> items;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0);
    std::wstring item(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, L'\0');
    SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(wcslen(item.c_str()));
    items.push_back(item);
  }
  return items;
}

}  // namespace pcat::e2e
