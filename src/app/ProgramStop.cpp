#include "app/ProgramStop.h"

namespace pcat {
namespace {

// The routine names in parentheses end the texts as users have always seen them.
const Text kNoTransceiverMessage = Cp1251FromUtf8(
    "Проверьте подключение интерфейсного блока!!!  "
    "Возможно выключен трансивер или не включен в список подключаемых!!! (TestComP)");
const Text kNoReplyMessage =
    Cp1251FromUtf8("Проверьте подключение интерфейсного блока!  Возможно выключен трансивер! (WriteReadCom)");

}  // namespace

// The box comes before the deletions and the end request: a quit request
// already waiting would close a Win32 message box at once.
void StopTheProgram(bool& catOn, Ui& ui, const NativePath& programDir, StopCause cause) {
  catOn = false;
  ui.ShowErrorBox(cause == StopCause::kNoReply ? kNoReplyMessage : kNoTransceiverMessage);
  DeleteFileIfExists(ConfigFilePath(programDir));
  DeleteFileIfExists(ExportFilePath(programDir));
  ui.RequestQuit();
}

}  // namespace pcat
