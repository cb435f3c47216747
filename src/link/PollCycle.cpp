#include "link/PollCycle.h"

#include "core/Modes.h"
#include "core/ProgramFiles.h"
#include "export/ExportFile.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

using namespace civ::rx;

bool IsFrequencyReply(const AppState& app) {
  const auto& rx = app.RxBuffer;
  return rx[kEchoFiller4] == 0x00 && rx[kEchoFiller5] == 0x00 && rx[kReplyPreamble1] == civ::kPreamble &&
         rx[kReplyPreamble2] == civ::kPreamble && rx[kReplyCommand] == civ::kCmdReadFrequency &&
         rx[kFrequencyReplyEnd] == civ::kEndOfMessage;
}

bool IsModeReply(const AppState& app) {
  const auto& rx = app.RxBuffer;
  return rx[kReplyPreamble1] == civ::kPreamble && rx[kReplyPreamble2] == civ::kPreamble &&
         rx[kReplyCommand] == civ::kCmdReadMode && rx[kModeReplyEnd] == civ::kEndOfMessage;
}

const Mode* ModeOfCode(std::uint8_t code) {
  for (const Mode& mode : kModes) {
    if (mode.code == code) return &mode;
  }
  return nullptr;
}

// The label of the mode digit last set; empty before the first.
Text LabelOfModeChar(std::uint8_t modeChar) {
  for (const Mode& mode : kModes) {
    if (mode.setsDigit && modeChar == '0' + mode.code) return Text(mode.label);
  }
  return {};
}

std::int64_t DigitsValue(const Text& digits) {
  std::int64_t value = 0;
  for (const char digit : digits) value = value * 10 + (digit - '0');
  return value;
}

// Hertz to kilohertz, an exact half going to the even neighbour.
std::int64_t RoundToKilohertz(std::int64_t hz) {
  std::int64_t khz = hz / 1000;
  const std::int64_t rest = hz % 1000;
  if (rest > 500 || (rest == 500 && khz % 2 != 0)) ++khz;
  return khz;
}

}  // namespace

// Every tick that finds polling on: the frequency, then the mode, then the
// export file.
void PollCycle(AppState& app) {
  // Ticks delivered by a modal loop inside the cycle (the fatal stop's box)
  // must not start another one.
  app.PollEnabled = 0;
  app.TxFrame.clear();
  if (app.ReadFreqEnabled == 1) {
    app.TxFrame = RequestFrame(app.CivAddress, civ::kCmdReadFrequency);
    WriteReadCom(app);
    if (IsFrequencyReply(app)) DecodeFrequency(app);
  }
  if (app.ReadModeEnabled == 1) {
    app.TxFrame = RequestFrame(app.CivAddress, civ::kCmdReadMode);
    WriteReadCom(app);
    DecodeMode(app);  // it tests the reply itself
    // The file is rewritten only while it exists: Fox OFF, or another
    // program deleting it, stops the export for the rest of the run.
    if (app.ui.IsFoxOnSelected() && FileExists(ExportFilePath(app.programDir))) WriteExportFile(app);
  }
  // Not reached when an error leaves the cycle: polling then stays off until
  // CAT is switched OFF and ON.
  app.PollEnabled = 1;
}

void DecodeFrequency(AppState& app) {
  // Each BCD byte as its two hex digits, the 1 GHz pair first: ten decimal
  // digits of hertz for a well-formed reply.
  app.FreqText.clear();
  for (int pos = kReplyData + civ::kFrequencyDigitPairs - 1; pos >= kReplyData; --pos) {
    app.FreqText += ByteToHexPair(std::to_string(app.RxBuffer[pos]));
  }
  // A half-byte above 9 leaves the ten characters in FreqText for the export
  // file, and the label and value as they were.
  if (ClassifyDigits(app.FreqText) != "N") return;
  // Ten digits can exceed 32 bits, so the value is held in 64.
  app.FreqValue = DigitsValue(app.FreqText);
  // "0014150,000": MHz and kHz, a comma, the hertz.
  app.FreqText = LeftText(app.FreqText, 7) + "," + MidText(app.FreqText, 8, 3);
  // "014.150,000": the label leaves out the 1 GHz digit.
  app.ui.SetFrequencyLabel(MidText(app.FreqText, 2, 3) + "." + MidText(app.FreqText, 5, 7));
  // The export file carries whole kilohertz.
  app.FreqValue = RoundToKilohertz(app.FreqValue);
  app.FreqText = std::to_string(app.FreqValue);
}

void DecodeMode(AppState& app) {
  if (!IsModeReply(app)) return;
  // Codes 00 to 09 set the mode digit; the label follows that digit, except
  // for the codes that are only shown.
  const Mode* mode = ModeOfCode(app.RxBuffer[kReplyData]);
  if (mode && mode->setsDigit) app.ModeChar = static_cast<std::uint8_t>('0' + mode->code);
  Text label = LabelOfModeChar(app.ModeChar);
  if (mode && !mode->setsDigit) label = mode->label;
  app.ui.SetModeLabel(label);  // set on every reply, an empty label too
  // The filter reaches only the export file.
  const std::uint8_t filter = app.RxBuffer[kModeReplyFilter];
  if (filter >= kLowestFilter && filter <= kHighestFilter) app.FilterChar = static_cast<std::uint8_t>('0' + filter);
}

}  // namespace pcat
