#include "export/ExportFile.h"

#include "core/ExportFormat.h"
#include "core/ProgramFiles.h"
#include "core/SharedFile.h"

namespace pcat {
namespace {

// kHz text as MHz "." kHz: 14150 gives 14.150; fewer than four characters
// leave nothing before the point.
Text FrequencyField(const Text& digits) {
  const auto n = static_cast<std::int32_t>(digits.size());
  return LeftText(digits, n - 3) + "." + RightText(digits, 3);
}

struct DigitsOf {
  Text operator()(std::monostate) const { return {}; }
  Text operator()(const WholeKilohertz& khz) const { return std::to_string(khz.value); }
  Text operator()(const UndecodableDigits& reply) const { return reply.hexDigits; }
};

}  // namespace

Text ExportFrequencyDigits(const ExportFrequency& frequency) { return std::visit(DigitsOf{}, frequency); }

void WriteExportFile(const NativePath& programDir, const RadioReading& reading, ExportState& state) {
  const Text field = FrequencyField(ExportFrequencyDigits(reading.exportFrequency));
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
