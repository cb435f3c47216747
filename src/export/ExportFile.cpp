#include "export/ExportFile.h"

#include "core/ProgramFiles.h"
#include "core/SharedFile.h"

namespace pcat {
namespace {

// The 16 fixed bytes that open every record.
const Text kRecordHead{"\x53\x54\x46\x52\x49\x4D\x00\x00\x00\x00\x00\x43\x00\x00\x00\x00", 16};
constexpr std::size_t kZerosAfterLength = 15;
constexpr char kEndOfRecord = '\x1A';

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
  file.Write(kRecordHead + lengthByte + Text(kZerosAfterLength, '\0') + key + Text(1, '\0') + kEndOfRecord);
  // 7.
  file.Close();
  // 8.
  app.LastExportKey = key;
}

}  // namespace pcat
