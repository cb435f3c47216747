// What the main window's event handlers do. The frontend calls these from
// its one window procedure, each inside RunEventHandler.
#pragma once

#include <functional>

#include "app/AppState.h"

namespace pcat {

// Runs one event handler; an error that escapes it is shown in the toolkit's
// standard error report, and the program runs on with polling off.
void RunEventHandler(AppState& app, const std::function<void()>& handler);

// The main window is on screen for the first time: the start-up runs.
void OnMainWindowShown(AppState& app);
// The main window closes: polling stops, the ports close, the export file goes.
void OnMainWindowClosing(AppState& app);
// A tick of the poll timer: one poll cycle while polling is on.
void OnPollTimer(AppState& app);
// Menu, Exit: the main window closes as its close box closes it.
void OnExitCommand(AppState& app);
// Notches of the mouse wheel over the frequency display's digit worth `placeValueHz`.
void OnWheelOverFrequency(AppState& app, std::int64_t placeValueHz, int notches);
// The CAT switch set to ON or OFF.
void OnCatOn(AppState& app);
void OnCatOff(AppState& app);
// The export switch set to OFF: the export file goes.
void OnExportOff(AppState& app);
void OnAboutCommand(AppState& app);
// The hidden Config item: a fresh search, then the configuration dialog.
void OnConfigCommand(AppState& app);
// The dialog's OK, with the PTT selector's text as the user picked or typed
// it: takes the text into the selection, reopens the ports as chosen and
// closes the dialog. A PTT text that is not "CAT" and does not end in a
// digit raises ConversionError after the ports were closed: the CAT port
// stays closed and the dialog open.
void OnConfigOk(AppState& app, const Text& pttPortText);
// The dialog's Exit: the program ends at once, without OnMainWindowClosing,
// so the export file stays.
void OnConfigExit(AppState& app);

}  // namespace pcat
