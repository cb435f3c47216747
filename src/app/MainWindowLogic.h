// What the main window's event handlers do. The frontend calls these from
// its one window procedure, each inside RunEventHandler.
#pragma once

#include <functional>

#include "core/AppState.h"

namespace pcat {

// Runs one event handler; an error that escapes it is shown in the toolkit's
// standard error report, and the program runs on.
void RunEventHandler(AppState& app, const std::function<void()>& handler);

void FormShow(AppState& app);
void FormClose(AppState& app);
void Timer1Timer(AppState& app);
void Exit2Click(AppState& app);
void RBCatStartClick(AppState& app);
void RBCatStopClick(AppState& app);
void RBFoxStopClick(AppState& app);
void About1Click(AppState& app);
// The hidden Config item: a fresh discovery, then the configuration dialog.
void Config1Click(AppState& app);

}  // namespace pcat
