#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "Commands.h"
#include "ProbeClient.h"
#include "Targets.h"
#include "WindowProbe.h"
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

// The value of "key=" among the probe's lines, or "".
std::wstring ProbeValue(const std::wstring& lines, const std::wstring& key) {
  const std::wstring wanted = L"\n" + key + L"=";
  const std::wstring all = L"\n" + lines + L"\n";
  const std::size_t at = all.find(wanted);
  if (at == std::wstring::npos) return L"";
  const std::size_t start = at + wanted.size();
  return all.substr(start, all.find(L'\n', start) - start);
}

// The width of one character cell of a label in a fixed-pitch font: its
// text's width in the font it is drawn in, read inside the program, shared
// by the characters. 0 when it cannot be read.
int CellWidthOf(HWND label) {
  const std::size_t chars = TextOf(label).size();
  const int textWidth =
      std::wcstol(ProbeValue(ProbeInside(label, kFontProbeMessage), L"textwidth").c_str(), nullptr, 10);
  return chars == 0 ? 0 : textWidth / static_cast<int>(chars);
}

// Moves the pointer to `at` on the screen and turns the wheel `notches`
// notches there (up positive), one input each, as a user's wheel sends them.
int TurnWheelAt(POINT at, int notches) {
  SetCursorPos(at.x, at.y);
  POINT now{};
  GetCursorPos(&now);
  if (now.x != at.x || now.y != at.y) {
    return Fail(L"the pointer stays at " + std::to_wstring(now.x) + L"," + std::to_wstring(now.y));
  }
  std::vector<INPUT> inputs(static_cast<std::size_t>(std::abs(notches)));
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.mouseData = static_cast<DWORD>(notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA);
    input.mi.dwFlags = MOUSEEVENTF_WHEEL;
  }
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent != inputs.size()) return Fail(L"SendInput took " + std::to_wstring(sent) + L" of the notches");
  Print(L"x=" + std::to_wstring(at.x));
  Print(L"y=" + std::to_wstring(at.y));
  return 0;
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

// The screen point in the middle of character cell args[1] (0: the first)
// of the text of the label args[0]; prints the cell's width. Nothing, after
// an "error=" line, when there is no such label or cell.
std::optional<POINT> CellMiddle(const Args& args, HWND& label) {
  label = FindNamed(args[0]);
  if (!label || !IsWindowVisible(label)) {
    Fail(L"no visible control " + args[0]);
    return std::nullopt;
  }
  const int cell = std::stoi(args[1]);
  const int width = CellWidthOf(label);
  if (width <= 0 || cell < 0 || static_cast<std::size_t>(cell) >= TextOf(label).size()) {
    Fail(L"no cell " + args[1] + L" in " + args[0]);
    return std::nullopt;
  }
  RECT rect{};
  GetWindowRect(label, &rect);
  Print(L"cell=" + std::to_wstring(width));
  return POINT{rect.left + cell * width + width / 2, (rect.top + rect.bottom) / 2};
}

// wheel CONTROL CELL NOTCHES: puts the pointer over the middle of character
// cell CELL (0: the first) of a label's text, its window in front, and
// turns the wheel NOTCHES notches there (negative: down): the input goes
// to the window with the focus. Prints the pointer's screen position and
// the cell's width.
int Wheel(const Args& args) {
  if (args.size() < 3) throw UsageError{};
  HWND label = nullptr;
  const std::optional<POINT> at = CellMiddle(args, label);
  if (!at) return 1;
  SetForegroundWindow(GetAncestor(label, GA_ROOT));
  return TurnWheelAt(*at, std::stoi(args[2]));
}

// wheel-to CONTROL CELL DELTA COUNT: the pointer over the cell as above, and
// COUNT wheel messages of DELTA each (120 a notch) posted to the label
// itself: what Windows sends with "Scroll inactive windows" on, to the
// window under the pointer, and what a high-resolution wheel or a touchpad
// sends, parts of a notch.
int WheelTo(const Args& args) {
  if (args.size() < 4) throw UsageError{};
  HWND label = nullptr;
  const std::optional<POINT> at = CellMiddle(args, label);
  if (!at) return 1;
  const int delta = std::stoi(args[2]);
  const int count = std::stoi(args[3]);
  SetCursorPos(at->x, at->y);
  for (int i = 0; i < count; ++i) {
    PostMessageW(label, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(delta))),
                 MAKELPARAM(static_cast<WORD>(at->x), static_cast<WORD>(at->y)));
  }
  Print(L"x=" + std::to_wstring(at->x));
  Print(L"y=" + std::to_wstring(at->y));
  return 0;
}

// wheel-at X Y NOTCHES: the same at a point of the screen, at once, without
// asking the program anything first (which would wait for a poll cycle to end).
int WheelAt(const Args& args) {
  if (args.size() < 3) throw UsageError{};
  return TurnWheelAt(POINT{std::stoi(args[0]), std::stoi(args[1])}, std::stoi(args[2]));
}

}  // namespace pcat::e2e
