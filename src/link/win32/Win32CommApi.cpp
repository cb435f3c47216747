#include "link/win32/Win32CommApi.h"

#include <windows.h>

#include <algorithm>
#include <cassert>
#include <utility>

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

std::int64_t CounterNow() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// Milliseconds from the counter reading `start` to `waitMs` after it, none
// once that has passed. The counter, not the tick count: ticks of 15.6 ms
// are far coarser than a first look.
DWORD MillisLeft(std::int64_t start, DWORD waitMs) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  const std::int64_t passedMs = (CounterNow() - start) * 1000 / frequency.QuadPart;
  return passedMs >= waitMs ? 0 : static_cast<DWORD>(waitMs - passedMs);
}

}  // namespace

// One open. While it runs, its state belongs to the worker's lock; once it
// has finished or was given up, to whichever side frees it. The worker
// never touches the backend, which may be gone when a hung open returns.
struct Win32CommApi::PendingOpen {
  enum State { kQueued, kRunning, kFinished, kAbandoned };
  std::string name;
  DWORD access, shareMode, creationDisposition, flagsAndAttributes;
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  State state = kQueued;
  OpenWorker* worker = nullptr;  // none for an open made in the caller's thread

  void Open() {
    handle = ::CreateFileA(name.c_str(), access, shareMode, nullptr, creationDisposition, flagsAndAttributes, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  }
  // Frees an open whose result nobody takes, closing the port it got.
  void Discard() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    delete this;
  }
};

// The thread that makes the opens, one after another: a thread for each
// open would cost more than the open of a port that does not exist, and the
// search asks for 255 of them. A slim lock and a condition variable hand
// each open over and back: under Wine they wait in the kernel without a
// round trip through the Wine server, which events make, so a search's 255
// opens cost it tens of milliseconds instead of about a hundred. A worker
// whose open was given up is left to it and ends when it returns; the next
// open gets a new worker. The backend and the thread each hold the worker;
// the last to let go frees it. Every wake is made under the lock, so the
// other side cannot free the worker in between.
struct Win32CommApi::OpenWorker {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;  // a job, a finished open or the call to quit
  PendingOpen* job = nullptr;                            // handed over, not yet taken
  bool quit = false;
  int holders = 2;

  // Under the lock: lets go of the worker, and says whether it is to be freed.
  bool LetGo() { return --holders == 0; }
};

namespace {

class Locked {
 public:
  explicit Locked(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
  ~Locked() { ::ReleaseSRWLockExclusive(&lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SRWLOCK& lock_;
};

DWORD WINAPI RunOpens(void* parameter) {
  auto* worker = static_cast<Win32CommApi::OpenWorker*>(parameter);
  using Pending = Win32CommApi::PendingOpen;
  bool freeWorker = false;
  {
    const Locked locked(worker->lock);
    for (;;) {
      while (!worker->job && !worker->quit) ::SleepConditionVariableSRW(&worker->changed, &worker->lock, INFINITE, 0);
      if (worker->quit) break;
      Pending* pending = std::exchange(worker->job, nullptr);
      pending->state = Pending::kRunning;
      // The open itself runs unlocked: the backend may look, or give it up, meanwhile.
      ::ReleaseSRWLockExclusive(&worker->lock);
      pending->Open();
      ::AcquireSRWLockExclusive(&worker->lock);
      if (pending->state == Pending::kAbandoned) {
        pending->Discard();  // given up meanwhile: the backend has a new worker by now
        break;
      }
      pending->state = Pending::kFinished;
      ::WakeAllConditionVariable(&worker->changed);
    }
    freeWorker = worker->LetGo();
  }
  if (freeWorker) delete worker;
  return 0;
}

}  // namespace

Win32CommApi::~Win32CommApi() {
  while (!tickets_.empty()) AbandonOpen(tickets_.front().id);
  LetGoOfWorker(/*quit=*/true);
}

// The backend's hold on its worker ends; told to quit, an idle worker ends
// too, while one still in an open ends when the open returns.
void Win32CommApi::LetGoOfWorker(bool quit) {
  OpenWorker* worker = std::exchange(worker_, nullptr);
  if (!worker) return;
  bool freeWorker = false;
  {
    const Locked locked(worker->lock);
    if (quit) worker->quit = true;
    ::WakeAllConditionVariable(&worker->changed);
    freeWorker = worker->LetGo();
  }
  if (freeWorker) delete worker;
}

Win32CommApi::OpenWorker* Win32CommApi::Worker() {
  if (worker_) return worker_;
  auto* worker = new OpenWorker;
  HANDLE thread = ::CreateThread(nullptr, 0, RunOpens, worker, 0, nullptr);
  if (!thread) {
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
  // One open under way at a time (the link's way): the worker takes one job.
  assert(std::none_of(tickets_.begin(), tickets_.end(), [](const Ticket& t) { return t.pending; }));
  if (OpenWorker* worker = Worker()) {
    pending->worker = worker;
    const Locked locked(worker->lock);
    worker->job = pending;
    ::WakeAllConditionVariable(&worker->changed);
  } else {
    // No thread to spare: the open holds the caller up, as a plain open does.
    pending->Open();
    pending->state = PendingOpen::kFinished;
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
  if (pending && pending->worker) {
    OpenWorker& worker = *pending->worker;
    const DWORD wait = waitMs == 0 ? kFirstLookMs : waitMs;
    const std::int64_t start = CounterNow();
    const Locked locked(worker.lock);
    while (pending->state != PendingOpen::kFinished) {
      const DWORD left = MillisLeft(start, wait);
      if (left == 0) return std::nullopt;
      ::SleepConditionVariableSRW(&worker.changed, &worker.lock, left, 0);
    }
  }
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
  bool stillRunning = false;
  if (OpenWorker* worker = pending->worker) {
    const Locked locked(worker->lock);
    if (pending->state == PendingOpen::kQueued) {
      worker->job = nullptr;  // never started: the worker goes on with the next
    } else if (pending->state == PendingOpen::kRunning) {
      pending->state = PendingOpen::kAbandoned;
      stillRunning = true;
    }
  }
  // Still running: its worker frees it when the open returns, closing the
  // port it got, and ends; the next open gets a new worker. Otherwise the
  // open is this side's to free.
  if (stillRunning) {
    assert(pending->worker == worker_);
    LetGoOfWorker(/*quit=*/false);
  } else {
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
