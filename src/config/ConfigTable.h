// The configuration table of 160 short texts and its file "dunmir.ini".
#pragma once

#include "core/AppState.h"

namespace pcat {

// Empties the table and puts the default table in place.
void LoadDefaultTable(AppState& app);

// Fills the table from the file, or runs discovery when there is none.
// False when the start-up must not go on (the program is ending).
bool LoadConfigFile(AppState& app);
// Writes all 160 entries; handles its own failures.
void SaveConfigFile(AppState& app);

}  // namespace pcat
