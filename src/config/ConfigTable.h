// The configuration table of 160 short texts and its file "dunmir.ini".
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "config/ConfigEntries.h"
#include "core/ConfigLayout.h"
#include "core/ProgramFiles.h"
#include "core/Ui.h"
#include "text/TextHelpers.h"

namespace pcat {

using ConfigEntries = std::array<Text, kConfigEntryCount>;

// Empties the table and puts the default table in place.
void LoadDefaultTable(ConfigEntries& entries);

enum class ConfigFileLoad {
  kLoaded,
  kNoFile,  // the table is left empty for the search to build
  kFailed,  // the damaged file was deleted and the program is ending
};

// Empties the table, then fills it from the file beside the program when
// there is one. A damaged file is deleted, its box shown and the end asked for.
ConfigFileLoad LoadConfigFile(ConfigEntries& entries, Ui& ui, const NativePath& programDir);
// Writes all 160 entries; handles its own failures. False when the file
// could not be written (its box has been shown).
bool SaveConfigFile(const ConfigEntries& entries, Ui& ui, const NativePath& programDir);

// The link a table describes, for the start-up.
struct SavedLink {
  // The last port entry marked CAT, or the link entry's port: a port above
  // COM9 or a speed other than 9600 comes from there. A link entry this
  // program cannot read, from a later version say, gives "No", so that the
  // search finds the radio again and rewrites the file; one of any other
  // form changes nothing. None when the table names no CAT port.
  std::optional<Text> catPortName;
  std::optional<std::uint32_t> lineSpeed;  // the link entry's
  std::vector<Text> pttPortNames;          // every port entry marked PTT, in table order
  std::optional<ModelEntry> model;         // the last entry marked "y"
};
SavedLink ReadSavedLink(const ConfigEntries& entries);
// Writes the link entry where the port entries and 9600 cannot say the
// link: a CAT port above COM9, or another speed. Otherwise it stays empty.
void NoteLinkEntry(ConfigEntries& entries, const Text& catPortName, std::uint32_t lineSpeed);
// Marks the PTT role, in memory only, on the port entry whose name is
// exactly `pttPortText`, whether or not its port opened; the file keeps what
// the search wrote.
void NotePttRole(ConfigEntries& entries, const Text& pttPortText);

}  // namespace pcat
