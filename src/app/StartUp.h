// The start-up sequence, run once when the main window is first shown: the
// configuration, the link selection, the ports, the first export record,
// and polling on.
#pragma once

#include "app/AppState.h"

namespace pcat {

// An error raised by a step (a CAT port text without a digit, a failing
// export write) leaves the sequence there, with polling off.
void StartUp(AppState& app);
// The search over every port, on the program's state; false when it found
// nothing and the program is ending.
bool RunSearch(AppState& app);

}  // namespace pcat
