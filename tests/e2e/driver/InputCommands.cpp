#include <chrono>
#include <thread>

#include "Commands.h"
#include "Targets.h"
#include "WindowText.h"

namespace pcat::e2e {
namespace {

// A click into an edit field: the focus goes there, as with the mouse.
void ClickInto(HWND edit) {
  PostMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  PostMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

// The tool tip window on show, if any.
HWND VisibleToolTip() {
  for (HWND tip = FindWindowExW(nullptr, nullptr, L"tooltips_class32", nullptr); tip;
       tip = FindWindowExW(nullptr, tip, L"tooltips_class32", nullptr)) {
    if (IsWindowVisible(tip)) return tip;
  }
  return nullptr;
}

}  // namespace

// click CONTROL: a mouse click on a button, posted.
int Click(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND control = FindNamed(args[0]);
  if (!control) return Fail(L"no control " + args[0]);
  PostMessageW(control, BM_CLICK, 0, 0);
  return 0;
}

// pick COMBO ITEM: selects an item of an editable combo box's list, as a
// click on it in the dropped list leaves the selector: item in the edit
// part, focus in the selector.
int Pick(const Args& args) {
  if (args.size() < 2) throw UsageError{};
  const HWND combo = FindNamed(args[0]);
  const HWND edit = combo ? EditOf(combo) : nullptr;
  if (!edit) return Fail(L"no editable combo box " + args[0]);
  const std::vector<std::wstring> items = ItemsOf(combo);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] != args[1]) continue;
    ClickInto(edit);
    PostMessageW(combo, CB_SETCURSEL, i, 0);
    return 0;
  }
  return Fail(L"no item " + args[1] + L" in " + args[0]);
}

// type COMBO TEXT: clicks into the edit part of a combo box, selects all it
// holds and types TEXT over it, one character after the other.
int Type(const Args& args) {
  if (args.size() < 2) throw UsageError{};
  const HWND combo = FindNamed(args[0]);
  const HWND edit = combo ? EditOf(combo) : nullptr;
  if (!edit) return Fail(L"no editable combo box " + args[0]);
  // Posted behind the click, so the click's caret does not undo the selection.
  ClickInto(edit);
  PostMessageW(edit, EM_SETSEL, 0, -1);
  for (const wchar_t c : args[1]) PostMessageW(edit, WM_CHAR, c, 1);
  return 0;
}

// key NAME enter|tab: a key pressed while the window or control (a combo
// box's edit part) has the keyboard's attention. The dialog manager of the
// program's modal windows takes Enter and Tab from there.
int Key(const Args& args) {
  if (args.size() < 2) throw UsageError{};
  const WPARAM key = args[1] == L"enter" ? VK_RETURN : args[1] == L"tab" ? VK_TAB : 0;
  if (key == 0) throw UsageError{};
  HWND target = FindNamed(args[0]);
  if (target && IsComboBox(target) && EditOf(target)) target = EditOf(target);
  if (!target) return Fail(L"no window " + args[0]);
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
  return 0;
}

// hover CONTROL [MS]: rests the mouse on the middle of a control until its
// tool tip shows; prints the tip's text.
int Hover(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND control = FindNamed(args[0]);
  if (!control) return Fail(L"no control " + args[0]);
  RECT rect{};
  GetWindowRect(control, &rect);
  const int x = (rect.left + rect.right) / 2;
  const int y = (rect.top + rect.bottom) / 2;
  // A second move inside the control starts the tip's timer for sure.
  SetCursorPos(x - 1, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  SetCursorPos(x, y);
  const HWND tip = WaitFor(VisibleToolTip, TimeoutArg(args, 1));
  if (!tip) return Fail(L"no tool tip over " + args[0]);
  Print(L"tip=" + TextOf(tip));
  return 0;
}

}  // namespace pcat::e2e
