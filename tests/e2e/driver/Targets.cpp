#include "Targets.h"

#include <chrono>
#include <thread>

#include "resource.h"

namespace pcat::e2e {
namespace {

constexpr const wchar_t* kWindowClasses[] = {kMainClass, kConfigClass, kAboutClass};

constexpr NamedControl kControls[] = {
    {L"LF", kMainClass, IDC_LF},
    {L"LMode", kMainClass, IDC_LMODE},
    {L"LReadMode", kMainClass, IDC_LREADMODE},
    {L"GrBCat", kMainClass, IDC_GRBCAT},
    {L"RBCatStart", kMainClass, IDC_RBCATSTART},
    {L"RBCatStop", kMainClass, IDC_RBCATSTOP},
    {L"GrBFox", kMainClass, IDC_GRBFOX},
    {L"RBFoxStart", kMainClass, IDC_RBFOXSTART},
    {L"RBFoxStop", kMainClass, IDC_RBFOXSTOP},
    {L"LVer", kAboutClass, IDC_LVER},
    {L"LCall", kAboutClass, IDC_LCALL},
    {L"LName", kAboutClass, IDC_LNAME},
    {L"Image1", kAboutClass, IDC_IMAGE1},
    {L"LTX", kConfigClass, IDC_LTX},
    {L"CBTrans", kConfigClass, IDC_CBTRANS},
    {L"LCAT", kConfigClass, IDC_LCAT},
    {L"CBComCAT", kConfigClass, IDC_CBCOMCAT},
    {L"BOK", kConfigClass, IDC_BOK},
    {L"LRTS", kConfigClass, IDC_LRTS},
    {L"CBComPTT", kConfigClass, IDC_CBCOMPTT},
    {L"LCOMs", kConfigClass, IDC_LCOMS},
    {L"ListBoxCom", kConfigClass, IDC_LISTBOXCOM},
    {L"BExit", kConfigClass, IDC_BEXIT},
    {L"LCW", kConfigClass, IDC_LCW},
    {L"ComboBox3", kConfigClass, IDC_COMBOBOX3},
    {L"LFSK", kConfigClass, IDC_LFSK},
    {L"ComboBox2", kConfigClass, IDC_COMBOBOX2},
};

constexpr NamedCommand kCommands[] = {
    {L"Config1", IDM_CONFIG1},
    {L"Exit2", IDM_EXIT2},
    {L"About1", IDM_ABOUT1},
};

const NamedControl& ControlNamed(const std::wstring& name) {
  for (const NamedControl& control : kControls) {
    if (name == control.name) return control;
  }
  throw UsageError{};
}

bool IsWindowClassName(const std::wstring& name) {
  for (const wchar_t* windowClass : kWindowClasses) {
    if (name == windowClass) return true;
  }
  return false;
}

}  // namespace

std::span<const wchar_t* const> WindowClasses() { return kWindowClasses; }
std::span<const NamedControl> Controls() { return kControls; }
std::span<const NamedCommand> MenuCommands() { return kCommands; }

HWND TopWindow(const wchar_t* windowClass) { return FindWindowW(windowClass, nullptr); }

HWND FindNamed(const std::wstring& name) {
  if (IsWindowClassName(name)) return TopWindow(name.c_str());
  const NamedControl& control = ControlNamed(name);
  const HWND owner = TopWindow(control.windowClass);
  return owner ? GetDlgItem(owner, control.id) : nullptr;
}

std::wstring NameOfControl(const std::wstring& windowClass, int id) {
  for (const NamedControl& control : kControls) {
    if (control.windowClass == windowClass && control.id == id) return control.name;
  }
  return L"#" + std::to_wstring(id);
}

int CommandId(const std::wstring& name) {
  for (const NamedCommand& command : kCommands) {
    if (name == command.name) return command.id;
  }
  throw UsageError{};
}

HWND EditOf(HWND combo) { return FindWindowExW(combo, nullptr, L"Edit", nullptr); }

HWND WaitFor(const std::function<HWND()>& found, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (const HWND window = found()) return window;
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  return WaitFor([&] { return condition() ? GetDesktopWindow() : nullptr; }, timeoutMs) != nullptr;
}

}  // namespace pcat::e2e
