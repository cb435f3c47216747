// The search of the ports COM1..COM255 for the transceiver.
#pragma once

#include "config/ConfigTable.h"
#include "config/LinkSelection.h"
#include "link/SerialLink.h"
#include "search/PortLister.h"

namespace pcat {

// Rebuilds the table, the link selection and the list of found ports; on
// success releases every port but the CAT port, writes the file and opens
// the CAT port. Only when no port answered one of the first ten addresses,
// the ports that took their settings are asked for the transceiver ID at
// each speed, then for the later models' addresses at 9600, then for the
// radios without the ID command at 19200. The speed the radio answered at
// stays the link's. False when no transceiver was found: the report says
// so, and the program cannot go on.
// A port that refuses its line settings is closed and passed over, as one
// that cannot be opened.
// What `ports` lists moves some ports' turns: the USB port of a radio this
// program knows is asked before any byte goes elsewhere, a Bluetooth port
// only after every other port found nothing. Without a lister, or when
// its list cannot be read, every port takes its turn in number order.
bool SearchForRadio(SerialLink& link, ConfigEntries& entries, LinkSelection& selection, Ui& ui,
                    const NativePath& programDir, PortLister* ports = nullptr);

}  // namespace pcat
