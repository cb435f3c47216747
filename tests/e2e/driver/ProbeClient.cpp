#include "ProbeClient.h"

#include <memory>
#include <type_traits>

#include "WinHandles.h"
#include "WindowProbe.h"

namespace pcat::e2e {
namespace {

struct ModuleDeleter {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using ModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;

struct HookDeleter {
  void operator()(HHOOK hook) const { UnhookWindowsHookEx(hook); }
};
using HookHandle = std::unique_ptr<std::remove_pointer_t<HHOOK>, HookDeleter>;

std::wstring DirectoryOfThisProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path);
  return directory.substr(0, directory.find_last_of(L"\\/") + 1);
}

// The probe's module in this process, loaded at the first probe and freed when
// the driver ends. The hook only takes it to name the DLL and the hook's place
// in it: PCat.exe loads a copy of its own, which this process could not free.
// Every probe removes its hook before it returns, so no hook outlives the
// module; one load serves every probe of a serving driver.
HMODULE ProbeModule() {
  static ModuleHandle module;
  if (!module) module.reset(LoadLibraryW((DirectoryOfThisProgram() + L"window_probe.dll").c_str()));
  return module.get();
}

}  // namespace

std::wstring ProbeInside(HWND target, const wchar_t* probeMessage, WPARAM wParam, LPARAM lParam) {
  const win::KernelHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                     kProbeChars * sizeof(wchar_t), kProbeMapping));
  const HMODULE probe = ProbeModule();
  if (!mapping || !probe) return {};
  const auto hookProc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(probe, kProbeHookName)));
  if (!hookProc) return {};
  std::wstring lines;
  {
    const HookHandle hook(
        SetWindowsHookExW(WH_CALLWNDPROC, hookProc, probe, GetWindowThreadProcessId(target, nullptr)));
    if (!hook) return {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(target, RegisterWindowMessageW(probeMessage), wParam, lParam, SMTO_ABORTIFHUNG, 5000, &ignored);
  }
  if (const MappedView view{MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0)}) {
    lines = static_cast<const wchar_t*>(view.get());
  }
  if (!lines.empty() && lines.back() == L'\n') lines.pop_back();
  return lines;
}

}  // namespace pcat::e2e
