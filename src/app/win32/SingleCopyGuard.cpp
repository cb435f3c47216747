#include "SingleCopyGuard.h"

#include <tlhelp32.h>

#include <cstdint>
#include <optional>
#include <string>

#include "MainWindow.h"
#include "WideText.h"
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

// When a process started, for telling copies apart; the largest value when
// it cannot be read.
ULONGLONG StartTimeOf(DWORD processId) {
  const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!process || !GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return ~0ULL;
  return (ULONGLONG{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

// The process that holds the folder: another process run from the same
// folder. Should there be several (a second waiting copy as well), the one
// started first.
std::optional<std::uint32_t> FolderHolderProcessId(const std::string& mutexName) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  const KernelHandle owned(snapshot);
  std::optional<std::uint32_t> holder;
  ULONGLONG holderStarted = ~0ULL;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) continue;
    const std::wstring folder = ProgramDirectoryOfProcess(entry.th32ProcessID);
    if (folder.empty() || MutexNameOf(folder) != mutexName) continue;
    const ULONGLONG started = StartTimeOf(entry.th32ProcessID);
    if (holder && started >= holderStarted) continue;
    holder = entry.th32ProcessID;
    holderStarted = started;
  }
  return holder;
}

// The holder as this copy sees it (the mutex, the folder's main window, the
// tick count), and the box that tells the user of a holder still ending.
class FolderHolderWatch : public HolderWatch {
 public:
  FolderHolderWatch(SingleCopyGuard& guard, const std::string& mutexName) : guard_(guard), mutexName_(mutexName) {}
  HWND mainWindow() const { return main_; }

  void StartWaiting() override { started_ = GetTickCount64(); }

  HolderLook Look(int waitMs) override {
    HolderLook look{};
    look.holderEnded = guard_.AwaitHolderEnd(static_cast<DWORD>(waitMs));
    main_ = FindMainWindowOfFolder(mutexName_);
    look.mainWindowShown = main_ && IsWindowVisible(main_);
    look.waitedMs = static_cast<int>(GetTickCount64() - started_);
    return look;
  }

  bool AskToWaitAgain() override {
    const std::wstring text = WideFromCp1251(StillEndingMessage(FolderHolderProcessId(mutexName_)));
    return MessageBoxW(nullptr, text.c_str(), L"PCat", MB_RETRYCANCEL | MB_ICONWARNING | MB_SETFOREGROUND) == IDRETRY;
  }

 private:
  SingleCopyGuard& guard_;
  std::string mutexName_;
  ULONGLONG started_ = 0;
  HWND main_ = nullptr;
};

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
  FolderHolderWatch watch(guard, MutexNameOf(programDir));
  const SecondCopyMove move = SettleWithHolder(watch);
  if (move == SecondCopyMove::StartAsFirstCopy) return true;
  if (move == SecondCopyMove::HandOver && watch.mainWindow()) BringToFront(watch.mainWindow());
  return false;
}

}  // namespace pcat::win
