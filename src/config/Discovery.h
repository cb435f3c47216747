// Discovery of the ports COM1..COM9 and of the transceiver on them.
#pragma once

#include "app/AppState.h"

namespace pcat {

// False when no transceiver was found: the fatal stop has run.
bool TestComP(AppState& app);
void ProbeTransceiver(AppState& app);

}  // namespace pcat
