// What the configuration dialog's buttons do. The dialog shows the link
// selection; OK gets the PTT selector's text as the user picked or typed it.
#pragma once

#include "config/ConfigTable.h"
#include "config/LinkSelection.h"
#include "link/SerialLink.h"

namespace pcat {

// Takes the PTT text into the selection, reopens the ports as chosen and
// closes the dialog. The PTT role is marked in the table in memory only; the
// file keeps what the search wrote. A PTT text that is not "CAT" and does not
// end in a digit raises ConversionError after the ports were closed: the CAT
// port stays closed and the dialog open.
void OnConfigOk(const Text& pttPortText, LinkSelection& selection, ConfigEntries& entries, SerialLink& link, Ui& ui);
// Ends the program at once: no OnMainWindowClosing, so the export file stays.
void OnConfigExit(Ui& ui);

}  // namespace pcat
