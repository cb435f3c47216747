// One poll cycle per timer tick: read frequency (03) and mode (04) from the
// transceiver, show them, and mirror them into the export file.
#pragma once

#include "core/AppState.h"

namespace pcat {

void PollCycle(AppState& app);
void DecodeFrequency(AppState& app);
void DecodeMode(AppState& app);

}  // namespace pcat
