#include "Targets.h"

#include <chrono>
#include <thread>

#include "resource.h"

namespace pcat::e2e {
namespace {

constexpr const wchar_t* kWindowClasses[] = {kMainClass, kConfigClass, kAboutClass};

constexpr NamedControl kControls[] = {
    {L"frequency", kMainClass, IDC_FREQUENCY},
    {L"mode-caption", kMainClass, IDC_MODE_CAPTION},
    {L"mode", kMainClass, IDC_MODE},
    {L"cat-group", kMainClass, IDC_CAT_GROUP},
    {L"cat-on", kMainClass, IDC_CAT_ON},
    {L"cat-off", kMainClass, IDC_CAT_OFF},
    {L"export-group", kMainClass, IDC_EXPORT_GROUP},
    {L"export-on", kMainClass, IDC_EXPORT_ON},
    {L"export-off", kMainClass, IDC_EXPORT_OFF},
    {L"version", kAboutClass, IDC_VERSION},
    {L"call-sign", kAboutClass, IDC_CALL_SIGN},
    {L"authors", kAboutClass, IDC_AUTHORS},
    {L"picture", kAboutClass, IDC_PICTURE},
    {L"model-caption", kConfigClass, IDC_MODEL_CAPTION},
    {L"model", kConfigClass, IDC_MODEL},
    {L"cat-port-caption", kConfigClass, IDC_CAT_PORT_CAPTION},
    {L"cat-port", kConfigClass, IDC_CAT_PORT},
    {L"ok", kConfigClass, IDC_OK_BUTTON},
    {L"ptt-port-caption", kConfigClass, IDC_PTT_PORT_CAPTION},
    {L"ptt-port", kConfigClass, IDC_PTT_PORT},
    {L"found-ports-caption", kConfigClass, IDC_FOUND_PORTS_CAPTION},
    {L"found-ports", kConfigClass, IDC_FOUND_PORTS},
    {L"exit-button", kConfigClass, IDC_EXIT_BUTTON},
    {L"cw-port-caption", kConfigClass, IDC_CW_PORT_CAPTION},
    {L"cw-port", kConfigClass, IDC_CW_PORT},
    {L"fsk-port-caption", kConfigClass, IDC_FSK_PORT_CAPTION},
    {L"fsk-port", kConfigClass, IDC_FSK_PORT},
};

constexpr NamedCommand kCommands[] = {
    {L"config", IDM_CONFIG},
    {L"exit", IDM_EXIT},
    {L"about", IDM_ABOUT},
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
