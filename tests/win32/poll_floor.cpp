// poll_floor: the floor the program's timing is measured against. The same
// exchanges PCat.exe makes, on one COM port set up as the link sets up its
// ports, made with the bare Win32 calls and nothing around them: no state
// object, no window, no labels, no files.
//
//   poll_floor.exe poll COMn CYCLES ADDRESS_HEX [timer]
//       CYCLES poll cycles back to back: read frequency (03), then read
//       mode (04), each an 11-byte write and a 32-byte read. With "timer",
//       each cycle starts on a tick of a 100 ms thread timer taken from the
//       message queue, as a timer-driven program's cycles do; under Wine the
//       timer's wake-ups move the ends of the read windows.
//   poll_floor.exe probe COMn TRIES ADDRESS_HEX [LAST_ADDRESS_HEX]
//       TRIES discovery probes back to back, each a 6-byte write and a
//       32-byte read; the last one goes to LAST_ADDRESS_HEX when given.
//
// The figures come from the radio's log of the frames; the program prints
// its own count and mean exchange time beside them. Exit code 0 when every
// exchange brought back at least its echo.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ConsoleUi.h"
#include "core/CivProtocol.h"
#include "link/CivFrames.h"
#include "link/SerialLink.h"
#include "link/win32/Win32CommApi.h"

namespace {

using Clock = std::chrono::steady_clock;

// Set up by the link's own routines (queue sizes, line settings, time-outs),
// so the floor's line is the program's whatever they say; the exchanges then
// use the bare handle. The port stays open until the process ends.
HANDLE OpenLinkPort(pcat::CommApi& comm, const char* name) {
  pcat::ConsoleUi ui;
  const pcat::CommHandle port = pcat::OpenPortByName(comm, ui, name).handle;
  if (port == pcat::kNoHandle || port == pcat::kInvalidHandle) return INVALID_HANDLE_VALUE;
  pcat::CommState state;
  bool ready = comm.SetupComm(port, pcat::kQueueSize, pcat::kQueueSize) && comm.GetCommState(port, state);
  if (ready) pcat::ApplyLineSettings(state);
  ready = ready && comm.SetCommState(port, state) && comm.SetCommTimeouts(port, pcat::LinkTimeouts());
  if (!ready) {
    comm.CloseHandle(port);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(port));
}

class Exchanges {
 public:
  explicit Exchanges(HANDLE port) : port_(port) {}

  // One write of the frame and one read of up to 32 bytes; true when the
  // read brought at least the echo back.
  bool Run(const pcat::Frame& frame) {
    const DWORD size = static_cast<DWORD>(frame.size());
    const Clock::time_point start = Clock::now();
    std::uint8_t rx[pcat::civ::kReadBufferSize] = {};
    DWORD written = 0;
    DWORD read = 0;
    WriteFile(port_, frame.data(), size, &written, nullptr);
    ReadFile(port_, rx, sizeof rx, &read, nullptr);
    millis_ += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ++count_;
    return read >= size;
  }

  void Report(const char* what) const {
    std::printf("%s: %d exchanges, %.1f ms each on average\n", what, count_, count_ ? millis_ / count_ : 0.0);
  }

 private:
  HANDLE port_;
  int count_ = 0;
  double millis_ = 0;
};

// Waits for the thread timer's next tick; one that fell due meanwhile comes at once.
void AwaitTick() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_TIMER) {
  }
}

int Poll(HANDLE port, int cycles, std::uint8_t address, bool onTimer) {
  using namespace pcat::civ;
  // The poll's 11 bytes: the request and five zero fillers.
  pcat::Frame readFrequency = pcat::EncodeFrame(address, kCmdReadFrequency);
  pcat::Frame readMode = pcat::EncodeFrame(address, kCmdReadMode);
  readFrequency.resize(kRequestFrameSize);
  readMode.resize(kRequestFrameSize);
  Exchanges exchanges(port);
  bool allEchoed = true;
  if (onTimer) SetTimer(nullptr, 0, 100, nullptr);
  for (int i = 0; i < cycles; ++i) {
    if (onTimer) AwaitTick();
    allEchoed &= exchanges.Run(readFrequency);
    allEchoed &= exchanges.Run(readMode);
  }
  exchanges.Report("poll");
  return allEchoed ? 0 : 1;
}

int Probe(HANDLE port, int tries, std::uint8_t address, std::uint8_t lastAddress) {
  using namespace pcat::civ;
  Exchanges exchanges(port);
  bool allEchoed = true;
  for (int i = 0; i < tries; ++i) {
    const std::uint8_t to = i == tries - 1 ? lastAddress : address;
    allEchoed &= exchanges.Run(pcat::EncodeFrame(to, kCmdReadFrequency));
  }
  exchanges.Report("probe");
  return allEchoed ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: poll_floor.exe poll COMn CYCLES ADDRESS_HEX [timer]\n"
               "       poll_floor.exe probe COMn TRIES ADDRESS_HEX [LAST_ADDRESS_HEX]\n");
  return 2;
}

std::uint8_t Address(const char* hex) { return static_cast<std::uint8_t>(std::strtoul(hex, nullptr, 16)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  const std::string command = argv[1];
  const int count = std::atoi(argv[3]);
  if ((command != "poll" && command != "probe") || count <= 0) return Usage();
  pcat::Win32CommApi comm;
  const HANDLE port = OpenLinkPort(comm, argv[2]);
  if (port == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "poll_floor: %s does not open\n", argv[2]);
    return 1;
  }
  const std::uint8_t address = Address(argv[4]);
  const bool onTimer = argc > 5 && std::string(argv[5]) == "timer";
  const int result = command == "poll" ? Poll(port, count, address, onTimer)
                                       : Probe(port, count, address, argc > 5 ? Address(argv[5]) : address);
  std::fflush(stdout);
  return result;
}
