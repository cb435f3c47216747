// The port and model entries of the configuration table: what the program
// reads from them and how it writes them. Reading takes each field from its
// fixed place, whatever else a user's file holds there; writing keeps the
// characters of an entry it does not own.
#pragma once

#include <cstdint>

#include "core/KnownModels.h"
#include "text/TextHelpers.h"

namespace pcat {

enum class PortRole { kNone, kCat, kPtt };

// A port entry: the mark, "COMn" at positions 2 to 5, and the role taken
// from its last three characters, exactly "CAT" or "PTT".
struct PortEntry {
  bool opened;  // marked "y"
  Text portName;
  PortRole role;
  bool operator==(const PortEntry&) const = default;
};

// A model entry: the mark, the name at positions 2 to 13 without the blanks
// and control codes around it, the address as the last character (0 for an
// empty entry).
struct ModelEntry {
  bool selected;  // marked "y"
  Text name;
  std::uint8_t address;
  bool operator==(const ModelEntry&) const = default;
};

PortEntry ParsePortEntry(const Text& entry);
ModelEntry ParseModelEntry(const Text& entry);

// The entry with "y" in place of its mark and its other characters kept,
// cut to the table's 14.
Text MarkedAsOpened(const Text& entry);
// The entry with the role in place of what follows its first characters:
// the CAT role after the first 11, the PTT role after the first 10.
Text WithRole(const Text& entry, PortRole role);
// The mark, the name filled up with blanks to 12 characters, the address.
Text FormatModelEntry(const ModelEntry& entry);
// The entry for a model of the table, as found or not.
Text KnownModelEntry(const KnownModel& model, bool selected, std::uint8_t address);

}  // namespace pcat
