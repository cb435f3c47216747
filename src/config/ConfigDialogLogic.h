// What the configuration dialog's buttons do. The dialog shows the link
// selection; the frontend keeps pttPortName equal to the PTT selector's text.
#pragma once

#include "core/AppState.h"

namespace pcat {

// The texts the dialog shows when it opens.
ConfigDialogTexts ConfigDialogTextsOf(const AppState& app);

// Reopens the ports as chosen and closes the dialog. The PTT role is marked
// in the table in memory only; the file keeps what discovery wrote. A PTT
// text that is not "CAT" and does not end in a digit raises ConversionError
// after the ports were closed: the CAT port stays closed and the dialog open.
void OnConfigOk(AppState& app);
// Ends the program at once: no OnMainWindowClosing, so the export file stays.
void OnConfigExit(AppState& app);

}  // namespace pcat
