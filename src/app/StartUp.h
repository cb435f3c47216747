// The start-up sequence, run once when the main window is first shown.
#pragma once

#include "core/AppState.h"

namespace pcat {

void StartUp(AppState& app);

}  // namespace pcat
