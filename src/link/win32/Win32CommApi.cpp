#include "link/win32/Win32CommApi.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "link/PortNames.h"
#include "link/win32/DcbFlags.h"

namespace pcat {
namespace {

// The first look at an open (no wait asked) gives the worker this moment:
// the open of a wired port, or of a number no port has, is back well within
// it, so the search's 255 opens cost no wait step and no drawing each. A
// slower open is left to the caller's waits, which keep the window drawn.
constexpr DWORD kFirstLookMs = 2;

HANDLE ToHandle(CommHandle handle) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)); }

CommHandle FromHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return kInvalidHandle;
  return static_cast<CommHandle>(reinterpret_cast<std::uintptr_t>(handle));
}

}  // namespace

// One open, shared by the thread that makes it and the backend: whichever
// of them is last to need it frees it. The thread never touches the
// backend, which may be gone when a hung open finally returns.
struct Win32CommApi::PendingOpen {
  enum State : int { kRunning, kFinished, kAbandoned };
  std::string name;
  DWORD access, shareMode, creationDisposition, flagsAndAttributes;
  // An event the worker sets once the result is there, as its last touch of
  // the open; the backend frees the open only after it is set.
  HANDLE finished = nullptr;
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  std::atomic<int> state{kRunning};

  void Open() {
    handle = ::CreateFileA(name.c_str(), access, shareMode, nullptr, creationDisposition, flagsAndAttributes, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  }
  // Frees an open whose result nobody takes, closing the port it got.
  void Discard() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    if (finished) ::CloseHandle(finished);
    delete this;
  }
};

// The thread that makes the opens, one after another: a thread for each
// open would cost more than the open of a port that does not exist, and the
// search asks for 255 of them. A worker whose open was given up is left to
// it and ends when it returns; the next open gets a new worker. Each worker
// frees itself.
struct Win32CommApi::OpenWorker {
  HANDLE jobReady = nullptr;  // auto-reset: a job, or the call to quit
  std::atomic<PendingOpen*> job{nullptr};
  std::atomic<bool> quit{false};
};

namespace {

DWORD WINAPI RunOpens(void* parameter) {
  auto* worker = static_cast<Win32CommApi::OpenWorker*>(parameter);
  while (::WaitForSingleObject(worker->jobReady, INFINITE) == WAIT_OBJECT_0 && !worker->quit.load()) {
    Win32CommApi::PendingOpen* pending = worker->job.exchange(nullptr);
    if (!pending) continue;
    pending->Open();
    int running = Win32CommApi::PendingOpen::kRunning;
    if (!pending->state.compare_exchange_strong(running, Win32CommApi::PendingOpen::kFinished)) {
      pending->Discard();  // given up meanwhile: the backend has a new worker by now
      break;
    }
    ::SetEvent(pending->finished);
  }
  ::CloseHandle(worker->jobReady);
  delete worker;
  return 0;
}

}  // namespace

Win32CommApi::~Win32CommApi() {
  while (!tickets_.empty()) AbandonOpen(tickets_.front().id);
  if (worker_) {
    worker_->quit = true;
    ::SetEvent(worker_->jobReady);
  }
}

Win32CommApi::OpenWorker* Win32CommApi::Worker() {
  if (worker_) return worker_;
  auto* worker = new OpenWorker;
  worker->jobReady = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE thread = worker->jobReady ? ::CreateThread(nullptr, 0, RunOpens, worker, 0, nullptr) : nullptr;
  if (!thread) {
    if (worker->jobReady) ::CloseHandle(worker->jobReady);
    delete worker;
    return nullptr;
  }
  ::CloseHandle(thread);  // it ends on its own
  worker_ = worker;
  return worker_;
}

CommApi::OpenTicket Win32CommApi::BeginOpen(const std::string& name, std::uint32_t access, std::uint32_t shareMode,
                                            std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
  const OpenTicket ticket = nextTicket_++;
  // Only the serial ports COM1..COM255: a typed port text never opens a file.
  const int portNo = SerialPortNumber(name);
  if (portNo == 0) {
    tickets_.push_back(Ticket{ticket, portNo, nullptr, kErrorFileNotFound});
    return ticket;
  }
  const bool alreadyOpen =
      std::any_of(openPorts_.begin(), openPorts_.end(), [&](const HeldPort& held) { return held.portNo == portNo; });
  if (alreadyOpen) {
    tickets_.push_back(Ticket{ticket, portNo, nullptr, kErrorAccessDenied});
    return ticket;
  }
  auto* pending = new PendingOpen{name, access, shareMode, creationDisposition, flagsAndAttributes};
  pending->finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OpenWorker* worker = pending->finished ? Worker() : nullptr;
  if (worker) {
    worker->job = pending;
    ::SetEvent(worker->jobReady);
  } else {
    // No thread to spare: the open holds the caller up, as a plain open does.
    pending->Open();
    pending->state = PendingOpen::kFinished;
    if (pending->finished) ::SetEvent(pending->finished);
  }
  tickets_.push_back(Ticket{ticket, portNo, pending, 0});
  return ticket;
}

std::vector<Win32CommApi::Ticket>::iterator Win32CommApi::FindTicket(OpenTicket ticket) {
  return std::find_if(tickets_.begin(), tickets_.end(), [&](const Ticket& t) { return t.id == ticket; });
}

std::optional<OpenResult> Win32CommApi::AwaitOpen(OpenTicket ticket, std::uint32_t waitMs) {
  const auto it = FindTicket(ticket);
  if (it == tickets_.end()) return OpenResult{kInvalidHandle, kErrorFileNotFound};
  const Ticket taken = *it;
  PendingOpen* pending = taken.pending;
  // The event, not the state: setting it is the worker's last touch of the
  // open, so once it is set the open is the backend's to free.
  const DWORD wait = waitMs == 0 ? kFirstLookMs : waitMs;
  if (pending && ::WaitForSingleObject(pending->finished, wait) != WAIT_OBJECT_0) return std::nullopt;
  tickets_.erase(it);
  // The backend's own refusals: a text that names no serial port has no such
  // file; a port this program holds already is denied, as Windows denies it.
  if (!pending) return OpenResult{kInvalidHandle, taken.refusal};
  const OpenResult result{FromHandle(pending->handle), pending->error};
  if (IsOpenHandle(result.handle)) openPorts_.push_back({result.handle, taken.portNo});
  pending->handle = INVALID_HANDLE_VALUE;  // the backend holds it now
  pending->Discard();
  return result;
}

void Win32CommApi::AbandonOpen(OpenTicket ticket) {
  const auto it = FindTicket(ticket);
  if (it == tickets_.end()) return;
  PendingOpen* pending = it->pending;
  tickets_.erase(it);
  if (!pending) return;
  int running = PendingOpen::kRunning;
  // Still running: its worker frees it when the open returns, and ends; the
  // next open gets a new worker. Finished in the meantime: the port it got
  // is closed here.
  if (pending->state.compare_exchange_strong(running, PendingOpen::kAbandoned)) {
    worker_ = nullptr;
  } else {
    ::WaitForSingleObject(pending->finished, INFINITE);  // the worker is setting it now
    pending->Discard();
  }
}

std::vector<Win32CommApi::HeldPort>::iterator Win32CommApi::FindHeld(CommHandle handle) {
  return std::find_if(openPorts_.begin(), openPorts_.end(),
                      [&](const HeldPort& held) { return held.handle == handle; });
}

bool Win32CommApi::SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) {
  if (!Holds(handle)) return false;
  return ::SetupComm(ToHandle(handle), inQueue, outQueue) != FALSE;
}

bool Win32CommApi::GetCommState(CommHandle handle, CommState& state) {
  if (!Holds(handle)) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (!::GetCommState(ToHandle(handle), &dcb)) return false;
  state.baudRate = dcb.BaudRate;
  state.flags = FlagsFromDcb(dcb);
  state.xonLim = dcb.XonLim;
  state.xoffLim = dcb.XoffLim;
  state.byteSize = dcb.ByteSize;
  state.parity = dcb.Parity;
  state.stopBits = dcb.StopBits;
  state.xonChar = dcb.XonChar;
  state.xoffChar = dcb.XoffChar;
  state.errorChar = dcb.ErrorChar;
  state.eofChar = dcb.EofChar;
  state.evtChar = dcb.EvtChar;
  return true;
}

bool Win32CommApi::SetCommState(CommHandle handle, const CommState& state) {
  if (!Holds(handle)) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = state.baudRate;
  FlagsToDcb(state.flags, dcb);
  dcb.XonLim = state.xonLim;
  dcb.XoffLim = state.xoffLim;
  dcb.ByteSize = state.byteSize;
  dcb.Parity = state.parity;
  dcb.StopBits = state.stopBits;
  dcb.XonChar = state.xonChar;
  dcb.XoffChar = state.xoffChar;
  dcb.ErrorChar = state.errorChar;
  dcb.EofChar = state.eofChar;
  dcb.EvtChar = state.evtChar;
  return ::SetCommState(ToHandle(handle), &dcb) != FALSE;
}

bool Win32CommApi::SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) {
  if (!Holds(handle)) return false;
  COMMTIMEOUTS native{};
  native.ReadIntervalTimeout = timeouts.readIntervalTimeout;
  native.ReadTotalTimeoutMultiplier = timeouts.readTotalTimeoutMultiplier;
  native.ReadTotalTimeoutConstant = timeouts.readTotalTimeoutConstant;
  native.WriteTotalTimeoutMultiplier = timeouts.writeTotalTimeoutMultiplier;
  native.WriteTotalTimeoutConstant = timeouts.writeTotalTimeoutConstant;
  return ::SetCommTimeouts(ToHandle(handle), &native) != FALSE;
}

bool Win32CommApi::WriteFile(CommHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  if (!Holds(handle)) return false;
  DWORD done = 0;
  const BOOL ok = ::WriteFile(ToHandle(handle), data, count, &done, nullptr);
  written = done;
  return ok != FALSE;
}

bool Win32CommApi::ReadFile(CommHandle handle, std::uint8_t* data, std::uint32_t count, std::uint32_t& read) {
  read = 0;
  if (!Holds(handle)) return false;
  DWORD done = 0;
  const BOOL ok = ::ReadFile(ToHandle(handle), data, count, &done, nullptr);
  read = done;
  return ok != FALSE;
}

bool Win32CommApi::PurgeComm(CommHandle handle, std::uint32_t flags) {
  if (!Holds(handle)) return false;
  return ::PurgeComm(ToHandle(handle), flags) != FALSE;
}

bool Win32CommApi::CloseHandle(CommHandle handle) {
  const auto held = FindHeld(handle);
  if (held == openPorts_.end()) return false;
  openPorts_.erase(held);
  return ::CloseHandle(ToHandle(handle)) != FALSE;
}

}  // namespace pcat
