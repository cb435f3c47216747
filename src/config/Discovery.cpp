#include "config/Discovery.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "config/ConfigEntries.h"
#include "config/ConfigTable.h"
#include "core/Caption.h"
#include "core/KnownModels.h"
#include "link/CivFrames.h"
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

// FE FE 00 E0 19 00 FD: whatever radio hears it names its model and the
// address it answers at.
constexpr std::array<std::uint8_t, 7> kTransceiverIdRequest{
    civ::kPreamble,         civ::kPreamble,         civ::kBroadcastAddress, civ::kControllerAddress,
    civ::kCmdTransceiverId, civ::kSubTransceiverId, civ::kEndOfMessage};

// One exchange of the search on a port. False when the write failed.
bool SearchExchange(AppState& app, CommHandle handle, std::span<const std::uint8_t> frame) {
  // An exchange takes up to 140 ms; the window is drawn before each.
  app.ui.KeepDrawn();
  return WriteThenRead(app, handle, frame);
}

// The answer to the address just asked, wherever it stands in the read:
// behind the interface's echo, alone, or among the radio's broadcasts.
bool IsProbeAnswered(const AppState& app, std::uint8_t address) {
  const auto frames = SplitFrames(ReceivedBytes(app));
  return std::any_of(frames.begin(), frames.end(), [&](const CivFrame& f) { return IsAnswerFrom(f, address); });
}

struct IdAnswer {
  const KnownModel* model;
  std::uint8_t address;
};

// FE FE E0 address 19 00 ID FD: the ID is the model's factory address, the
// sender the address the radio answers at now. A model this program does not
// know gives nothing.
std::optional<IdAnswer> TransceiverIdAnswer(const AppState& app) {
  for (const CivFrame& frame : SplitFrames(ReceivedBytes(app))) {
    if (frame.to != civ::kControllerAddress || frame.command != civ::kCmdTransceiverId) continue;
    if (frame.from == civ::kBroadcastAddress || frame.data.size() != 2) continue;
    if (frame.data[0] != civ::kSubTransceiverId) continue;
    if (const KnownModel* model = ModelAtAddress(frame.data[1])) return IdAnswer{model, frame.from};
  }
  return std::nullopt;
}

void ResetLinkSelection(AppState& app) {
  app.catPortName = kNoPort;
  app.modelName = kNoModel;
  app.pttPortName = kNoPttPort;
  app.foundPorts.clear();
}

// The model answered at `address`: its factory address, or the one its
// owner gave it, which the model entry keeps as its last character so that
// the next start polls there.
void AcceptModel(AppState& app, int portNo, const KnownModel& model, std::uint8_t address) {
  app.modelName = model.name;
  app.radioAddress = address;
  Text& portEntry = app.configEntries[portNo];
  portEntry = WithRole(portEntry, PortRole::kCat);
  // A first-pass entry has its "n" turned into "y"; a second-pass entry,
  // empty until now, gets its whole text.
  app.configEntries[model.entry] = KnownModelEntry(model, true, address);
  app.catPortName = PortName(portNo);
}

// Tries the models' addresses in order on COMn until one answers, with or
// without the interface's echo. True when one did.
bool ProbeModels(AppState& app, int portNo, std::span<const KnownModel> models) {
  const CommHandle handle = app.portHandles[portNo];
  for (const KnownModel& model : models) {
    app.radioAddress = model.address;
    // A failed write ends the tries on this port.
    if (!SearchExchange(app, handle, ProbeFrame(model.address))) return false;
    if (IsProbeAnswered(app, model.address)) {
      AcceptModel(app, portNo, model, model.address);
      return true;
    }
  }
  return false;
}

// One pass of the port loop, for COMn: open it, mark it, set it up, probe it
// with the first-pass models while no model is known yet, and list it. True
// when it took the line settings: a radio may be behind it.
bool TryPort(AppState& app, int portNo) {
  const Text portName = PortName(portNo);
  // A port that cannot be opened or set up is skipped quietly; one that
  // refuses the line settings cannot carry the link and is closed and passed
  // over, keeping its mark, and the search goes on.
  const PortOpening opening = OpenPortInSlot(app, portNo, portName, PortUse::Search);
  if (opening == PortOpening::NotHeld) return false;
  app.configEntries[portNo] = MarkedAsOpened(app.configEntries[portNo]);
  if (opening == PortOpening::LineRefused) return false;
  if (app.modelName == kNoModel) ProbeModels(app, portNo, kFirstPassModels);
  app.foundPorts.push_back(portName);
  return true;
}

// One question a port finds any radio with: the transceiver ID, asked at
// the broadcast address. True when a model this program knows answered.
bool AskTransceiverId(AppState& app, int portNo) {
  if (!SearchExchange(app, app.portHandles[portNo], kTransceiverIdRequest)) return false;
  const auto answer = TransceiverIdAnswer(app);
  if (!answer) return false;
  AcceptModel(app, portNo, *answer->model, answer->address);
  return true;
}

// Only when the first pass found nothing: a radio of later years, or one
// whose owner changed its address, is behind one of the ports that took
// their settings, still open in their slots. Each is asked for the
// transceiver ID first; a radio that does not answer the broadcast (with
// Transceive switched off) answers only its own address, so then every such
// port is asked for each later model's, in port order, until one answers.
void SearchLaterModels(AppState& app, const std::vector<int>& settledPorts) {
  for (const int portNo : settledPorts) {
    if (AskTransceiverId(app, portNo)) return;
  }
  for (const int portNo : settledPorts) {
    if (app.modelName != kNoModel) return;
    ProbeModels(app, portNo, kSecondPassModels);
  }
}

// Every port but the CAT port: a keyer, a rotator or another program may
// want them for the rest of the run.
void ReleaseAllButTheCatPort(AppState& app) {
  const int catPortNo = PortNumberOf(app.catPortName);
  for (int portNo = 1; portNo <= kPortCount; ++portNo) {
    if (portNo != catPortNo && app.portHandles[portNo] != kNoHandle) ClosePort(app, portNo);
  }
}

// Everything from closing the ports to the end of both passes.
void ScanPorts(AppState& app) {
  WaitCursor wait(app.ui);
  CloseAllPorts(app);  // the CAT and PTT ports too
  LoadDefaultTable(app);
  ResetLinkSelection(app);  // radioAddress keeps its value
  std::vector<int> settledPorts;
  for (int portNo = 1; portNo <= kPortCount; ++portNo) {
    if (TryPort(app, portNo)) settledPorts.push_back(portNo);
    app.ui.KeepDrawn();  // also after a port that took time to open or refused its first write
  }
  if (app.modelName == kNoModel) SearchLaterModels(app, settledPorts);
}

}  // namespace

bool SearchForRadio(AppState& app) {
  ScanPorts(app);
  app.ui.SetCaption(MainCaption(app));
  if (app.catPortName == kNoPort) {
    FatalStop(app, kNoTransceiverMessage);
    return false;
  }
  ReleaseAllButTheCatPort(app);
  SaveConfigFile(app);
  // The CAT port is still held by the search, so OpenCatPort's own open is
  // refused and the link runs on the search's handle.
  OpenCatPort(app);
  return true;
}

}  // namespace pcat
