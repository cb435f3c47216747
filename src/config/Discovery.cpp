#include "config/Discovery.h"

#include <algorithm>
#include <array>
#include <vector>

#include "config/ConfigTable.h"
#include "core/Caption.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

const Text kNoTransceiverMessage = Cp1251FromUtf8(
    "Проверьте подключение интерфейсного блока!!!  "
    "Возможно выключен трансивер или не включен в список подключаемых!!! (TestComP)");

// The window takes no input while up to 261 probe tries run (ten on each
// port, then the later models on every port that echoed); it is only kept
// drawn between them.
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
  return {civ::kPreamble, civ::kPreamble, address, civ::kControllerAddress, civ::kCmdReadFrequency, civ::kEndOfMessage};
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
  app.CBTrans = model.name;
  Text& portEntry = app.ConfigTable[portNo];
  portEntry = LeftText(portEntry, kKeptBeforeCatRole) + Text(kCatRole);
  // A first-pass entry has its "n" turned into "y"; a second-pass entry,
  // empty until now, gets its whole text.
  app.ConfigTable[model.entry] = ModelEntry(model, kMarkYes);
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

Text PortName(int portNo) { return "COM" + std::to_string(portNo); }

// One pass of the port loop, for COMn: open it, mark it, set it up, probe it
// with the first-pass models while no model is known yet, and list it. True
// when its interface echoed one of those probes.
bool TryPort(AppState& app, int portNo) {
  CommApi& comm = app.comm;
  app.ProbePortName = PortName(portNo);
  // Opened and set up as the serial link does.
  const CommHandle handle = OpenPortByName(comm, app.ProbePortName);
  CommState state;
  const bool firstStepsOk =
      handle != kNoHandle && comm.SetupComm(handle, kQueueSize, kQueueSize) && comm.GetCommState(handle, state);
  // A port that cannot be opened or set up is skipped quietly. A handle that
  // opened is released here, since no slot will hold it.
  if (!firstStepsOk) {
    ReleaseUnstoredHandle(comm, handle);
    return false;
  }
  app.PortHandles[portNo] = handle;
  app.ConfigTable[portNo] = MarkedAsOpened(app.ConfigTable[portNo]);
  // A port that refuses the line settings cannot carry the link: it is
  // closed and passed over, keeping its mark, and the search goes on.
  if (!TakesLineSettings(comm, handle)) {
    ClosePort(app, portNo);
    return false;
  }
  comm.SetCommTimeouts(handle, LinkTimeouts());  // its result is not tested
  const bool echoed = app.CBTrans == kNoModel && ProbeTransceiver(app, kFirstPassModels);
  app.ListBoxCom.push_back(app.ProbePortName);
  return echoed;
}

// An interface that echoes is there, with a radio behind it that is off or
// at an address the first pass does not know. Only when the first pass found
// nothing, these ports, still open in their slots, are asked for the later
// models, in port order, until one answers.
void ProbeEchoingPortsForLaterModels(AppState& app, const std::vector<int>& echoingPorts) {
  for (const int portNo : echoingPorts) {
    if (app.CBTrans != kNoModel) return;
    app.ProbePortName = PortName(portNo);
    ProbeTransceiver(app, kSecondPassModels);
  }
}

// Every port but the CAT port: a keyer, a rotator or another program may
// want them for the rest of the run.
void ReleaseAllButTheCatPort(AppState& app) {
  const int catPortNo = PortNumberOf(app.CBComCAT);
  for (int portNo = 1; portNo <= kPortCount; ++portNo) {
    if (portNo != catPortNo && app.PortHandles[portNo] != kNoHandle) ClosePort(app, portNo);
  }
}

// Everything from closing the ports to the end of both passes.
void ScanPorts(AppState& app) {
  WaitCursor wait(app.ui);
  CloseAllPorts(app);  // the CAT and PTT ports too
  LoadDefaultTable(app);
  ResetLinkSelection(app);  // CivAddress keeps its value
  std::vector<int> echoingPorts;
  for (int portNo = 1; portNo <= kPortCount; ++portNo) {
    if (TryPort(app, portNo)) echoingPorts.push_back(portNo);
    app.ui.KeepDrawn();  // also after a port that took time to open or refused its first write
  }
  ProbeEchoingPortsForLaterModels(app, echoingPorts);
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

bool ProbeTransceiver(AppState& app, std::span<const KnownModel> models) {
  const int portNo = TextToInt(MidText(app.ProbePortName, 4, 1));
  const CommHandle handle = app.PortHandles[portNo];
  std::uint32_t transferred = 0;
  bool echoed = false;
  for (const KnownModel& model : models) {
    // An exchange takes up to 140 ms; the window is drawn before each.
    app.ui.KeepDrawn();
    app.RxBuffer.fill(0);
    app.CivAddress = model.address;
    // The frame is staged in bytes 0..5 and sent from there; a failed write
    // ends the tries on this port.
    const auto frame = ProbeFrame(model.address);
    std::copy(frame.begin(), frame.end(), app.RxBuffer.begin());
    if (!app.comm.WriteFile(handle, app.RxBuffer.data(), civ::kProbeFrameSize, transferred)) return echoed;
    // Read into a cleared buffer; neither the result nor the count is used.
    app.RxBuffer.fill(0);
    app.comm.ReadFile(handle, app.RxBuffer.data(), civ::kRxBufferSize, transferred);
    echoed = echoed || std::equal(frame.begin(), frame.end(), app.RxBuffer.begin());
    // Accepted on the echo followed by the answer of this address.
    if (IsProbeAnswered(app)) {
      AcceptModel(app, portNo, model);
      return echoed;
    }
  }
  return echoed;
}

}  // namespace pcat
