// The program's stop when it cannot work with the radio: no transceiver
// found by the search, or a link gone silent while polling.
#pragma once

#include "core/ProgramFiles.h"
#include "core/Ui.h"

namespace pcat {

enum class StopCause { kNoTransceiverFound, kNoReply };

// CAT off, the message box, both files deleted, and the program asked to end.
void StopTheProgram(bool& catOn, Ui& ui, const NativePath& programDir, StopCause cause);

}  // namespace pcat
