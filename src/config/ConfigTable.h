// The configuration table of 160 short texts and its file "dunmir.ini".
#pragma once

#include "core/AppState.h"
#include "core/KnownModels.h"

namespace pcat {

// The mark ("n", or "y" for the model that answered), the name filled up
// with blanks to 12 characters, the address as the last character.
Text ModelEntry(const KnownModel& model, std::string_view mark, std::uint8_t address);

// Empties the table and puts the default table in place.
void LoadDefaultTable(AppState& app);

// Fills the table from the file, or runs discovery when there is none.
// False when the start-up must not go on (the program is ending).
bool LoadConfigFile(AppState& app);
// Writes all 160 entries; handles its own failures.
void SaveConfigFile(AppState& app);

}  // namespace pcat
