// The configuration table of 160 short texts and its file "dunmir.ini".
#pragma once

#include <array>
#include <cstdint>

#include "core/AppState.h"

namespace pcat {

inline constexpr int kConfigRecordSize = 20;
inline constexpr int kConfigEntryMaxLength = 14;
inline constexpr int kConfigFileSize = kConfigEntryCount * kConfigRecordSize;

// Entry n (1..9) describes COMn; entries 10..19 the known models.
inline constexpr int kVersionEntry = 0;
inline constexpr int kFirstPortEntry = 1;
inline constexpr int kModelNameLength = 12;  // positions 2..13 of a model entry

// A transceiver the probe knows, in the order of its tries. The 14th
// character of its model entry is the address.
struct KnownModel {
  int entry;
  std::uint8_t address;
  const char* name;
};

inline constexpr std::array<KnownModel, 10> kKnownModels{{
    {10, 0x6A, "IC7800"},
    {11, 0x74, "IC7700"},
    {12, 0x7A, "IC7600"},
    {13, 0x66, "IC7400"},
    {14, 0x76, "IC7200"},
    {15, 0x70, "IC7000"},
    {16, 0x6E, "IC756PRO3"},
    {17, 0x64, "IC756PRO2"},
    {18, 0x5C, "IC756PRO"},
    {19, 0x48, "IC706MK2"},
}};

// "n", the name filled up with blanks to 12 characters, the address.
Text DefaultModelEntry(const KnownModel& model);

// Empties the table and puts the default table in place.
void LoadDefaultTable(AppState& app);

// Fills the table from the file, or runs discovery when there is none.
// False when the start-up must not go on (the program is ending).
bool ReadCatFile(AppState& app);
// Writes all 160 entries; handles its own failures.
void WriteCatFile(AppState& app);

}  // namespace pcat
