#include <chrono>
#include <thread>

#include "Commands.h"
#include "Properties.h"
#include "Targets.h"
#include "WindowText.h"

namespace pcat::e2e {

// wait-window CLASS [MS]: a top-level window of that class exists and is visible.
int WaitWindow(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND window = WaitFor(
      [&] {
        const HWND w = TopWindow(args[0].c_str());
        return w && IsWindowVisible(w) ? w : nullptr;
      },
      TimeoutArg(args, 1));
  if (!window) return Fail(L"no visible window of class " + args[0]);
  Print(L"caption=" + TextOf(window));
  return 0;
}

// wait-gone CLASS [MS]: no window of that class is left.
int WaitGone(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  if (!WaitUntil([&] { return TopWindow(args[0].c_str()) == nullptr; }, TimeoutArg(args, 1))) {
    return Fail(L"a window of class " + args[0] + L" is still there");
  }
  return 0;
}

// wait-hidden CLASS [MS]: no window of that class is on the screen: none is
// left, or those left are hidden, as a closed window on its way out is.
int WaitHidden(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  const wchar_t* windowClass = args[0].c_str();
  const auto noneShown = [&] {
    for (HWND w = FindWindowExW(nullptr, nullptr, windowClass, nullptr); w;
         w = FindWindowExW(nullptr, w, windowClass, nullptr)) {
      if (IsWindowVisible(w)) return false;
    }
    return true;
  };
  if (!WaitUntil(noneShown, TimeoutArg(args, 1))) {
    return Fail(L"a window of class " + args[0] + L" is still on the screen");
  }
  return 0;
}

// get NAME PROPERTY: prints a property (see Properties.cpp) of a window
// (TFCat, TFConfig, TFAbout) or control.
int Get(const Args& args) {
  if (args.size() < 2) throw UsageError{};
  const std::wstring value = Property(args[0], args[1]);
  if (value == kMissing) return Fail(L"no window " + args[0]);
  Print(args[1] + L"=" + value);
  return 0;
}

// wait NAME PROPERTY VALUE [MS]: waits until the property has that value.
int Wait(const Args& args) {
  if (args.size() < 3) throw UsageError{};
  std::wstring last;
  const bool reached = WaitUntil(
      [&] {
        last = Property(args[0], args[1]);
        return last == args[2];
      },
      TimeoutArg(args, 3));
  Print(args[1] + L"=" + last);
  return reached ? 0 : Fail(args[0] + L" " + args[1] + L" stayed '" + last + L"'");
}

// follow NAME PROPERTY MS: prints the property at once and again at every
// change, looking every 2 ms, for MS milliseconds. The runner timestamps the
// lines as they come, so the poll step is all this adds to a measured delay.
int Follow(const Args& args) {
  if (args.size() < 3) throw UsageError{};
  constexpr auto kStep = std::chrono::milliseconds(2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(args[2]));
  std::wstring last = Property(args[0], args[1]);
  Print(args[1] + L"=" + last);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kStep);
    const std::wstring now = Property(args[0], args[1]);
    if (now == last) continue;
    last = now;
    Print(args[1] + L"=" + last);
  }
  return 0;
}

}  // namespace pcat::e2e
