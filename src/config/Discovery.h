// Discovery of the ports COM1..COM9 and of the transceiver on them.
#pragma once

#include "core/AppState.h"

namespace pcat {

// Rebuilds the table, the link selection and the list of found ports; on
// success releases every port but the CAT port, writes the file and opens
// the CAT port. False when no transceiver was found: the fatal stop has run
// and the program is ending. A port that refuses its line settings is closed
// and passed over, as one that cannot be opened.
bool TestComP(AppState& app);
// Tries the ten known addresses on the port named by ProbePortName.
void ProbeTransceiver(AppState& app);

}  // namespace pcat
