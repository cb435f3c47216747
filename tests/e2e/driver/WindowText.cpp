#include "WindowText.h"

#include <cwchar>

namespace pcat::e2e {

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

namespace {

// Room for every caption and label the program shows; a text that fills it is
// read again with twice the room.
constexpr std::size_t kFirstTextRoom = 512;

// Reads a text in one call into a buffer that it does not fill. Asking the
// length first and the text in a second call cuts a text that grew between
// the two (a search progress caption does) to the old length.
template <typename ReadInto>
std::wstring ReadWhole(ReadInto readInto) {
  for (std::size_t room = kFirstTextRoom;; room *= 2) {
    std::wstring text(room, L'\0');
    const std::size_t copied = readInto(text.data(), room);
    if (copied + 1 < room) {
      text.resize(copied);
      return text;
    }
  }
}

}  // namespace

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
    return ReadWhole([&](wchar_t* buffer, std::size_t room) {
      const int copied = GetWindowTextW(window, buffer, static_cast<int>(room));
      return static_cast<std::size_t>(copied < 0 ? 0 : copied);
    });
  }
  bool answered = true;
  std::wstring text = ReadWhole([&](wchar_t* buffer, std::size_t room) {
    DWORD_PTR copied = 0;
    answered = SendMessageTimeoutW(window, WM_GETTEXT, room, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000,
                                   &copied) != 0;
    return answered ? wcsnlen(buffer, room) : 0;
  });
  return answered ? text : L"<no answer>";
}

bool IsComboBox(HWND window) { return _wcsicmp(ClassOf(window).c_str(), L"ComboBox") == 0; }

std::vector<std::wstring> ItemsOf(HWND control) {
  const bool combo = IsComboBox(control);
  const UINT countMessage = combo ? CB_GETCOUNT : LB_GETCOUNT;
  const UINT lengthMessage = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  const UINT textMessage = combo ? CB_GETLBTEXT : LB_GETTEXT;
  const LRESULT count = SendMessageW(control, countMessage, 0, 0);
  std::vector<std::wstring> items;
  for (LRESULT i = 0; i < count; ++i) {
    // The item message takes no buffer size: the buffer has room past the
    // length asked, and an item that changed meanwhile is read again.
    for (;;) {
      const LRESULT length = SendMessageW(control, lengthMessage, i, 0);
      std::wstring item(static_cast<std::size_t>(length < 0 ? 0 : length) + kFirstTextRoom, L'\0');
      const LRESULT copied = SendMessageW(control, textMessage, i, reinterpret_cast<LPARAM>(item.data()));
      if (copied != length) continue;
      item.resize(wcsnlen(item.c_str(), item.size()));
      items.push_back(item);
      break;
    }
  }
  return items;
}

}  // namespace pcat::e2e
