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

void PollCycle(AppState& app) {
  // 1. Keep ticks from starting another cycle meanwhile.
  app.PollEnabled = 0;
  // 2.
  app.TxFrame.clear();
  // 3. Frequency pass.
  if (app.ReadFreqEnabled == 1) {
    app.TxFrame = RequestFrame(app.CivAddress, civ::kCmdReadFrequency);
    WriteReadCom(app);
    if (IsFrequencyReply(app)) DecodeFrequency(app);
  }
  // 4. Mode pass and export.
  if (app.ReadModeEnabled == 1) {
    app.TxFrame = RequestFrame(app.CivAddress, civ::kCmdReadMode);
    WriteReadCom(app);
    DecodeMode(app);
    if (app.ui.IsFoxOnSelected() && FileExists(ExportFilePath(app.programDir))) WriteExportFile(app);
  }
  // 5.
  app.PollEnabled = 1;
}

void DecodeFrequency(AppState& app) {
  // 1.-2. Ten hex digits, 1 GHz pair first.
  app.FreqText.clear();
  for (int pos = kReplyData + civ::kFrequencyDigitPairs - 1; pos >= kReplyData; --pos) {
    app.FreqText += ByteToHexPair(std::to_string(app.RxBuffer[pos]));
  }
  // 3. Only decimal digits make a frequency.
  if (ClassifyDigits(app.FreqText) != "N") return;
  // 4. Ten digits can exceed 32 bits, so the value is held in 64.
  app.FreqValue = DigitsValue(app.FreqText);
  // 5.
  app.FreqText = LeftText(app.FreqText, 7) + "," + MidText(app.FreqText, 8, 3);
  // 6. The label leaves out the 1 GHz digit.
  app.ui.SetFrequencyLabel(MidText(app.FreqText, 2, 3) + "." + MidText(app.FreqText, 5, 7));
  // 7.-8.
  app.FreqValue = RoundToKilohertz(app.FreqValue);
  app.FreqText = std::to_string(app.FreqValue);
}

void DecodeMode(AppState& app) {
  // 1.
  if (!IsModeReply(app)) return;
  // 2.
  const Mode* mode = ModeOfCode(app.RxBuffer[kReplyData]);
  if (mode && mode->setsDigit) app.ModeChar = static_cast<std::uint8_t>('0' + mode->code);
  // 3.
  Text label = LabelOfModeChar(app.ModeChar);
  if (mode && !mode->setsDigit) label = mode->label;
  // 4.
  app.ui.SetModeLabel(label);
  // 5.
  const std::uint8_t filter = app.RxBuffer[kModeReplyFilter];
  if (filter >= kLowestFilter && filter <= kHighestFilter) app.FilterChar = static_cast<std::uint8_t>('0' + filter);
}

}  // namespace pcat
