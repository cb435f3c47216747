// The transceivers the search knows by their CI-V address, in the order of
// its tries. Model entry `entry` of the configuration table holds each one:
// "n" or "y", the name filled up with blanks to 12 characters, and the
// address as its 14th character.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pcat {

struct KnownModel {
  int entry;
  std::uint8_t address;
  std::string_view name;
};

// Tried on every port that opens, until one answers.
inline constexpr KnownModel kFirstPassModels[] = {
    {10, 0x6A, "IC7800"},    {11, 0x74, "IC7700"},    {12, 0x7A, "IC7600"}, {13, 0x66, "IC7400"},
    {14, 0x76, "IC7200"},    {15, 0x70, "IC7000"},    {16, 0x6E, "IC756PRO3"},
    {17, 0x64, "IC756PRO2"}, {18, 0x5C, "IC756PRO"},  {19, 0x48, "IC706MK2"},
};

// The configuration dialog's model list: the first-pass models of entries
// 10 to 18. It has never listed the IC-706MKII, which the search may still
// set as the model text.
inline constexpr std::span<const KnownModel> kDialogModels = std::span(kFirstPassModels).first(9);

// The model the address names, or null.
constexpr const KnownModel* ModelAtAddress(std::uint8_t address) {
  for (const KnownModel& model : kFirstPassModels) {
    if (model.address == address) return &model;
  }
  return nullptr;
}

}  // namespace pcat
