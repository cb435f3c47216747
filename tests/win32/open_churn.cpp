// open_churn: the Win32 backend's opens given up at every moment, under
// Wine against civsim linked as COM3. Each round begins an open of COM3 or
// of an unused number and then takes it, looks and gives it up, or gives it
// up at once or a moment later (before the worker took it, while it runs or
// after it finished); some rounds end the whole backend with an open under
// way.
// Exit code 0 only when every open taken is a port that the next round may
// open again, nothing is left open or running afterwards (the process's
// handles and threads are back where they were), and no round hangs.
//
//   open_churn.exe [ROUNDS]   (default 3000)
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "link/win32/Win32CommApi.h"

namespace pcat {
namespace {

constexpr std::uint32_t kReadWrite = GENERIC_READ | GENERIC_WRITE;

int ThreadsOfThisProcess() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int threads = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++threads;
  }
  CloseHandle(snapshot);
  return threads;
}

// The highest of the handle values that `count` new handles get: the
// system gives the lowest free values first, so a handle left open among
// them raises it. (Wine does not count a process's handles.)
std::uintptr_t HighestOfNewHandles(int count) {
  std::vector<HANDLE> events;
  std::uintptr_t highest = 0;
  for (int i = 0; i < count; ++i) {
    events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    highest = std::max(highest, reinterpret_cast<std::uintptr_t>(events.back()));
  }
  for (const HANDLE event : events) CloseHandle(event);
  return highest;
}
constexpr int kHandlesLooked = 256;

// Waits up to `limitMs` of whole steps for what `done` says; false if it never did.
template <typename Done>
bool WaitFor(Done done, int limitMs) {
  for (int waited = 0; waited < limitMs; waited += 10) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

enum class Move { kTake, kLookThenGiveUp, kGiveUpAtOnce, kGiveUpLate, kEndBackend, kMoves };

// One round: false when an open was lost (a port taken that its own next
// open is refused, or an open that never finished).
bool ChurnOnce(std::unique_ptr<Win32CommApi>& comm, std::mt19937& random, int& taken) {
  const bool radioPort = random() % 2 == 0;
  const std::string name = radioPort ? "COM3" : "\\\\.\\COM" + std::to_string(10 + random() % 246);
  const CommApi::OpenTicket ticket = comm->BeginOpen(name, kReadWrite, 0, OPEN_EXISTING, 0);
  switch (static_cast<Move>(random() % static_cast<unsigned>(Move::kMoves))) {
    case Move::kTake: {
      std::optional<OpenResult> opened;
      for (int look = 0; !opened && look < 100; ++look) opened = comm->AwaitOpen(ticket, 50);
      if (!opened) {
        std::printf("FAILED: the open of %s never finished\n", name.c_str());
        return false;
      }
      if (IsOpenHandle(opened->handle)) {
        ++taken;
        comm->CloseHandle(opened->handle);
      } else if (radioPort) {
        std::printf("FAILED: COM3 refused (error %lu): an earlier open kept it\n",
                    static_cast<unsigned long>(opened->error));
        return false;
      }
      return true;
    }
    case Move::kLookThenGiveUp:
      if (const std::optional<OpenResult> opened = comm->AwaitOpen(ticket, random() % 2)) {
        if (IsOpenHandle(opened->handle)) comm->CloseHandle(opened->handle);
      } else {
        comm->AbandonOpen(ticket);
      }
      return true;
    case Move::kGiveUpAtOnce: comm->AbandonOpen(ticket); return true;
    case Move::kGiveUpLate:  // most often after it finished, not taken
      Sleep(random() % 3);
      comm->AbandonOpen(ticket);
      return true;
    case Move::kEndBackend: comm = std::make_unique<Win32CommApi>(); return true;
    case Move::kMoves: break;
  }
  return true;
}

int Run(int rounds) {
  const int threadsBefore = ThreadsOfThisProcess();
  const std::uintptr_t handlesBefore = HighestOfNewHandles(kHandlesLooked);
  std::mt19937 random(20261218);
  int taken = 0;
  {
    auto comm = std::make_unique<Win32CommApi>();
    for (int round = 0; round < rounds; ++round) {
      if (!ChurnOnce(comm, random, taken)) return 1;
      if (round == rounds / 2) std::printf("threads halfway: %d\n", ThreadsOfThisProcess());
    }
  }
  std::printf("%d rounds, %d opens taken\n", rounds, taken);
  // Workers end on their own once their open returns: give them a moment.
  const bool threadsBack = WaitFor([&] { return ThreadsOfThisProcess() <= threadsBefore; }, 5000);
  const bool handlesBack = WaitFor([&] { return HighestOfNewHandles(kHandlesLooked) <= handlesBefore; }, 5000);
  std::printf("threads %d before, %d after; the highest of %d new handles %#llx before, %#llx after\n", threadsBefore,
              ThreadsOfThisProcess(), kHandlesLooked, static_cast<unsigned long long>(handlesBefore),
              static_cast<unsigned long long>(HighestOfNewHandles(kHandlesLooked)));
  if (taken == 0) std::printf("FAILED: no open was taken\n");
  if (!threadsBack) std::printf("FAILED: open workers still run\n");
  if (!handlesBack) std::printf("FAILED: handles were left open\n");
  return taken > 0 && threadsBack && handlesBack ? 0 : 1;
}

}  // namespace
}  // namespace pcat

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int status = pcat::Run(rounds);
  std::printf("%s\n", status == 0 ? "ok" : "FAILED");
  return status;
}
