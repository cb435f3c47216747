#include "export/ExportFile.h"

#include "core/ExportFormat.h"
#include "core/ProgramFiles.h"
#include "core/SharedFile.h"

namespace pcat {
namespace {

// kHz text as MHz "." kHz: 14150 gives 14.150; fewer than four characters
// leave nothing before the point.
Text FrequencyField(const Text& freqText) {
  const auto n = static_cast<std::int32_t>(freqText.size());
  return LeftText(freqText, n - 3) + "." + RightText(freqText, 3);
}

}  // namespace

void WriteExportFile(AppState& app) {
  // 1.-3. Field, length byte and key.
  const Text field = FrequencyField(app.FreqText);
  const Text lengthByte = CharText(static_cast<std::uint8_t>(field.size() + 4));
  const Text key = field + "_" + CharText(app.ModeChar) + CharText(app.FilterChar);
  // 4. Unchanged content leaves the file alone.
  if (key == app.LastExportKey) return;
  // 5. Created anew, write only; others may read meanwhile but not write.
  SharedFile file(ExportFilePath(app.programDir), FileOpen::CreateWriteOnly, FileSharing::ReadOnly);
  // 6. The record in one piece.
  file.Write(Text(kExportRecordHead) + lengthByte + Text(kExportZerosAfterLength, '\0') + key + Text(1, '\0') +
             kExportEndOfRecord);
  // 7.
  file.Close();
  // 8.
  app.LastExportKey = key;
}

}  // namespace pcat
