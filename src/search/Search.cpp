#include "search/Search.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "config/ConfigEntries.h"
#include "config/ConfigTable.h"
#include "core/KnownModels.h"
#include "core/LineSpeeds.h"
#include "link/CivFrames.h"
#include "link/SerialLink.h"
#include "search/SearchReport.h"

namespace pcat {
namespace {

// The window takes no input while the search runs (ten tries on each port,
// the transceiver ID at every speed, then the later models' addresses); it
// is only kept drawn between the tries.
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
Frame ProbeFrame(std::uint8_t address) { return EncodeFrame(address, civ::kCmdReadFrequency); }

// FE FE 00 E0 19 00 FD: whatever radio hears it names its model and the
// address it answers at.
Frame TransceiverIdRequest() {
  constexpr std::uint8_t kSub[] = {civ::kSubTransceiverId};
  return EncodeFrame(civ::kBroadcastAddress, civ::kCmdTransceiverId, kSub);
}

// One exchange of the search on a port: what came back; nothing when the
// write failed.
std::optional<ReadBytes> SearchExchange(SerialLink& link, Ui& ui, CommHandle handle,
                                        std::span<const std::uint8_t> frame) {
  // An exchange takes up to 140 ms; the window is drawn before each.
  ui.KeepDrawn();
  return WriteThenRead(link, handle, frame);
}

// The answer to the address just asked, wherever it stands in the read:
// behind the interface's echo, alone, or among the radio's broadcasts.
bool IsProbeAnswered(std::span<const std::uint8_t> received, std::uint8_t address) {
  const auto frames = SplitFrames(received);
  return std::any_of(frames.begin(), frames.end(), [&](const CivFrame& f) { return IsAnswerFrom(f, address); });
}

struct IdAnswer {
  const KnownModel* model;
  std::uint8_t address;
};

// FE FE E0 address 19 00 ID FD: the ID is the model's factory address, the
// sender the address the radio answers at now. A model this program does not
// know gives nothing.
std::optional<IdAnswer> TransceiverIdAnswer(std::span<const std::uint8_t> received) {
  for (const CivFrame& frame : SplitFrames(received)) {
    if (frame.to != civ::kControllerAddress || frame.command != civ::kCmdTransceiverId) continue;
    if (frame.from == civ::kBroadcastAddress || frame.data.size() != 2) continue;
    if (frame.data[0] != civ::kSubTransceiverId) continue;
    if (const KnownModel* model = ModelAtAddress(frame.data[1])) return IdAnswer{model, frame.from};
  }
  return std::nullopt;
}

// A reply to a round's try: the model that answered `probed`'s address, or
// the transceiver ID when that is null, and the address it answered at.
std::optional<IdAnswer> AnswerTo(const KnownModel* probed, std::span<const std::uint8_t> received) {
  if (!probed) return TransceiverIdAnswer(received);
  if (IsProbeAnswered(received, probed->address)) return IdAnswer{probed, probed->address};
  return std::nullopt;
}

void ResetLinkSelection(LinkSelection& selection) {
  selection.catPortName = kNoPort;
  selection.modelName = kNoModel;
  selection.pttPortName = kNoPttPort;
  selection.foundPorts.clear();
}

// True when the read holds the frame just sent, as the interface unit
// returns every byte on the line.
bool EchoedBack(std::span<const std::uint8_t> received, std::span<const std::uint8_t> frame) {
  return std::search(received.begin(), received.end(), frame.begin(), frame.end()) != received.end();
}

// The radios without the ID command as models, in the order they are asked
// (KnownModels.h checks that each address names one).
std::vector<std::reference_wrapper<const KnownModel>> ModelsWithoutIdCommand() {
  std::vector<std::reference_wrapper<const KnownModel>> models;
  for (const std::uint8_t address : kModelsWithoutIdCommand) models.emplace_back(*ModelAtAddress(address));
  return models;
}

// The ports whose turns the system's list moves, in number order, and what
// it says of every port it names.
struct PortTurns {
  std::vector<std::pair<int, const KnownModel*>> radioPorts;  // asked first
  std::vector<int> bluetoothPorts;                            // asked last
  std::vector<std::pair<int, PortDescription>> listed;        // in number order

  explicit PortTurns(PortLister* lister) {
    const auto ports = lister ? lister->ListPorts() : std::nullopt;
    for (int portNo = 1; ports && portNo <= kHighestPortNumber; ++portNo) {
      PortDescription description = DescribePortNo(ports, portNo);
      if (description.kind == PortKind::kUnknown) continue;
      if (description.kind == PortKind::kIcomRadio) radioPorts.emplace_back(portNo, description.model);
      if (description.kind == PortKind::kBluetooth) bluetoothPorts.push_back(portNo);
      listed.emplace_back(portNo, std::move(description));
    }
  }

  bool IsBluetooth(int portNo) const {
    return std::find(bluetoothPorts.begin(), bluetoothPorts.end(), portNo) != bluetoothPorts.end();
  }
  // Only a list that moves a turn changes the report: a search in number
  // order writes the lines it always wrote.
  bool MovesTurns() const { return !radioPorts.empty() || !bluetoothPorts.empty(); }
};

// A run of ports that each fail at once is drawn at least this often: well
// within what a user sees as a smooth window.
constexpr std::int64_t kQuickPortsDrawnEveryMs = 50;

// The steps of the search, as its progress text counts them.
enum class SearchStep { kFirstPass = 1, kTransceiverId, kLaterModels, kModelsWithoutId };

// One search: the ports' tries in order, and what the report says of each.
class PortSearch {
 public:
  PortSearch(SerialLink& link, ConfigEntries& entries, LinkSelection& selection, Ui& ui, PortLister* lister)
      : link_(link),
        entries_(entries),
        selection_(selection),
        ui_(ui),
        startMillis_(ui.MillisecondsNow()),
        turns_(lister) {}

  // Everything from closing the ports to the end of the later passes.
  void ScanPorts() {
    WaitCursor wait(ui_);
    CloseAllPorts(link_);  // the CAT and PTT ports too
    LoadDefaultTable(entries_);
    ResetLinkSelection(selection_);  // radioAddress keeps its value
    link_.lineSpeed = kFirstLineSpeed;
    const int foundFirst = AskRadioPortsFirst();
    std::int64_t drawnAtMillis = ui_.MillisecondsNow();
    for (int portNo = 1; portNo <= kHighestPortNumber; ++portNo) {
      if (portNo == foundFirst || turns_.IsBluetooth(portNo)) continue;
      if (TryPort(portNo)) settledPorts_.push_back(portNo);
      // After each of COM1..COM9 and each port that took its line settings;
      // a run of ports that fail at once (absent numbers, refused set-ups)
      // only now and then: a draw costs about as much as such a port, and a
      // machine may have a device that opens on every number up to COM255.
      const std::int64_t nowMillis = ui_.MillisecondsNow();
      if (portNo <= kPortsWithEntries || link_.portHandles[portNo] != kNoHandle ||
          nowMillis - drawnAtMillis >= kQuickPortsDrawnEveryMs) {
        ui_.KeepDrawn();
        drawnAtMillis = nowMillis;
      }
    }
    if (selection_.modelName == kNoModel) SearchLaterModels();
    AskBluetoothPortsLast();
    // The dialog lists the ports in number order whichever was asked first.
    for (int portNo = 1; portNo <= kHighestPortNumber; ++portNo) {
      if (found_[portNo]) selection_.foundPorts.push_back(PortName(portNo));
    }
  }

  // Written before the stop's box or after the file: the user may read it
  // while the box is up, and it tells whether the file was written.
  void WriteReport(const NativePath& programDir, SearchSaved saved) {
    report_.millis = ui_.MillisecondsNow() - startMillis_;
    report_.saved = saved;
    if (turns_.MovesTurns()) {
      for (PortReport& port : report_.ports) {
        const auto listed = std::find_if(turns_.listed.begin(), turns_.listed.end(),
                                         [&](const auto& entry) { return entry.first == port.portNo; });
        if (listed != turns_.listed.end()) port.device = listed->second.device;
      }
    }
    WriteSearchReport(programDir, report_);
  }

 private:
  void ShowProgress(int portNo, SearchStep step) {
    ui_.ShowSearchProgress(SearchProgressText(portNo, link_.lineSpeed, static_cast<int>(step)));
  }

  // The model answered at `address`: its factory address, or the one its
  // owner gave it, which the model entry keeps as its last character so that
  // the next start polls there. The speed it answered at stays the link's.
  void AcceptModel(int portNo, const KnownModel& model, std::uint8_t address, FoundBy foundBy) {
    selection_.modelName = model.name;
    selection_.radioAddress = address;
    // COM10 and up have no port entry: the link entry names them.
    if (portNo <= kPortsWithEntries) {
      Text& portEntry = entries_[portNo];
      portEntry = WithRole(portEntry, PortRole::kCat);
    }
    // A first-pass entry has its "n" turned into "y"; a second-pass entry,
    // empty until now, gets its whole text.
    entries_[model.entry] = KnownModelEntry(model, true, address);
    selection_.catPortName = PortName(portNo);
    PortReport& port = report_.Port(portNo);
    port.outcome = PortOutcome::kFound;
    port.model = Text(model.name);
    port.address = address;
    port.speed = link_.lineSpeed;
    port.foundBy = foundBy;
  }

  // One exchange on COMn, noted in the report, echo included: a port whose
  // interface returns what is sent may have a radio without a USB port
  // behind it. Gives what came back; nothing when the write failed.
  std::optional<ReadBytes> Exchange(int portNo, std::span<const std::uint8_t> frame) {
    report_.NoteSpeedAsked(portNo, link_.lineSpeed);
    const auto received = SearchExchange(link_, ui_, link_.portHandles[portNo], frame);
    if (received && EchoedBack(*received, frame)) report_.Port(portNo).echoes = true;
    return received;
  }

  // What asking one address brought.
  enum class Probe { kWriteFailed, kNoAnswer, kAnswered };

  // Asks COMn for `model` at its address.
  Probe ProbeModel(int portNo, const KnownModel& model, FoundBy foundBy) {
    selection_.radioAddress = model.address;
    const auto received = Exchange(portNo, ProbeFrame(model.address));
    if (!received) return Probe::kWriteFailed;
    if (!IsProbeAnswered(*received, model.address)) return Probe::kNoAnswer;
    AcceptModel(portNo, model, model.address, foundBy);
    return Probe::kAnswered;
  }

  // Tries the models' addresses in order on COMn until one answers, with or
  // without the interface's echo; a failed write ends the tries on this
  // port. True when one answered.
  bool ProbeModels(int portNo, const auto& models, FoundBy foundBy) {
    for (const KnownModel& model : models) {
      const Probe probe = ProbeModel(portNo, model, foundBy);
      if (probe != Probe::kNoAnswer) return probe == Probe::kAnswered;
    }
    return false;
  }

  // Why a port gave no handle. One that does not exist is left out of the
  // report; one another program holds is named as such.
  void NoteRefusedOpen(int portNo, PortOpened opened) {
    if (opened.opening == PortOpening::SetUpRefused) {
      report_.Port(portNo).outcome = PortOutcome::kSetUpRefused;
      return;
    }
    if (const auto refused = RefusedOpenReport(portNo, opened.openError)) {
      PortReport& port = report_.Port(portNo);
      const PortTurn turn = port.turn;
      port = *refused;
      port.turn = turn;
    }
  }

  // Opens COMn into its slot for the search. A port that takes time to open
  // (a Bluetooth port reaching its device) says so in the title meanwhile.
  PortOpened OpenPort(int portNo) {
    return OpenPortInSlot(link_, ui_, portNo, PortName(portNo), PortUse::Search,
                          [&] { ui_.ShowSearchProgress(OpeningProgressText(portNo)); });
  }

  // One pass of the port loop, for COMn: open it, mark it, set it up, probe it
  // with the first-pass models while no model is known yet, and list it. True
  // when it took the line settings: a radio may be behind it.
  bool TryPort(int portNo) {
    // A port that cannot be opened or set up is skipped quietly; one that
    // refuses the line settings cannot carry the link and is closed and passed
    // over, keeping its mark, and the search goes on.
    const PortOpened opened = OpenPort(portNo);
    const PortOpening opening = opened.opening;
    if (opening == PortOpening::NotOpened || opening == PortOpening::SetUpRefused) {
      NoteRefusedOpen(portNo, opened);
      return false;
    }
    if (portNo <= kPortsWithEntries) entries_[portNo] = MarkedAsOpened(entries_[portNo]);
    if (opening == PortOpening::LineRefused) {
      report_.Port(portNo).outcome = PortOutcome::kLineRefused;
      return false;
    }
    if (selection_.modelName == kNoModel) {
      ShowProgress(portNo, SearchStep::kFirstPass);
      report_.Port(portNo).outcome = PortOutcome::kNoAnswer;
      ProbeModels(portNo, kFirstPassModels, FoundBy::kFactoryAddress);
    } else {
      report_.Port(portNo).outcome = PortOutcome::kNotAsked;
    }
    found_[portNo] = true;
    return true;
  }

  // One try on every port of `ports` at once, for `probed`'s address or, when
  // that is null, the transceiver ID: the frame is written to each in port
  // order, then each is read in that order, all within one shared read
  // window, until a reply answers it. Each port gets the try it would get
  // asked alone, and a port before another wins as when they were asked one
  // after the other. The ports after the one that answered got the try too,
  // but are not read: the report says of them what it said before the round.
  // A port whose write failed is dropped from `ports`, as asked alone it
  // would have ended its tries there. With `step`, the progress names each
  // port as its try goes. True when a reply was accepted.
  bool AskAtOnce(std::vector<int>& ports, const KnownModel* probed, std::optional<SearchStep> step, FoundBy foundBy) {
    const Frame frame = probed ? ProbeFrame(probed->address) : TransceiverIdRequest();
    std::vector<bool> written;
    for (const int portNo : ports) {
      if (step) ShowProgress(portNo, *step);
      ui_.KeepDrawn();
      written.push_back(WriteFrame(link_, link_.portHandles[portNo], frame));
    }
    bool windowOver = false;
    for (std::size_t k = 0; k < ports.size(); ++k) {
      const int portNo = ports[k];
      report_.NoteSpeedAsked(portNo, link_.lineSpeed);
      if (!written[k]) continue;
      const RoundRead read = ReadInRound(link_, link_.portHandles[portNo], windowOver);
      windowOver = read.windowOver;
      if (EchoedBack(read.received, frame)) report_.Port(portNo).echoes = true;
      if (const auto answer = AnswerTo(probed, read.received)) {
        AcceptModel(portNo, *answer->model, answer->address, foundBy);
        return true;
      }
    }
    std::vector<int> stillAsked;
    for (std::size_t k = 0; k < ports.size(); ++k) {
      if (written[k]) stillAsked.push_back(ports[k]);
    }
    ports = std::move(stillAsked);
    return false;
  }

  // The transceiver ID, asked at the broadcast address: a question every
  // port finds any radio with. True when a model this program knows answered.
  bool AskTransceiverIdAtOnce(std::vector<int> ports) {
    return AskAtOnce(ports, nullptr, SearchStep::kTransceiverId, FoundBy::kTransceiverId);
  }

  // The models' addresses in order, each asked of every port at once; a port
  // whose write fails is asked no more of them. True when one answered.
  bool ProbeModelsAtOnce(std::vector<int> ports, const auto& models, SearchStep step, FoundBy foundBy) {
    bool firstTry = true;
    for (const KnownModel& model : models) {
      if (ports.empty()) break;
      selection_.radioAddress = model.address;
      if (AskAtOnce(ports, &model, firstTry ? std::optional(step) : std::nullopt, foundBy)) return true;
      firstTry = false;
    }
    return false;
  }

  // Every settled port moves to `baud`; the link opens at it from now on. A
  // port that refuses the speed is left out at that speed.
  std::vector<int> PortsAtSpeed(std::uint32_t baud) {
    std::vector<int> moved;
    for (const int portNo : settledPorts_) {
      if (link_.lineSpeed == baud || ChangeLineSpeed(link_, portNo, baud)) moved.push_back(portNo);
    }
    link_.lineSpeed = baud;
    return moved;
  }

  // Only when the first pass found nothing. A radio that answers the
  // broadcast (Transceive on) names itself to the transceiver-ID request at
  // its own speed, so every port is asked that at each speed first. A later
  // radio with Transceive off answers only its own address: every port is
  // asked for each later model's at 9600. Last, the radios without the ID
  // command are asked by address at 19200 on the ports that echo.
  void SearchLaterModels() {
    for (const SearchSpeed& speed : kSearchSpeeds) {
      if (AskTransceiverIdAtOnce(PortsAtSpeed(speed.baud))) return;
    }
    if (ProbeModelsAtOnce(PortsAtSpeed(kFirstLineSpeed), kSecondPassModels, SearchStep::kLaterModels,
                          FoundBy::kLaterModelAddress)) {
      return;
    }
    for (const SearchSpeed& speed : kSearchSpeeds) {
      if (!speed.asksModelsWithoutId) continue;
      std::vector<int> echoing = PortsAtSpeed(speed.baud);
      std::erase_if(echoing, [this](int portNo) { return !report_.Port(portNo).echoes; });
      if (ProbeModelsAtOnce(echoing, ModelsWithoutIdCommand(), SearchStep::kModelsWithoutId,
                            FoundBy::kAddressWithoutId)) {
        return;
      }
    }
  }

  // A port whose USB identity names a model is asked for it before any byte
  // goes to another port: at the model's factory address (Transceive on or
  // off) and by the transceiver ID (any address, Transceive on), at each
  // speed, as a USB port runs at whatever speed its owner set. Both ports
  // of a two-port radio are asked, in number order. The port the radio
  // answered on, or 0 when none did: each is then closed and takes its turn
  // again in number order.
  int AskRadioPortsFirst() {
    for (const auto& [portNo, model] : turns_.radioPorts) {
      if (AskRadioPort(portNo, *model)) return portNo;
    }
    link_.lineSpeed = kFirstLineSpeed;
    return 0;
  }

  bool AskRadioPort(int portNo, const KnownModel& model) {
    link_.lineSpeed = kFirstLineSpeed;
    // A port that does not open or take its settings is released, and its
    // turn in number order says why; one the list names but that is gone
    // has no line, as any absent port.
    if (OpenPort(portNo).opening != PortOpening::Ready) return false;
    if (portNo <= kPortsWithEntries) entries_[portNo] = MarkedAsOpened(entries_[portNo]);
    PortReport& port = report_.Port(portNo);
    port.turn = PortTurn::kFirst;
    port.outcome = PortOutcome::kNoAnswer;
    for (const SearchSpeed& speed : kSearchSpeeds) {
      if (speed.baud != link_.lineSpeed && !ChangeLineSpeed(link_, portNo, speed.baud)) continue;
      link_.lineSpeed = speed.baud;
      ShowProgress(portNo, SearchStep::kFirstPass);
      const Probe probe = ProbeModel(portNo, model, FoundBy::kFactoryAddress);
      if (probe == Probe::kWriteFailed) break;
      if (probe == Probe::kAnswered || AskTransceiverIdAtOnce({portNo})) {
        found_[portNo] = true;
        return true;
      }
    }
    ClosePort(link_, portNo);
    return false;
  }

  // Opening a Bluetooth link makes the system reach its device, which takes
  // seconds a port: such a port is opened only when every other port's
  // passes found nothing, and then has the whole search to itself.
  void AskBluetoothPortsLast() {
    if (turns_.bluetoothPorts.empty()) return;
    settledPorts_.clear();
    link_.lineSpeed = kFirstLineSpeed;
    for (const int portNo : turns_.bluetoothPorts) {
      PortReport& port = report_.Port(portNo);
      port.turn = PortTurn::kLast;
      if (selection_.modelName != kNoModel) {
        port.outcome = PortOutcome::kPassedOver;
        port.radioFoundOn = PortNumberOf(selection_.catPortName);
        continue;
      }
      if (TryPort(portNo)) settledPorts_.push_back(portNo);
      ui_.KeepDrawn();
    }
    if (selection_.modelName == kNoModel) SearchLaterModels();
  }

  SerialLink& link_;
  ConfigEntries& entries_;
  LinkSelection& selection_;
  Ui& ui_;
  const std::int64_t startMillis_;
  std::vector<int> settledPorts_;                     // took their line settings: a radio may be behind them
  std::array<bool, kHighestPortNumber + 1> found_{};  // took their settings: the dialog lists them
  SearchReport report_;
  const PortTurns turns_;
};

// Every port but the CAT port: a keyer, a rotator or another program may
// want them for the rest of the run.
void ReleaseAllButTheCatPort(SerialLink& link, const Text& catPortName) {
  const int catPortNo = PortNumberOf(catPortName);
  for (int portNo = 1; portNo <= kHighestPortNumber; ++portNo) {
    if (portNo != catPortNo && link.portHandles[portNo] != kNoHandle) ClosePort(link, portNo);
  }
}

}  // namespace

bool SearchForRadio(SerialLink& link, ConfigEntries& entries, LinkSelection& selection, Ui& ui,
                    const NativePath& programDir, PortLister* ports) {
  PortSearch search(link, entries, selection, ui, ports);
  search.ScanPorts();
  ui.SetCaption(MainCaption(selection));
  if (selection.catPortName == kNoPort) {
    search.WriteReport(programDir, SearchSaved::kNothingFound);
    return false;
  }
  ReleaseAllButTheCatPort(link, selection.catPortName);
  NoteLinkEntry(entries, selection.catPortName, link.lineSpeed);
  const bool saved = SaveConfigFile(entries, ui, programDir);
  search.WriteReport(programDir, saved ? SearchSaved::kSaved : SearchSaved::kNotWritten);
  // The CAT port is still held by the search, so OpenCatPort's own open is
  // refused and the link runs on the search's handle.
  OpenCatPort(link, ui, selection.catPortName);
  return true;
}

}  // namespace pcat
