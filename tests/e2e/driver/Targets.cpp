#include "Targets.h"

#include <chrono>
#include <thread>

#include "resource.h"

namespace pcat::e2e {
namespace {

constexpr const wchar_t* kWindowClasses[] = {kMainClass, kConfigClass, kAboutClass};

constexpr NamedControl kControls[] = {
    {L"LF", kMainClass, IDC_FREQUENCY},
    {L"LMode", kMainClass, IDC_MODE_CAPTION},
    {L"LReadMode", kMainClass, IDC_MODE},
    {L"GrBCat", kMainClass, IDC_CAT_GROUP},
    {L"RBCatStart", kMainClass, IDC_CAT_ON},
    {L"RBCatStop", kMainClass, IDC_CAT_OFF},
    {L"GrBFox", kMainClass, IDC_FOX_GROUP},
    {L"RBFoxStart", kMainClass, IDC_FOX_ON},
    {L"RBFoxStop", kMainClass, IDC_FOX_OFF},
    {L"LVer", kAboutClass, IDC_VERSION},
    {L"LCall", kAboutClass, IDC_CALL_SIGN},
    {L"LName", kAboutClass, IDC_AUTHORS},
    {L"Image1", kAboutClass, IDC_PICTURE},
    {L"LTX", kConfigClass, IDC_MODEL_CAPTION},
    {L"CBTrans", kConfigClass, IDC_MODEL},
    {L"LCAT", kConfigClass, IDC_CAT_PORT_CAPTION},
    {L"CBComCAT", kConfigClass, IDC_CAT_PORT},
    {L"BOK", kConfigClass, IDC_OK_BUTTON},
    {L"LRTS", kConfigClass, IDC_PTT_PORT_CAPTION},
    {L"CBComPTT", kConfigClass, IDC_PTT_PORT},
    {L"LCOMs", kConfigClass, IDC_FOUND_PORTS_CAPTION},
    {L"ListBoxCom", kConfigClass, IDC_FOUND_PORTS},
    {L"BExit", kConfigClass, IDC_EXIT_BUTTON},
    {L"LCW", kConfigClass, IDC_CW_PORT_CAPTION},
    {L"ComboBox3", kConfigClass, IDC_CW_PORT},
    {L"LFSK", kConfigClass, IDC_FSK_PORT_CAPTION},
    {L"ComboBox2", kConfigClass, IDC_FSK_PORT},
};

constexpr NamedCommand kCommands[] = {
    {L"Config1", IDM_CONFIG},
    {L"Exit2", IDM_EXIT},
    {L"About1", IDM_ABOUT},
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
