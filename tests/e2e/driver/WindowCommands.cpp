#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include "Commands.h"
#include "ProbeClient.h"
#include "Properties.h"
#include "Targets.h"
#include "WindowProbe.h"
#include "WindowText.h"
#include "resource.h"

namespace pcat::e2e {
namespace {

BOOL CALLBACK PrintMainWindow(HWND window, LPARAM) {
  if (ClassOf(window) != kMainClass) return TRUE;
  const bool front = GetForegroundWindow() == window;
  Print(L"window=" + TextOf(window) + L"|" + TextOf(GetDlgItem(window, IDC_FREQUENCY)) + (front ? L"|front" : L"|"));
  return TRUE;
}

BOOL CALLBACK PrintMainWindowProcess(HWND window, LPARAM) {
  if (ClassOf(window) != kMainClass) return TRUE;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  Print(L"pid=" + std::to_wstring(processId) + (IsWindowVisible(window) ? L"|shown" : L"|hidden"));
  return TRUE;
}

// Posts a message to the top-level window of the class named first.
int PostToWindow(const Args& args, UINT message, WPARAM wParam) {
  PostMessageW(WindowOfClassArg(args), message, wParam, 0);
  return 0;
}

}  // namespace

// main: the caption and the two display labels.
int MainTexts(const Args&) {
  const HWND main = TopWindow(kMainClass);
  if (!main) return Fail(L"no main window");
  Print(L"caption=" + TextOf(main));
  Print(L"frequency=" + TextOf(GetDlgItem(main, IDC_FREQUENCY)));
  Print(L"mode=" + TextOf(GetDlgItem(main, IDC_MODE)));
  return 0;
}

// windows: one line per main window of any copy: its caption, frequency, and
// "front" when it is the foreground window.
int MainWindows(const Args&) {
  EnumWindows(PrintMainWindow, 0);
  return 0;
}

// main-processes: the Windows process ID of every main window, shown or
// hidden (a closing copy's, say), the topmost first.
int MainWindowProcesses(const Args&) {
  EnumWindows(PrintMainWindowProcess, 0);
  return 0;
}

// watch MS: prints the time in ms, frequency and mode at the start and at each
// change of either label, sampling every 10 ms, until MS have passed or the
// main window is gone ("gone" then).
int Watch(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::milliseconds(std::stoll(args[0]));
  std::wstring last;
  while (std::chrono::steady_clock::now() < end) {
    const HWND main = TopWindow(kMainClass);
    if (!main) {
      Print(L"gone");
      return 0;
    }
    const std::wstring labels =
        L"frequency=" + TextOf(GetDlgItem(main, IDC_FREQUENCY)) + L" mode=" + TextOf(GetDlgItem(main, IDC_MODE));
    if (labels != last) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      Print(std::to_wstring(ms.count()) + L" " + labels);
      last = labels;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// responsiveness MS: while the main window's caption is still "CAT" or the
// search's progress, "Searching ..." (the first start's search has not
// ended), asks its thread every 20 ms with
// WM_NULL, as the system's hung-window test does, and times each answer.
// Prints one "unanswered_at_ms=" line for each time-out or hung verdict, then
// samples=, unanswered=, longest_ms= (the longest wait for an answer) and
// searched_ms= (from the first question to the caption's change). Ends after
// MS in any case; "error=" when the main window never came.
int Responsiveness(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(std::stoll(args[0]));
  HWND main = nullptr;
  while (!(main = TopWindow(kMainClass)) && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!main) return Fail(L"no main window");
  // Read from the system, not asked of the busy thread (GetWindowText of another process's window).
  const auto caption = [main] {
    wchar_t text[64] = L"";
    GetWindowTextW(main, text, 64);
    return std::wstring(text);
  };
  constexpr UINT kAnswerWithinMs = 1000;
  const auto start = Clock::now();
  long long longestMs = 0;
  int samples = 0;
  int unanswered = 0;
  const auto searching = [&caption] {
    const std::wstring text = caption();
    return text == L"CAT" || text.starts_with(L"Searching ");
  };
  while (IsWindow(main) && searching() && Clock::now() < end) {
    const auto asked = Clock::now();
    DWORD_PTR result = 0;
    const bool answered = SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerWithinMs, &result) != 0;
    const auto now = Clock::now();
    const long long waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - asked).count();
    longestMs = std::max(longestMs, waitedMs);
    ++samples;
    if (!answered) {
      ++unanswered;
      Print(L"unanswered_at_ms=" +
            std::to_wstring(std::chrono::duration_cast<std::chrono::milliseconds>(asked - start).count()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto searchedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  Print(L"samples=" + std::to_wstring(samples));
  Print(L"unanswered=" + std::to_wstring(unanswered));
  Print(L"longest_ms=" + std::to_wstring(longestMs));
  Print(L"searched_ms=" + std::to_wstring(searchedMs));
  return 0;
}

// menu: every menu of the main window's bar and its items, "-" for a separator.
int MenuTree(const Args&) {
  const HWND main = TopWindow(kMainClass);
  if (!main) return Fail(L"no main window");
  const std::wstring lines = ProbeInside(main, kMenuProbeMessage);
  if (lines.empty()) return Fail(L"the menu probe gave nothing");
  Print(lines);
  return 0;
}

// command NAME: a menu command by its id (config too, which is in no menu).
int Command(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND main = TopWindow(kMainClass);
  if (!main) return Fail(L"no main window");
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(CommandId(args[0]), 0), 0);
  return 0;
}

// geometry NAME: outer position and size, and client size, of a window or
// control; for a control also its place in its window's client area.
int GeometryOf(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND window = FindNamed(args[0]);
  if (!window) return Fail(L"no window " + args[0]);
  RECT outer{};
  GetWindowRect(window, &outer);
  RECT client{};
  GetClientRect(window, &client);
  Print(L"window=" + std::to_wstring(outer.left) + L"," + std::to_wstring(outer.top) + L"," +
        std::to_wstring(outer.right - outer.left) + L"," + std::to_wstring(outer.bottom - outer.top));
  Print(L"client=" + std::to_wstring(client.right) + L"," + std::to_wstring(client.bottom));
  if (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) {
    POINT place{outer.left, outer.top};
    ScreenToClient(GetParent(window), &place);
    Print(L"place=" + std::to_wstring(place.x) + L"," + std::to_wstring(place.y));
  }
  return 0;
}

// layout CLASS: the client size of a top-level window ("client=W,H") and one
// line per child control, read inside the program by the layout probe:
// control=NAME|CLASS|VISIBLE|LEFT,TOP,WIDTH,HEIGHT|ROOM W,H|FACE|ASKED HEIGHT|EM|EXTENT CX,CY|TEXT
// (see WindowProbe.cpp).
int Layout(const Args& args) {
  const HWND window = WindowOfClassArg(args);
  const std::wstring lines = ProbeInside(window, kLayoutProbeMessage) + L"\n";
  if (lines.size() < 2) return Fail(L"the layout probe gave nothing");
  for (std::size_t start = 0, end; (end = lines.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
    std::wstring line = lines.substr(start, end - start);
    constexpr std::wstring_view kControlKey = L"control=";
    if (line.rfind(kControlKey, 0) == 0) {
      const std::size_t idEnd = line.find(L'|');
      const int id = std::stoi(line.substr(kControlKey.size(), idEnd - kControlKey.size()));
      line = std::wstring(kControlKey) + NameOfControl(args[0], id) + line.substr(idEnd);
    }
    Print(line);
  }
  return 0;
}

// tab-order CLASS: the controls of a window that take part in tabbing
// (WS_TABSTOP), in tab order, by name.
int TabOrder(const Args& args) {
  const HWND window = WindowOfClassArg(args);
  std::vector<std::wstring> names;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!(GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP)) continue;
    names.push_back(NameOfControl(args[0], GetDlgCtrlID(child)));
  }
  Print(L"tab-order=" + Joined(names));
  return 0;
}

// dpi-change CLASS NEW OLD: the window is told, as by Windows, that its DPI
// changes from OLD to NEW (see kDpiChangeProbeMessage); prints changed=NEW.
int DpiChange(const Args& args) {
  if (args.size() < 3) throw UsageError{};
  const HWND window = WindowOfClassArg(args);
  const std::wstring answer =
      ProbeInside(window, kDpiChangeProbeMessage, static_cast<WPARAM>(std::stoul(args[1])), std::stol(args[2]));
  if (answer.rfind(L"changed=", 0) != 0) return Fail(L"the DPI change probe gave '" + answer + L"'");
  Print(answer);
  return 0;
}

// close CLASS: asks a top-level window to close, as its close box does.
int Close(const Args& args) { return PostToWindow(args, WM_CLOSE, 0); }

// minimize CLASS: minimises a top-level window, as its minimise box does.
int Minimize(const Args& args) { return PostToWindow(args, WM_SYSCOMMAND, SC_MINIMIZE); }

}  // namespace pcat::e2e
