#include "link/SerialLink.h"

#include <algorithm>

#include "core/ProgramFiles.h"

namespace pcat {
namespace {

constexpr std::uint32_t kBaudRate = 9600;
constexpr std::uint8_t kDataBits = 8;
constexpr std::uint8_t kNoParity = 0;
constexpr std::uint8_t kTwoStopBits = 2;
constexpr std::uint32_t kBinaryModeOnly = 1;  // fBinary; every other flag off
constexpr std::uint32_t kTimeoutMillis = 70;

const Text kNoReplyMessage = Cp1251FromUtf8(
    "Проверьте подключение интерфейсного блока!  Возможно выключен трансивер! (WriteReadCom)");

enum class OpenRole { Cat, Ptt };

// The ten steps of opening a port; the two roles differ only where the open,
// the queue sizes or the first state read fail.
void OpenLinkPort(AppState& app, const Text& portText, int& portNo, OpenRole role) {
  // 1. The port number.
  portNo = PortNumberOf(portText);
  CommApi& comm = app.comm;
  // 2. Open.
  const CommHandle handle = OpenPortByName(comm, portText);
  CommState state;
  // 3.-5. Handle test, queue sizes, first state read.
  const bool firstStepsOk = handle != kNoHandle && comm.SetupComm(handle, kQueueSize, kQueueSize) &&
                            comm.GetCommState(handle, state);
  if (!firstStepsOk) {
    if (role == OpenRole::Cat) {
      // Failure exit: the slot keeps what it held. A handle that opened is
      // released, or the port would stay held with no slot to close it.
      ReleaseUnstoredHandle(comm, handle);
      return;
    }
    app.PortHandles[portNo] = handle;   // the PTT open stores what it got and carries on
    if (handle == kInvalidHandle) {
      comm.SetCommTimeouts(app.PortHandles[portNo], LinkTimeouts());
      return;
    }
  } else {
    // 6. Store the handle.
    app.PortHandles[portNo] = handle;
  }
  // 7. Second state read.
  if (!comm.GetCommState(handle, state)) return;
  // 8.-9. Line settings.
  ApplyLineSettings(state);
  if (!comm.SetCommState(app.PortHandles[portNo], state)) return;
  // 10. Time-outs; the result is ignored.
  comm.SetCommTimeouts(app.PortHandles[portNo], LinkTimeouts());
}

}  // namespace

int PortNumberOf(const Text& portText) { return TextToInt(RightText(portText, 1)); }

void ApplyLineSettings(CommState& state) {
  state.baudRate = kBaudRate;
  state.byteSize = kDataBits;
  state.parity = kNoParity;
  state.stopBits = kTwoStopBits;
  state.flags = kBinaryModeOnly;
}

CommTimeouts LinkTimeouts() {
  return CommTimeouts{0xFFFFFFFFu, 0, kTimeoutMillis, 0, kTimeoutMillis};
}

void ReleaseUnstoredHandle(CommApi& comm, CommHandle handle) {
  if (handle != kNoHandle && handle != kInvalidHandle) comm.CloseHandle(handle);
}

CommHandle OpenPortByName(CommApi& comm, const Text& name) {
  return comm.CreateFileA(name, kGenericRead | kGenericWrite, kShareReadWrite, kOpenExisting,
                          kFileAttributeNormal);
}

Text RequestFrame(std::uint8_t address, std::uint8_t command) {
  Text frame{static_cast<char>(civ::kPreamble), static_cast<char>(civ::kPreamble), static_cast<char>(address),
             static_cast<char>(civ::kControllerAddress), static_cast<char>(command),
             static_cast<char>(civ::kEndOfMessage)};
  frame.resize(civ::kRequestFrameSize, '\0');
  return frame;
}

void OpenCatPort(AppState& app) { OpenLinkPort(app, app.CBComCAT, app.CatPortNo, OpenRole::Cat); }

void OpenPttPort(AppState& app) { OpenLinkPort(app, app.CBComPTT, app.PttPortNo, OpenRole::Ptt); }

void ClosePort(AppState& app, int portNo) {
  app.comm.PurgeComm(app.PortHandles[portNo], kPurgeAll);
  app.comm.CloseHandle(app.PortHandles[portNo]);
  app.PortHandles[portNo] = kNoHandle;
}

// Empty slots and ones holding the invalid-handle value go through the same
// calls, which then fail quietly.
void CloseAllPorts(AppState& app) {
  for (int portNo = 1; portNo <= kPortCount; ++portNo) ClosePort(app, portNo);
}

bool IsUnansweredFrequencyExchange(const AppState& app) {
  using namespace civ::rx;
  const auto& rx = app.RxBuffer;
  return rx[kEchoPreamble1] == civ::kPreamble && rx[kEchoPreamble2] == civ::kPreamble &&
         rx[kEchoCommand] == civ::kCmdReadFrequency && rx[kEchoEnd] == civ::kEndOfMessage &&
         rx[kReplyPreamble1] == 0 && rx[kReplyPreamble2] == 0 && rx[kReplyCommand] == 0 &&
         rx[kFrequencyReplyEnd] == 0;
}

void WriteReadCom(AppState& app) {
  // 1. Only while the CAT link is active.
  if (app.CatActive != 1) return;
  // 2. Clear the buffer.
  app.RxBuffer.fill(0);
  // 3. Stage the frame; missing characters are sent as 00.
  const std::size_t staged = std::min<std::size_t>(app.TxFrame.size(), civ::kRequestFrameSize);
  for (std::size_t i = 0; i < staged; ++i) app.RxBuffer[i] = static_cast<std::uint8_t>(app.TxFrame[i]);
  const bool asksFrequency = app.RxBuffer[civ::rx::kEchoCommand] == civ::kCmdReadFrequency;
  // 4. Write the 11 bytes; 5. read up to 32 over them. Results are not used.
  const CommHandle handle = app.PortHandles[app.CatPortNo];
  std::uint32_t transferred = 0;
  app.comm.WriteFile(handle, app.RxBuffer.data(), civ::kRequestFrameSize, transferred);
  app.comm.ReadFile(handle, app.RxBuffer.data(), civ::kRxBufferSize, transferred);
  // 6. Count an unanswered read-frequency exchange; an answered one ends the
  // run of misses, so only a link silent for 22 reads in a row stops the
  // program, not misses scattered over a long run. Mode reads do neither.
  if (IsUnansweredFrequencyExchange(app)) {
    ++app.NoReplyCount;
  } else if (asksFrequency) {
    app.NoReplyCount = 0;
  }
  // 7. Stop at the limit.
  if (app.NoReplyCount > kNoReplyLimit) {
    FatalStop(app, kNoReplyMessage);
    app.NoReplyCount = 0;
  }
}

void FatalStop(AppState& app, const Text& message) {
  app.CatActive = 0;
  app.PollEnabled = 0;
  app.ui.ShowErrorBox(message);
  DeleteFileIfExists(ConfigFilePath(app.programDir));
  DeleteFileIfExists(ExportFilePath(app.programDir));
  app.ui.RequestQuit();
}

}  // namespace pcat
