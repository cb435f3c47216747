#include "config/Discovery.h"

#include <algorithm>
#include <array>

#include "config/ConfigTable.h"
#include "core/Caption.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

const Text kNoTransceiverMessage = Cp1251FromUtf8(
    "Проверьте подключение интерфейсного блока!!!  "
    "Возможно выключен трансивер или не включен в список подключаемых!!! (TestComP)");

// The window does not respond while up to 90 probe tries run.
class WaitCursor {
 public:
  explicit WaitCursor(Ui& ui) : ui_(ui) { ui_.SetWaitCursor(true); }
  ~WaitCursor() { ui_.SetWaitCursor(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  Ui& ui_;
};

enum class PortOutcome { Skipped, Listed, EndDiscovery };

// FE FE address E0 03 FD: a read-frequency request without fillers.
std::array<std::uint8_t, civ::kProbeFrameSize> ProbeFrame(std::uint8_t address) {
  return {civ::kPreamble, civ::kPreamble, address,
          civ::kControllerAddress, civ::kCmdReadFrequency, civ::kEndOfMessage};
}

// Bytes 0..5 are the interface's echo; the answer starts at byte 6 and
// names its sender at byte 9, which must be the address just asked.
bool IsProbeAnswered(const AppState& app) {
  using namespace civ::probe;
  const auto& rx = app.RxBuffer;
  return rx[kEchoAddress] == rx[kAnswerSender] && rx[kEchoPreamble1] == civ::kPreamble &&
         rx[kEchoPreamble2] == civ::kPreamble && rx[kAnswerPreamble1] == civ::kPreamble &&
         rx[kAnswerPreamble2] == civ::kPreamble;
}

Text MarkedAsOpened(const Text& entry) { return Text(kMarkYes) + MidText(entry, 2, kConfigEntryMaxLength - 1); }

void ResetLinkSelection(AppState& app) {
  app.CBComCAT = kNoPort;
  app.CBTrans = kNoModel;
  app.CBComPTT = kNoPttPort;
  app.ListBoxCom.clear();
}

void AcceptModel(AppState& app, int portNo, const KnownModel& model) {
  // 1. The model text.
  app.CBTrans = model.name;
  // 2. The port gets the CAT role.
  Text& portEntry = app.ConfigTable[portNo];
  portEntry = LeftText(portEntry, kKeptBeforeCatRole) + Text(kCatRole);
  // 3. The model entry is marked.
  app.ConfigTable[model.entry] = MarkedAsOpened(app.ConfigTable[model.entry]);
  // 4. The CAT port.
  app.CBComCAT = app.ProbePortName;
}

// One pass of the port loop, for COMn.
PortOutcome TryPort(AppState& app, int portNo) {
  CommApi& comm = app.comm;
  // 1. The name.
  app.ProbePortName = "COM" + std::to_string(portNo);
  // 2. Open and start the set-up as the serial link does.
  const CommHandle handle = OpenPortByName(comm, app.ProbePortName);
  CommState state;
  const bool firstStepsOk = handle != kNoHandle && comm.SetupComm(handle, kQueueSize, kQueueSize) &&
                            comm.GetCommState(handle, state);
  // 3. Skip the port quietly. A handle that opened is released here, since
  // no slot will hold it.
  if (!firstStepsOk) {
    ReleaseUnstoredHandle(comm, handle);
    return PortOutcome::Skipped;
  }
  // 4. Store the handle.
  app.PortHandles[portNo] = handle;
  // 5. Mark the port entry as opened.
  app.ConfigTable[portNo] = MarkedAsOpened(app.ConfigTable[portNo]);
  // 6. Line settings; a port that refuses them ends the whole discovery.
  if (!comm.GetCommState(handle, state)) return PortOutcome::EndDiscovery;
  ApplyLineSettings(state);
  if (!comm.SetCommState(app.PortHandles[portNo], state)) return PortOutcome::EndDiscovery;
  // 7. Time-outs; the result is not tested.
  comm.SetCommTimeouts(app.PortHandles[portNo], LinkTimeouts());
  // 8. Probe until a model is found.
  if (app.CBTrans == kNoModel) ProbeTransceiver(app);
  // 9. List the port.
  app.ListBoxCom.push_back(app.ProbePortName);
  return PortOutcome::Listed;
}

// Steps 1 to 4 of discovery; false on the early end.
bool ScanPorts(AppState& app) {
  WaitCursor wait(app.ui);
  // 1. Close every port, the CAT and PTT ports included.
  CloseAllPorts(app);
  // 2. The default table.
  LoadDefaultTable(app);
  // 3. The link selection starts afresh; CivAddress keeps its value.
  ResetLinkSelection(app);
  // 4. COM1..COM9 in order.
  for (int portNo = 1; portNo <= kPortCount; ++portNo) {
    if (TryPort(app, portNo) == PortOutcome::EndDiscovery) return false;
  }
  return true;
}

}  // namespace

bool TestComP(AppState& app) {
  // 1.-4. Ports and probe. The early end returns at once, caption, file and
  // CAT port untouched, and the caller goes on as after success.
  if (!ScanPorts(app)) return true;
  // 5. Caption.
  app.ui.SetCaption(MainCaption(app));
  // 6. No transceiver: the program ends.
  if (app.CBComCAT == kNoPort) {
    FatalStop(app, kNoTransceiverMessage);
    return false;
  }
  // 7. Success. The CAT port is still held by discovery, so OpenCatPort's own
  // open is refused and the link runs on discovery's handle.
  WriteCatFile(app);
  OpenCatPort(app);
  return true;
}

void ProbeTransceiver(AppState& app) {
  const int portNo = TextToInt(MidText(app.ProbePortName, 4, 1));
  const CommHandle handle = app.PortHandles[portNo];
  std::uint32_t transferred = 0;
  for (const KnownModel& model : kFirstPassModels) {
    // 1. Clear the buffer.
    app.RxBuffer.fill(0);
    // 2. The address of this try.
    app.CivAddress = model.address;
    // 3. Stage the frame in bytes 0..5 and send it; a failed write ends the probe.
    const auto frame = ProbeFrame(model.address);
    std::copy(frame.begin(), frame.end(), app.RxBuffer.begin());
    if (!app.comm.WriteFile(handle, app.RxBuffer.data(), civ::kProbeFrameSize, transferred)) return;
    // 4. Clear again and read; neither the result nor the count is used.
    app.RxBuffer.fill(0);
    app.comm.ReadFile(handle, app.RxBuffer.data(), civ::kRxBufferSize, transferred);
    // 5.-6. Echo followed by the answer of this address.
    if (IsProbeAnswered(app)) {
      AcceptModel(app, portNo, model);
      return;
    }
  }
}

}  // namespace pcat
