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

// Reads the port state a second time and writes it back with the link's
// line settings; false when the port refuses either.
bool TakesLineSettings(CommApi& comm, CommHandle handle) {
  CommState state;
  if (!comm.GetCommState(handle, state)) return false;
  ApplyLineSettings(state);
  return comm.SetCommState(handle, state);
}

// One pass of the port loop, for COMn: open it, mark it, set it up, probe it
// while no model is known yet, and list it.
void TryPort(AppState& app, int portNo) {
  CommApi& comm = app.comm;
  app.ProbePortName = "COM" + std::to_string(portNo);
  // Opened and set up as the serial link does.
  const CommHandle handle = OpenPortByName(comm, app.ProbePortName);
  CommState state;
  const bool firstStepsOk = handle != kNoHandle && comm.SetupComm(handle, kQueueSize, kQueueSize) &&
                            comm.GetCommState(handle, state);
  // A port that cannot be opened or set up is skipped quietly. A handle that
  // opened is released here, since no slot will hold it.
  if (!firstStepsOk) {
    ReleaseUnstoredHandle(comm, handle);
    return;
  }
  app.PortHandles[portNo] = handle;
  app.ConfigTable[portNo] = MarkedAsOpened(app.ConfigTable[portNo]);
  // A port that refuses the line settings cannot carry the link: it is
  // closed and passed over, keeping its mark, and the search goes on.
  if (!TakesLineSettings(comm, handle)) {
    ClosePort(app, portNo);
    return;
  }
  comm.SetCommTimeouts(handle, LinkTimeouts());  // its result is not tested
  if (app.CBTrans == kNoModel) ProbeTransceiver(app);
  app.ListBoxCom.push_back(app.ProbePortName);
}

// Every port but the CAT port: a keyer, a rotator or another program may
// want them for the rest of the run.
void ReleaseAllButTheCatPort(AppState& app) {
  const int catPortNo = PortNumberOf(app.CBComCAT);
  for (int portNo = 1; portNo <= kPortCount; ++portNo) {
    if (portNo != catPortNo && app.PortHandles[portNo] != kNoHandle) ClosePort(app, portNo);
  }
}

// Everything from closing the ports to the end of the port loop.
void ScanPorts(AppState& app) {
  WaitCursor wait(app.ui);
  CloseAllPorts(app);  // the CAT and PTT ports too
  LoadDefaultTable(app);
  ResetLinkSelection(app);  // CivAddress keeps its value
  for (int portNo = 1; portNo <= kPortCount; ++portNo) TryPort(app, portNo);
}

}  // namespace

bool TestComP(AppState& app) {
  ScanPorts(app);
  app.ui.SetCaption(MainCaption(app));
  if (app.CBComCAT == kNoPort) {
    FatalStop(app, kNoTransceiverMessage);
    return false;
  }
  ReleaseAllButTheCatPort(app);
  WriteCatFile(app);
  // The CAT port is still held by the search, so OpenCatPort's own open is
  // refused and the link runs on the search's handle.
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
