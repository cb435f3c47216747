#include "export/ExportFile.h"

#include "core/ProgramFiles.h"
#include "core/SharedFile.h"
#include "export/ExportFormat.h"

namespace pcat {
namespace {

// kHz text as MHz "." kHz: 14150 gives 14.150; fewer than four characters
// leave nothing before the point.
Text FrequencyField(const Text& digits) {
  const auto n = static_cast<std::int32_t>(digits.size());
  return LeftText(digits, n - 3) + "." + RightText(digits, 3);
}

// Hertz to kilohertz, an exact half going to the even neighbour.
std::int64_t RoundToKilohertz(std::int64_t hz) {
  std::int64_t khz = hz / 1000;
  const std::int64_t rest = hz % 1000;
  if (rest > 500 || (rest == 500 && khz % 2 != 0)) ++khz;
  return khz;
}

}  // namespace

Text ExportFrequencyDigits(const RadioReading& reading) {
  if (!reading.undecodableDigits.empty()) return reading.undecodableDigits;
  if (!reading.frequencyHz) return {};
  return std::to_string(RoundToKilohertz(*reading.frequencyHz));
}

void WriteExportFile(const NativePath& programDir, const RadioReading& reading, ExportState& state) {
  const Text field = FrequencyField(ExportFrequencyDigits(reading));
  const Text lengthByte = CharText(static_cast<std::uint8_t>(field.size() + kExportLengthBeyondField));
  const Text key = field + "_" + CharText(reading.modeDigit) + CharText(reading.filterDigit);
  // The key leaves out the fixed bytes and the length byte, which follows
  // from the field: unchanged content leaves the file alone.
  if (key == state.lastKey) return;
  // Emptied and rewritten in place, write only; others may read meanwhile
  // but not write. A failure raises FileIoError to the calling handler,
  // before the key is taken.
  SharedFile file(ExportFilePath(programDir), FileOpen::CreateWriteOnly, FileSharing::ReadOnly);
  file.Write(Text(kExportRecordHead) + lengthByte + Text(kExportZerosAfterLength, '\0') + key +
             Text(kExportRecordTail));  // in one piece
  file.Close();
  state.lastKey = key;
}

}  // namespace pcat
