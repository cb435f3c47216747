#include "ProbeClient.h"

#include "WindowProbe.h"

namespace pcat::e2e {
namespace {

std::wstring DirectoryOfThisProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path);
  return directory.substr(0, directory.find_last_of(L"\\/") + 1);
}

}  // namespace

std::wstring ProbeInside(HWND target, const wchar_t* probeMessage, WPARAM wParam, LPARAM lParam) {
  const HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kProbeChars * sizeof(wchar_t), kProbeMapping);
  if (!mapping) return {};
  const HMODULE probe = LoadLibraryW((DirectoryOfThisProgram() + L"window_probe.dll").c_str());
  const auto hookProc =
      probe ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(probe, kProbeHookName))) : nullptr;
  std::wstring lines;
  const HHOOK hook =
      hookProc ? SetWindowsHookExW(WH_CALLWNDPROC, hookProc, probe, GetWindowThreadProcessId(target, nullptr)) : nullptr;
  if (hook) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(target, RegisterWindowMessageW(probeMessage), wParam, lParam, SMTO_ABORTIFHUNG, 5000,
                        &ignored);
    UnhookWindowsHookEx(hook);
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
      lines = static_cast<const wchar_t*>(view);
      UnmapViewOfFile(view);
    }
  }
  CloseHandle(mapping);
  if (!lines.empty() && lines.back() == L'\n') lines.pop_back();
  return lines;
}

}  // namespace pcat::e2e
