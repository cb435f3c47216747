#include "app/PollCycle.h"

#include <utility>

#include "app/ProgramStop.h"
#include "core/ProgramFiles.h"
#include "export/ExportFile.h"
#include "link/CivFrames.h"
#include "link/CivReports.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

constexpr std::int64_t kHertzPerMegahertz = 1'000'000;

Text ZeroPadded(std::int64_t value, std::size_t width) {
  Text digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// "014.150,000" below 1 GHz; from 1 GHz every MHz digit: "1296.500,000".
Text FrequencyLabel(std::int64_t hz) {
  return ZeroPadded(hz / kHertzPerMegahertz, 3) + "." + ZeroPadded(hz / 1000 % 1000, 3) + "," +
         ZeroPadded(hz % 1000, 3);
}

bool IsFrequencyReport(std::uint8_t command) {
  return command == civ::kCmdReadFrequency || command == civ::kCmdTransceiveFrequency;
}

bool IsModeReport(std::uint8_t command) { return command == civ::kCmdReadMode || command == civ::kCmdTransceiveMode; }

// The reply to this exchange's question, or a broadcast of the radio's
// present state; a late reply to another question, a refusal and frames of
// other stations carry nothing to take.
bool CarriesRadioState(const CivFrame& frame, std::uint8_t address, std::uint8_t commandAsked) {
  if (!IsFromRadio(frame, address)) return false;
  if (frame.to == civ::kControllerAddress) return frame.command == commandAsked;
  return frame.to == civ::kBroadcastAddress &&
         (frame.command == civ::kCmdTransceiveFrequency || frame.command == civ::kCmdTransceiveMode);
}

void TakeReport(RadioReading& reading, Ui& ui, const CivFrame& frame) {
  if (IsFrequencyReport(frame.command)) TakeFrequency(reading, ui, frame.data);
  if (IsModeReport(frame.command)) TakeMode(reading, ui, frame.data);
}

}  // namespace

// Every tick that finds polling on: the frequency, then the mode, then the
// export file. With CAT OFF nothing is sent or read, and the labels keep what
// they show.
bool PollCycle(AppState& app) {
  const std::uint8_t radioAddress = app.selection.radioAddress;
  // A change made at the display goes out first: the frequency read that
  // follows shows where the radio went.
  if (app.tuning.pendingHz != 0 && app.catOn)
    SendFrequencyChange(app.link, radioAddress, app.tuning, app.reading, app.ui);
  bool linkLives = true;
  for (const std::uint8_t command : {civ::kCmdReadFrequency, civ::kCmdReadMode}) {
    // CAT OFF, or after the stop: nothing is sent and the buffer keeps the
    // last exchange.
    if (!app.catOn) continue;
    const PollReply reply = PollExchange(app.link, EncodeFrame(radioAddress, command));
    if (reply.linkDead) {
      StopTheProgram(app.catOn, app.ui, app.programDir, StopCause::kNoReply);
      linkLives = false;
    }
    TakeRadioReports(reply.received, radioAddress, command, app.reading, app.ui);
  }
  // The file is rewritten only while it exists: export OFF, or another
  // program deleting it, stops the export for the rest of the run.
  if (app.ui.IsExportOnSelected() && FileExists(ExportFilePath(app.programDir))) {
    WriteExportFile(app.programDir, app.reading, app.exportFile);
  }
  return linkLives;
}

std::optional<Frame> SetFrequencyFrame(std::uint8_t address, std::int64_t hz, int digitPairs) {
  const auto pairs = EncodeBcd(hz, digitPairs);
  if (!pairs) return std::nullopt;
  return EncodeFrame(address, civ::kCmdSetFrequency, *pairs);
}

// One exchange of its own: the radio answers OK or refuses (outside its
// range), and stays where it is then. Neither answer nor silence counts
// toward the dead-link stop. A change below 0 Hz, or one the radio's
// frequency form cannot carry, is dropped.
void SendFrequencyChange(SerialLink& link, std::uint8_t radioAddress, Tuning& tuning, RadioReading& reading, Ui& ui) {
  const std::int64_t change = std::exchange(tuning.pendingHz, 0);
  if (!reading.frequencyHz) return;
  const std::int64_t target = *reading.frequencyHz + change;
  if (target < 0) return;
  const auto frame = SetFrequencyFrame(radioAddress, target, reading.frequencyDigitPairs);
  if (!frame) return;
  const auto received = WriteThenRead(link, link.portHandles[link.catPortNumber], *frame);
  if (!received) return;
  // The radio's OK says it stands where it was told: shown at once, a read
  // window before the frequency read that follows confirms it. Broadcasts of
  // the change, if the radio sends them, are taken in their order too.
  const auto pairs =
      std::span(*frame).subspan(civ::kFrameCommand + 1, static_cast<std::size_t>(reading.frequencyDigitPairs));
  for (const CivFrame& answer : SplitFrames(*received)) {
    if (IsAnswerFrom(answer, radioAddress) && answer.command == civ::kOk) {
      TakeFrequency(reading, ui, pairs);
    } else if (CarriesRadioState(answer, radioAddress, civ::kCmdSetFrequency)) {
      TakeReport(reading, ui, answer);
    }
  }
}

void TakeRadioReports(std::span<const std::uint8_t> received, std::uint8_t radioAddress, std::uint8_t commandAsked,
                      RadioReading& reading, Ui& ui) {
  for (const CivFrame& frame : SplitFrames(received)) {
    if (CarriesRadioState(frame, radioAddress, commandAsked)) TakeReport(reading, ui, frame);
  }
}

void TakeFrequency(RadioReading& reading, Ui& ui, std::span<const std::uint8_t> digitPairs) {
  const FrequencyReport report = DecodeFrequency(digitPairs);
  if (const auto* undecodable = std::get_if<UndecodableDigits>(&report)) {
    // The label and value stay as they were.
    reading.undecodableDigits = undecodable->hexDigits;
    return;
  }
  const auto* decoded = std::get_if<DecodedFrequency>(&report);
  if (!decoded) return;
  reading.frequencyHz = decoded->hz;
  reading.frequencyDigitPairs = decoded->digitPairs;
  reading.undecodableDigits.clear();
  ui.SetFrequencyLabel(FrequencyLabel(decoded->hz));
}

void TakeMode(RadioReading& reading, Ui& ui, std::span<const std::uint8_t> modeAndFilter) {
  const auto report = DecodeMode(modeAndFilter);
  if (!report) return;
  if (report->modeDigit) reading.modeDigit = *report->modeDigit;
  ui.SetModeLabel(report->label);  // set on every reply, an empty label too
  if (report->filterDigit) reading.filterDigit = *report->filterDigit;
}

}  // namespace pcat
