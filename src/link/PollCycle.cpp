#include "link/PollCycle.h"

#include <utility>

#include "core/Modes.h"
#include "core/ProgramFiles.h"
#include "export/ExportFile.h"
#include "link/CivFrames.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

constexpr std::int64_t kHertzPerMegahertz = 1'000'000;

const Mode* ModeOfCode(std::uint8_t code) {
  for (const Mode& mode : kModes) {
    if (mode.code == code) return &mode;
  }
  return nullptr;
}

// The label of the mode digit last set; empty before the first.
Text LabelOfModeDigit(std::uint8_t modeDigit) {
  for (const Mode& mode : kModes) {
    if (mode.setsDigit && modeDigit == '0' + mode.code) return Text(mode.label);
  }
  return {};
}

// Hertz to kilohertz, an exact half going to the even neighbour.
std::int64_t RoundToKilohertz(std::int64_t hz) {
  std::int64_t khz = hz / 1000;
  const std::int64_t rest = hz % 1000;
  if (rest > 500 || (rest == 500 && khz % 2 != 0)) ++khz;
  return khz;
}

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

void TakeReport(AppState& app, const CivFrame& frame) {
  if (IsFrequencyReport(frame.command)) DecodeFrequency(app, frame.data);
  if (IsModeReport(frame.command)) DecodeMode(app, frame.data);
}

// One exchange of the cycle and what it brought. With CAT OFF nothing is
// sent or read, and the buffer, which may hold the search's last probe, is
// left alone: the labels keep what they show.
void Ask(AppState& app, std::uint8_t command) {
  if (!app.catOn) return;
  PollExchange(app, EncodeFrame(app.radioAddress, command));
  TakeRadioReports(app, command);
}

}  // namespace

// Every tick that finds polling on: the frequency, then the mode, then the
// export file.
void PollCycle(AppState& app) {
  // Ticks delivered by a modal loop inside the cycle (the fatal stop's box)
  // must not start another one.
  app.pollingOn = false;
  // A change made at the display goes out first: the frequency read that
  // follows shows where the radio went.
  if (app.pendingTuneHz != 0 && app.catOn) SendFrequencyChange(app);
  if (app.readsFrequency) Ask(app, civ::kCmdReadFrequency);
  if (app.readsMode) {
    Ask(app, civ::kCmdReadMode);
    // The file is rewritten only while it exists: Fox OFF, or another
    // program deleting it, stops the export for the rest of the run.
    if (app.ui.IsFoxOnSelected() && FileExists(ExportFilePath(app.programDir))) WriteExportFile(app);
  }
  // Not reached when an error leaves the cycle: polling then stays off until
  // CAT is switched OFF and ON.
  app.pollingOn = true;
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
void SendFrequencyChange(AppState& app) {
  const std::int64_t change = std::exchange(app.pendingTuneHz, 0);
  if (!app.frequencyHz) return;
  const std::int64_t target = *app.frequencyHz + change;
  if (target < 0) return;
  const auto frame = SetFrequencyFrame(app.radioAddress, target, app.frequencyDigitPairs);
  if (!frame) return;
  WriteThenRead(app, app.portHandles[app.catPortNumber], *frame);
  // The radio's OK says it stands where it was told: shown at once, a read
  // window before the frequency read that follows confirms it. Broadcasts of
  // the change, if the radio sends them, are taken in their order too.
  const auto pairs =
      std::span(*frame).subspan(civ::kFrameCommand + 1, static_cast<std::size_t>(app.frequencyDigitPairs));
  for (const CivFrame& answer : SplitFrames(ReceivedBytes(app))) {
    if (IsAnswerFrom(answer, app.radioAddress) && answer.command == civ::kOk) {
      DecodeFrequency(app, pairs);
    } else if (CarriesRadioState(answer, app.radioAddress, civ::kCmdSetFrequency)) {
      TakeReport(app, answer);
    }
  }
}

void TakeRadioReports(AppState& app, std::uint8_t commandAsked) {
  for (const CivFrame& frame : SplitFrames(ReceivedBytes(app))) {
    if (CarriesRadioState(frame, app.radioAddress, commandAsked)) TakeReport(app, frame);
  }
}

void DecodeFrequency(AppState& app, std::span<const std::uint8_t> digitPairs) {
  const bool fivePairs = digitPairs.size() == civ::kFrequencyDigitPairs;
  if (!fivePairs && digitPairs.size() != civ::kLongFrequencyDigitPairs &&
      digitPairs.size() != civ::kShortFrequencyDigitPairs) {
    return;
  }
  const auto hz = DecodeBcd(digitPairs);
  if (!hz) {
    // A half-byte above 9 in a five-byte frequency leaves its ten characters
    // for the export file, which has always carried them then; a six-byte
    // one would not fit the record's field, and a four-byte one is not the
    // form that field has carried: both change nothing. The label and value
    // stay as they were.
    if (fivePairs) app.exportFrequency = UndecodableDigits{HexDigitsHighestFirst(digitPairs)};
    return;
  }
  app.frequencyHz = *hz;
  app.frequencyDigitPairs = static_cast<int>(digitPairs.size());
  app.ui.SetFrequencyLabel(FrequencyLabel(*hz));
  // The export file carries whole kilohertz.
  app.exportFrequency = WholeKilohertz{RoundToKilohertz(*hz)};
}

void DecodeMode(AppState& app, std::span<const std::uint8_t> modeAndFilter) {
  if (modeAndFilter.empty() || modeAndFilter.size() > 2) return;
  // Codes 00 to 09 set the mode digit; the label follows that digit, except
  // for the codes that are only shown.
  const std::uint8_t code = modeAndFilter[0];
  const Mode* mode = ModeOfCode(code);
  if (mode && mode->setsDigit) app.modeDigit = static_cast<std::uint8_t>('0' + mode->code);
  Text label;
  if (!mode) {
    label = Text(kUnknownModePrefix) + HexByte(code);
  } else if (mode->setsDigit) {
    label = LabelOfModeDigit(app.modeDigit);
  } else {
    label = mode->label;
  }
  app.ui.SetModeLabel(label);  // set on every reply, an empty label too
  // The filter reaches only the export file.
  if (modeAndFilter.size() < 2) return;
  const std::uint8_t filter = modeAndFilter[1];
  if (filter >= kLowestFilter && filter <= kHighestFilter) app.filterDigit = static_cast<std::uint8_t>('0' + filter);
}

}  // namespace pcat
