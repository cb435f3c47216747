#include "link/SerialLink.h"

#include <algorithm>

#include "core/ProgramFiles.h"
#include "link/CivFrames.h"

namespace pcat {
namespace {

constexpr std::uint8_t kDataBits = 8;
constexpr std::uint8_t kNoParity = 0;
constexpr std::uint8_t kTwoStopBits = 2;
constexpr std::uint32_t kBinaryModeOnly = 1;  // fBinary; every other flag off
constexpr std::uint32_t kTimeoutMillis = 70;

const Text kNoReplyMessage =
    Cp1251FromUtf8("Проверьте подключение интерфейсного блока!  Возможно выключен трансивер! (WriteReadCom)");

// Reads the port state a second time and writes it back with the link's
// line settings; false when the port refuses either.
bool TakesLineSettings(CommApi& comm, CommHandle handle, std::uint32_t speed) {
  CommState state;
  if (!comm.GetCommState(handle, state)) return false;
  ApplyLineSettings(state, speed);
  return comm.SetCommState(handle, state);
}

// A slot lets go of the handle it held before it takes another: a PTT open
// refused on a port the slot already holds would otherwise leave that
// handle open with no slot to close it, and the port held to the end of the
// run.
void StoreInSlot(AppState& app, int portNo, CommHandle handle) {
  CommHandle& slot = app.portHandles[portNo];
  if (slot != handle) ReleaseUnstoredHandle(app.comm, slot);
  slot = handle;
}

}  // namespace

void ApplyLineSettings(CommState& state, std::uint32_t speed) {
  state.baudRate = speed;
  state.byteSize = kDataBits;
  state.parity = kNoParity;
  state.stopBits = kTwoStopBits;
  state.flags = kBinaryModeOnly;
}

CommTimeouts LinkTimeouts() { return CommTimeouts{0xFFFFFFFFu, 0, kTimeoutMillis, 0, kTimeoutMillis}; }

void ReleaseUnstoredHandle(CommApi& comm, CommHandle handle) {
  if (handle != kNoHandle && handle != kInvalidHandle) comm.CloseHandle(handle);
}

CommHandle OpenPortByName(CommApi& comm, const Text& name) {
  return comm.CreateFileA(DevicePath(name), kGenericRead | kGenericWrite, kShareReadWrite, kOpenExisting,
                          kFileAttributeNormal);
}

PortOpening OpenPortInSlot(AppState& app, int portNo, const Text& name, PortUse use) {
  CommApi& comm = app.comm;
  const CommHandle handle = OpenPortByName(comm, name);
  CommState state;
  // A handle of 0 fails here; the invalid-handle value fails at the queue sizes.
  const bool firstStepsOk =
      handle != kNoHandle && comm.SetupComm(handle, kQueueSize, kQueueSize) && comm.GetCommState(handle, state);
  if (!firstStepsOk) {
    const bool opened = handle != kNoHandle && handle != kInvalidHandle;
    if (use != PortUse::Ptt) {
      // The slot keeps what it held. A handle that opened is released, or
      // the port would stay held with no slot to close it.
      ReleaseUnstoredHandle(comm, handle);
      return opened ? PortOpening::SetUpRefused : PortOpening::NotOpened;
    }
    StoreInSlot(app, portNo, handle);  // the PTT open stores what it got and carries on
    if (handle == kInvalidHandle) {
      comm.SetCommTimeouts(handle, LinkTimeouts());  // fails quietly
      return PortOpening::NotOpened;
    }
  } else {
    StoreInSlot(app, portNo, handle);
  }
  if (!TakesLineSettings(comm, handle, app.lineSpeed)) {
    // The link keeps such a port in its slot, without settings or time-outs;
    // the search cannot run a radio on it and lets it go.
    if (use == PortUse::Search) ClosePort(app, portNo);
    return PortOpening::LineRefused;
  }
  comm.SetCommTimeouts(handle, LinkTimeouts());  // its result is ignored
  return PortOpening::Ready;
}

PortOpening OpenCatPort(AppState& app) {
  // Before any port is touched: a text without a final digit raises here.
  app.catPortNumber = PortNumberOf(app.catPortName);
  return OpenPortInSlot(app, app.catPortNumber, app.catPortName, PortUse::Cat);
}

void OpenPttPort(AppState& app) {
  app.pttPortNumber = PortNumberOf(app.pttPortName);
  OpenPortInSlot(app, app.pttPortNumber, app.pttPortName, PortUse::Ptt);
}

void ClosePort(AppState& app, int portNo) {
  app.comm.PurgeComm(app.portHandles[portNo], kPurgeAll);
  app.comm.CloseHandle(app.portHandles[portNo]);
  app.portHandles[portNo] = kNoHandle;
}

// Empty slots and ones holding the invalid-handle value go through the same
// calls, which then fail quietly.
void CloseAllPorts(AppState& app) {
  for (int portNo = 1; portNo <= kPortCount; ++portNo) ClosePort(app, portNo);
  // Above COM9 only the ports the program holds: 246 empty slots would
  // cost two failing system calls each.
  for (int portNo = kPortCount + 1; portNo <= kHighestPortNumber; ++portNo) {
    if (app.portHandles[portNo] != kNoHandle) ClosePort(app, portNo);
  }
}

bool ChangeLineSpeed(AppState& app, int portNo, std::uint32_t speed) {
  const CommHandle handle = app.portHandles[portNo];
  if (!TakesLineSettings(app.comm, handle, speed)) return false;
  app.comm.PurgeComm(handle, kPurgeAll);
  return true;
}

bool IsAnsweredByRadio(const AppState& app, std::uint8_t address) {
  const auto received = ReceivedBytes(app);
  const auto frames = SplitFrames(received);
  return std::any_of(frames.begin(), frames.end(), [&](const CivFrame& f) { return IsFromRadio(f, address); }) ||
         EndsInFrameFrom(received, address);
}

void PollExchange(AppState& app, std::span<const std::uint8_t> frame) {
  // CAT OFF, or after the fatal stop: nothing is sent and the buffer keeps
  // the last exchange.
  if (!app.catOn) return;
  std::array<std::uint8_t, civ::kRequestFrameSize> request{};
  std::copy_n(frame.begin(), std::min(frame.size(), request.size()), request.begin());
  const std::uint8_t radioAddress = request[civ::kFrameDestination];
  const bool asksFrequency = request[civ::kFrameCommand] == civ::kCmdReadFrequency;
  // Failures of the write and the read show only as a missing reply.
  const CommHandle handle = app.portHandles[app.catPortNumber];
  std::uint32_t written = 0;
  app.comm.WriteFile(handle, request.data(), civ::kRequestFrameSize, written);
  app.received.fill(0);
  ReadReply(app, handle);
  // Any frame the radio sent, a refusal or a broadcast too, or a reply of
  // its that the window cut off, shows the link alive; the echo alone or
  // noise does not. An answered frequency read
  // ends the run of misses, so only a link silent for 22 reads in a row
  // stops the program. Mode reads neither count nor reset.
  if (asksFrequency) {
    if (IsAnsweredByRadio(app, radioAddress)) {
      app.unansweredReads = 0;
    } else {
      ++app.unansweredReads;
    }
  }
  if (app.unansweredReads >= kUnansweredReadsToStop) {
    FatalStop(app, kNoReplyMessage);
    app.unansweredReads = 0;
  }
}

void ReadReply(AppState& app, CommHandle handle) {
  std::uint32_t transferred = 0;
  app.comm.ReadFile(handle, app.received.data(), civ::kReadBufferSize, transferred);
  app.receivedCount = static_cast<int>(std::min<std::uint32_t>(transferred, civ::kReadBufferSize));
}

bool WriteThenRead(AppState& app, CommHandle handle, std::span<const std::uint8_t> frame) {
  app.receivedCount = 0;
  std::uint32_t written = 0;
  if (!app.comm.WriteFile(handle, frame.data(), static_cast<std::uint32_t>(frame.size()), written)) return false;
  app.received.fill(0);
  ReadReply(app, handle);
  return true;
}

// The box comes before the deletions and the end request: a quit request
// already waiting would close a Win32 message box at once.
void FatalStop(AppState& app, const Text& message) {
  app.catOn = false;
  app.pollingOn = false;
  app.ui.ShowErrorBox(message);
  DeleteFileIfExists(ConfigFilePath(app.programDir));
  DeleteFileIfExists(ExportFilePath(app.programDir));
  app.ui.RequestQuit();
}

}  // namespace pcat
