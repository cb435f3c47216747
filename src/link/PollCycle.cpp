#include "link/PollCycle.h"

#include "core/ProgramFiles.h"
#include "export/ExportFile.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

// Reply positions in RxBuffer: the echo fills 0 to 10, the reply starts at 11.
constexpr int kReplyPreamble1 = 11;
constexpr int kReplyPreamble2 = 12;
constexpr int kReplyCommand = 15;
constexpr int kReplyData = 16;
constexpr int kFrequencyReplyEnd = 21;
constexpr int kModeReplyEnd = 18;
constexpr int kFrequencyDigitPairs = 5;

struct ModeEntry {
  std::uint8_t code;
  const char* label;
};

// Mode codes 00 to 09 set ModeChar to their digit; the label follows ModeChar.
constexpr ModeEntry kModeTable[] = {
    {0x00, "LSB"}, {0x01, "USB"}, {0x02, "AM"},   {0x03, "CW"},     {0x04, "RTTY"},
    {0x05, "FM"},  {0x06, "WFM"}, {0x07, "CW-R"}, {0x08, "RTTY-R"}, {0x09, ""},
};

// Codes that are shown but leave ModeChar as it was.
constexpr ModeEntry kShownOnlyModes[] = {{0x12, "PSK"}, {0x13, "PSK-R"}};

constexpr std::uint8_t kLowestFilter = 0x01;
constexpr std::uint8_t kHighestFilter = 0x03;

bool IsFrequencyReply(const AppState& app) {
  const auto& rx = app.RxBuffer;
  return rx[9] == 0x00 && rx[10] == 0x00 && rx[kReplyPreamble1] == civ::kPreamble &&
         rx[kReplyPreamble2] == civ::kPreamble && rx[kReplyCommand] == civ::kCmdReadFrequency &&
         rx[kFrequencyReplyEnd] == civ::kEndOfMessage;
}

bool IsModeReply(const AppState& app) {
  const auto& rx = app.RxBuffer;
  return rx[kReplyPreamble1] == civ::kPreamble && rx[kReplyPreamble2] == civ::kPreamble &&
         rx[kReplyCommand] == civ::kCmdReadMode && rx[kModeReplyEnd] == civ::kEndOfMessage;
}

Text LabelOfModeChar(std::uint8_t modeChar) {
  for (const ModeEntry& entry : kModeTable) {
    if (modeChar == '0' + entry.code) return entry.label;
  }
  return {};  // no mode received yet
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
  for (int pos = kReplyData + kFrequencyDigitPairs - 1; pos >= kReplyData; --pos) {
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
  const std::uint8_t mode = app.RxBuffer[kReplyData];
  for (const ModeEntry& entry : kModeTable) {
    if (mode == entry.code) app.ModeChar = static_cast<std::uint8_t>('0' + entry.code);
  }
  // 3.
  Text label = LabelOfModeChar(app.ModeChar);
  for (const ModeEntry& entry : kShownOnlyModes) {
    if (mode == entry.code) label = entry.label;
  }
  // 4.
  app.ui.SetModeLabel(label);
  // 5.
  const std::uint8_t filter = app.RxBuffer[kReplyData + 1];
  if (filter >= kLowestFilter && filter <= kHighestFilter) app.FilterChar = static_cast<std::uint8_t>('0' + filter);
}

}  // namespace pcat
