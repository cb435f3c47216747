#include "SingleCopyGuard.h"

#include <string>

#include "TFCat.h"
#include "app/SingleCopy.h"

namespace pcat::win {
namespace {

constexpr int kWindowWaitSteps = 40;  // a copy that has just started creates its window within 2 s
constexpr DWORD kWindowWaitStepMs = 50;

std::wstring WideFromAscii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// wchar_t is a UTF-16 unit on Windows.
std::u16string_view Utf16(const std::wstring& text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// The folder of the executable that runs a process; empty when it cannot be read.
std::wstring ProgramDirectoryOfProcess(DWORD processId) {
  const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return {};
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) return {};
  path.resize(length);
  return DirectoryOf(path);
}

struct Search {
  std::string mutexName;  // identifies the folder
  HWND found = nullptr;
};

BOOL CALLBACK CheckWindow(HWND window, LPARAM searchAddress) {
  auto& search = *reinterpret_cast<Search*>(searchAddress);
  wchar_t className[64] = {};
  if (!GetClassNameW(window, className, 64) || std::wstring(className) != TFCat::kWindowClass) return TRUE;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  const std::wstring folder = ProgramDirectoryOfProcess(processId);
  if (folder.empty() || SingleCopyMutexName(Utf16(folder)) != search.mutexName) return TRUE;
  search.found = window;
  return FALSE;
}

// The main window of the copy in this folder; copies in other folders have
// windows of the same class.
HWND FindMainWindowOfFolder(const std::string& mutexName) {
  Search search{mutexName};
  EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

std::wstring DirectoryOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

SingleCopyGuard::SingleCopyGuard(const std::wstring& programDir) {
  SetLastError(ERROR_SUCCESS);
  mutex_.reset(CreateMutexW(nullptr, FALSE, WideFromAscii(SingleCopyMutexName(Utf16(programDir))).c_str()));
  const DWORD error = GetLastError();
  // A copy run by another user holds a mutex this one may not open.
  firstCopy_ = mutex_ ? error != ERROR_ALREADY_EXISTS : error != ERROR_ACCESS_DENIED;
}

void BringFirstCopyToFront(const std::wstring& programDir) {
  const std::string mutexName = SingleCopyMutexName(Utf16(programDir));
  HWND main = nullptr;
  for (int step = 0; step < kWindowWaitSteps && !main; ++step) {
    main = FindMainWindowOfFolder(mutexName);
    if (!main) Sleep(kWindowWaitStepMs);
  }
  if (!main) return;
  // Asynchronous: a first copy busy in a poll cycle does not hold this one up.
  if (IsIconic(main)) ShowWindowAsync(main, SW_RESTORE);
  // Raised as well as activated: Wine activates another process's window
  // without raising it. A box or dialog over it stays above its owner.
  SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  SetForegroundWindow(GetLastActivePopup(main));
}

}  // namespace pcat::win
