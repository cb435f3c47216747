// The driver's commands. Each takes the words after its name, prints its
// lines and returns its exit code: 0 done, 1 (with an "error=" line) when a
// window is missing or a wait times out; a usage error throws UsageError.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Console.h"
#include "Targets.h"

namespace pcat::e2e {

using Args = std::vector<std::wstring>;

inline constexpr int kDefaultTimeoutMs = 10000;

inline int Fail(const std::wstring& why) {
  Print(L"error=" + why);
  return 1;
}

// The top-level window of the class named first; a usage error without a
// name, an "error=" line and exit code 1 (through Fail) when none is there.
struct NoWindowOfClass {
  std::wstring windowClass;
};
inline HWND WindowOfClassArg(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND window = TopWindow(args[0].c_str());
  if (!window) throw NoWindowOfClass{args[0]};
  return window;
}

// The optional time-out in ms at args[index]; std::stoi throws for one that is not a number.
inline int TimeoutArg(const Args& args, std::size_t index) {
  return index < args.size() ? std::stoi(args[index]) : kDefaultTimeoutMs;
}

// Reading and awaiting properties (PropertyCommands.cpp).
int WaitWindow(const Args& args);
int WaitGone(const Args& args);
int WaitHidden(const Args& args);
int Get(const Args& args);
int Wait(const Args& args);
int Follow(const Args& args);

// The program's windows (WindowCommands.cpp).
int MainTexts(const Args& args);
int MainWindows(const Args& args);
int MainWindowProcesses(const Args& args);
int Watch(const Args& args);
int Responsiveness(const Args& args);
int MenuTree(const Args& args);
int Command(const Args& args);
int GeometryOf(const Args& args);
int Layout(const Args& args);
int TabOrder(const Args& args);
int DpiChange(const Args& args);
int Close(const Args& args);
int Minimize(const Args& args);

// Error boxes and the About box (BoxCommands.cpp).
int ErrorBox(const Args& args);
int ErrorBoxCount(const Args& args);
int ConfirmError(const Args& args);
int AnswerBox(const Args& args);
int UncoverMain(const Args& args);
int About(const Args& args);

// The mouse and the keyboard (InputCommands.cpp).
int Click(const Args& args);
int Pick(const Args& args);
int Type(const Args& args);
int Key(const Args& args);
int Hover(const Args& args);
int Wheel(const Args& args);
int WheelTo(const Args& args);
int WheelAt(const Args& args);

// Another program holding a file (HoldFile.cpp).
int HoldFile(const Args& args);

}  // namespace pcat::e2e
