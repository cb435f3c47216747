#include "SingleCopyGuard.h"

#include <cstdint>
#include <optional>
#include <string>

#include "MainWindow.h"
#include "app/SingleCopy.h"

namespace pcat::win {
namespace {

std::wstring WideFromAscii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// wchar_t is a UTF-16 unit on Windows.
std::u16string_view Utf16(const std::wstring& text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// The folder without a trailing separator, except a drive's root ("C:\"),
// which needs it.
std::wstring FolderForOpening(std::wstring folder) {
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

// The volume serial number and file ID of the folder, from a handle opened on
// the folder itself (backup semantics open a directory); none where the file
// system does not give them.
std::optional<FolderIdentity> IdentityOf(const std::wstring& folder) {
  const HANDLE opened = CreateFileW(FolderForOpening(folder).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
  const KernelHandle handle(opened);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  if (index == 0) return std::nullopt;
  return FolderIdentity{info.dwVolumeSerialNumber, index};
}

std::string MutexNameOf(const std::wstring& folder) { return SingleCopyMutexName(IdentityOf(folder), Utf16(folder)); }

MutexOutcome OutcomeOf(bool created, DWORD error) {
  if (created) return error == ERROR_ALREADY_EXISTS ? MutexOutcome::AlreadyExisted : MutexOutcome::Created;
  return error == ERROR_ACCESS_DENIED ? MutexOutcome::AccessDenied : MutexOutcome::Failed;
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
  if (!GetClassNameW(window, className, 64) || std::wstring(className) != MainWindow::kWindowClass) return TRUE;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  const std::wstring folder = ProgramDirectoryOfProcess(processId);
  if (folder.empty() || MutexNameOf(folder) != search.mutexName) return TRUE;
  search.found = window;
  // A hidden one may be a closed copy's, on its way out: one on the screen wins.
  return !IsWindowVisible(window);
}

// The main window of the copy in this folder; copies in other folders have
// windows of the same class.
HWND FindMainWindowOfFolder(const std::string& mutexName) {
  Search search{mutexName};
  EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void BringToFront(HWND main) {
  // Asynchronous: a first copy busy in a poll cycle does not hold this one up.
  if (IsIconic(main)) ShowWindowAsync(main, SW_RESTORE);
  // Raised as well as activated: Wine activates another process's window
  // without raising it. A box or dialog over it stays above its owner.
  SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  SetForegroundWindow(GetLastActivePopup(main));
}

}  // namespace

std::wstring DirectoryOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

SingleCopyGuard::SingleCopyGuard(const std::wstring& programDir) {
  const std::wstring mutexName = WideFromAscii(MutexNameOf(programDir));
  SetLastError(ERROR_SUCCESS);
  // Owned from its creation: a copy waiting on it gets it when this one lets
  // go, or, should this one end without doing so, when its thread ends.
  mutex_.reset(CreateMutexW(nullptr, TRUE, mutexName.c_str()));
  const MutexOutcome outcome = OutcomeOf(mutex_ != nullptr, GetLastError());
  firstCopy_ = pcat::IsFirstCopy(outcome);
  held_ = outcome == MutexOutcome::Created;
}

SingleCopyGuard::~SingleCopyGuard() {
  if (held_) ReleaseMutex(mutex_.get());
}

bool SingleCopyGuard::AwaitHolderEnd(DWORD ms) {
  if (!mutex_) {
    Sleep(ms);
    return false;
  }
  const DWORD result = WaitForSingleObject(mutex_.get(), ms);
  // Abandoned: the holder ended without letting go; the mutex is this copy's all the same.
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return false;
  held_ = true;
  firstCopy_ = true;
  return true;
}

bool WaitForFolderOrHandOver(SingleCopyGuard& guard, const std::wstring& programDir) {
  const std::string mutexName = MutexNameOf(programDir);
  const ULONGLONG started = GetTickCount64();
  HWND main = nullptr;
  const SecondCopyMove move = SettleWithHolder([&](int waitMs) {
    HolderLook look{};
    look.holderEnded = guard.AwaitHolderEnd(static_cast<DWORD>(waitMs));
    main = FindMainWindowOfFolder(mutexName);
    look.mainWindowShown = main && IsWindowVisible(main);
    look.waitedMs = static_cast<int>(GetTickCount64() - started);
    return look;
  });
  if (move == SecondCopyMove::StartAsFirstCopy) return true;
  if (main) BringToFront(main);
  return false;
}

}  // namespace pcat::win
